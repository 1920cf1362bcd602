// The Log Contacts tab in a low window (a laptop screen, the minimum size): the notes and the two
// form buttons move up beside "Country / DXCC" and the frames give up some of their margins, so
// the log list keeps rows to show. A window tall enough shows the tab exactly as laid out.
// UI thread only.
#include "log/log_tab.h"

namespace {

// Below this window height the compact layout is used; the full layout needs about this much
// to show several rows of the list.
constexpr long long kCompactBelow = 760;

}  // namespace

void LogTab::_bind_fit(const std::string& log_tab) {
    page_ = log_tab;
    ui_.interp.call({"bind", log_tab, "<Configure>", ui_.interp.action("log_tab_fit", [this] { _fit_to_height(); })});
}

void LogTab::_fit_to_height() {
    tk::Interp& ip = ui_.interp;
    const bool compact = ip.call({"winfo", "height", "."}).as_int() < kCompactBelow;
    if (compact == compact_) return;
    compact_ = compact;
    const std::string& form = form_;
    const std::string pota = page_ + ".pota", search = page_ + ".search", scroll = page_ + ".tree_scroll";
    if (compact) {
        ip.call({"grid", form + ".notes_label", "-row", 4, "-column", 1, "-sticky", "nw", "-pady", 0});
        ip.call({"grid", notes_, "-row", 4, "-column", 1, "-columnspan", 2, "-sticky", "sew"});
        ip.call({"grid", form + ".lookup", "-row", 4, "-column", 3, "-sticky", "sew"});
        ip.call({"grid", form + ".save", "-row", 4, "-column", 4, "-sticky", "sew"});
        ip.call({"grid", form + ".worked", "-pady", tk::list({4, 0})});
        ip.call({"grid", worked_label_, "-pady", tk::list({4, 0})});
        ip.call({form, "configure", "-padding", 6});
        ip.call({"pack", "configure", form, "-pady", tk::list({4, 4})});
        ip.call({pota, "configure", "-padding", 4});
        ip.call({"pack", "configure", pota, "-pady", tk::list({0, 4})});
        ip.call({"pack", "configure", search, "-pady", tk::list({4, 0})});
        ip.call({"pack", "configure", scroll, "-pady", 4});
        ip.call({"pack", "configure", tree_, "-pady", 4});
    } else {
        ip.call({"grid", form + ".notes_label", "-row", 6, "-column", 0, "-sticky", "w", "-pady", tk::list({6, 0})});
        ip.call({"grid", notes_, "-row", 7, "-column", 0, "-columnspan", 3, "-sticky", "ew"});
        ip.call({"grid", form + ".lookup", "-row", 7, "-column", 3, "-sticky", "ew"});
        ip.call({"grid", form + ".save", "-row", 7, "-column", 4, "-sticky", "ew"});
        ip.call({"grid", form + ".worked", "-pady", tk::list({8, 0})});
        ip.call({"grid", worked_label_, "-pady", tk::list({8, 0})});
        ip.call({form, "configure", "-padding", 10});
        ip.call({"pack", "configure", form, "-pady", 10});
        ip.call({pota, "configure", "-padding", 8});
        ip.call({"pack", "configure", pota, "-pady", tk::list({0, 6})});
        ip.call({"pack", "configure", search, "-pady", tk::list({8, 0})});
        ip.call({"pack", "configure", scroll, "-pady", 10});
        ip.call({"pack", "configure", tree_, "-pady", 10});
    }
}
