// The Log Contacts tab in a low window (a laptop screen, the minimum size): the form's fields go
// into six columns with the notes beside the country, the worked-before line shares its row with
// the two form buttons, the POTA frame's buttons move up beside its entries, and the frames give
// up some of their margins, so the log list keeps rows to show (12 at 1366x768, 8 at 980x650).
// A window tall enough shows the tab exactly as laid out. UI thread only.
#include "log/log_tab.h"

namespace {

// Below this window height the compact layout is used; the full layout needs about this much
// to show a dozen rows of the list.
constexpr long long kCompactBelow = 860;
constexpr int kFieldCount = 11;

}  // namespace

void LogTab::_bind_fit(const std::string& log_tab) {
    page_ = log_tab;
    ui_.interp.call({"bind", log_tab, "<Configure>", ui_.interp.action("log_tab_fit", [this] { _fit_to_height(); })});
}

void LogTab::_place_edit_buttons() {
    tk::Interp& ip = ui_.interp;
    if (!editing()) {
        ip.call({"grid", "remove", cancel_button_});
        if (!cards_frame_.empty()) ip.call({"grid", "remove", cards_frame_});
        ip.call({"grid", worked_label_, "-columnspan", compact_ ? 3 : 4});
        return;
    }
    // "Cancel Edit" takes the last column of the worked-before row in the full layout, the one
    // before "Look Up Callsign" in the compact one; the paper-card boxes sit just before it.
    if (compact_) {
        ip.call({"grid", worked_label_, "-columnspan", 1});
        ip.call({"grid", cards_frame_, "-row", 4, "-column", 2, "-sticky", "sw", "-padx", 5, "-pady", 0});
        ip.call({"grid", cancel_button_, "-row", 4, "-column", 3, "-sticky", "sew", "-padx", 5, "-pady", 0});
    } else {
        ip.call({"grid", worked_label_, "-columnspan", 2});
        ip.call({"grid", cards_frame_, "-row", 8, "-column", 3, "-sticky", "w", "-pady", tk::list({8, 0})});
        ip.call({"grid", cancel_button_, "-row", 8, "-column", 4, "-sticky", "ew", "-padx", 5, "-pady", tk::list({8, 0})});
    }
}

void LogTab::_fit_to_height() {
    tk::Interp& ip = ui_.interp;
    const bool compact = ip.call({"winfo", "height", "."}).as_int() < kCompactBelow;
    if (compact == compact_) return;
    compact_ = compact;
    const std::string& form = form_;
    const std::string pota = page_ + ".pota", search = page_ + ".search", scroll = page_ + ".tree_scroll";
    if (compact) {
        // Fields 0-5 in the first row, 6-10 and the notes in the second.
        for (int i = 0; i < kFieldCount; ++i)
            ip.call({"grid", form + ".f" + std::to_string(i), "-row", 2 * (i / 6), "-column", i % 6, "-pady", 1});
        ip.call({"grid", "columnconfigure", form, 5, "-weight", 1, "-uniform", "fields"});
        ip.call({"grid", form + ".notes_label", "-row", 2, "-column", 5, "-columnspan", 1, "-sticky", "nw", "-pady", 0});
        ip.call({"grid", notes_, "-row", 2, "-column", 5, "-columnspan", 1, "-sticky", "sew", "-pady", tk::list({0, 1})});
        ip.call({"grid", form + ".worked", "-row", 4, "-column", 0, "-sticky", "sw", "-pady", tk::list({4, 0})});
        ip.call({"grid", worked_label_, "-row", 4, "-column", 1, "-sticky", "sew", "-pady", tk::list({4, 0})});
        ip.call({"grid", form + ".lookup", "-row", 4, "-column", 4, "-sticky", "sew", "-pady", 0});
        ip.call({"grid", form + ".save", "-row", 4, "-column", 5, "-sticky", "sew", "-pady", 0});
        ip.call({form, "configure", "-padding", tk::list({6, 2, 6, 4})});
        ip.call({"pack", "configure", form, "-pady", tk::list({2, 2})});
        // POTA: the two "Select … Park…" buttons beside the entries, the notes above them.
        ip.call({"grid", pota + ".select_my", "-row", 1, "-column", 3, "-pady", 0});
        ip.call({"grid", pota + ".select_their", "-row", 1, "-column", 4, "-pady", 0});
        ip.call({"grid", pota + ".examples", "-row", 0, "-column", 3, "-columnspan", 2, "-sticky", "w", "-padx", 0});
        ip.call({"grid", pota_db_status_, "-row", 1, "-column", 5, "-pady", 0});
        ip.call({"grid", "columnconfigure", pota, 3, "-weight", 0});
        ip.call({"grid", "columnconfigure", pota, 5, "-weight", 1});
        ip.call({pota, "configure", "-padding", tk::list({6, 2, 6, 4})});
        ip.call({"pack", "configure", pota, "-pady", tk::list({0, 2})});
        ip.call({"pack", "configure", search, "-pady", tk::list({2, 0})});
        ip.call({"pack", "configure", scroll, "-pady", tk::list({2, 4})});
        ip.call({"pack", "configure", tree_, "-pady", tk::list({2, 4})});
    } else {
        for (int i = 0; i < kFieldCount; ++i)
            ip.call({"grid", form + ".f" + std::to_string(i), "-row", 2 * (i / 5), "-column", i % 5, "-pady", 2});
        ip.call({"grid", "columnconfigure", form, 5, "-weight", 0, "-uniform", ""});
        ip.call({"grid", form + ".notes_label", "-row", 6, "-column", 0, "-columnspan", 1, "-sticky", "w", "-pady",
                 tk::list({6, 0})});
        ip.call({"grid", notes_, "-row", 7, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-pady", 0});
        ip.call({"grid", form + ".worked", "-row", 8, "-column", 0, "-sticky", "w", "-pady", tk::list({8, 0})});
        ip.call({"grid", worked_label_, "-row", 8, "-column", 1, "-sticky", "ew", "-pady", tk::list({8, 0})});
        ip.call({"grid", form + ".lookup", "-row", 7, "-column", 3, "-sticky", "ew", "-pady", 0});
        ip.call({"grid", form + ".save", "-row", 7, "-column", 4, "-sticky", "ew", "-pady", 0});
        ip.call({form, "configure", "-padding", 10});
        ip.call({"pack", "configure", form, "-pady", 10});
        ip.call({"grid", pota + ".select_my", "-row", 2, "-column", 1, "-pady", tk::list({5, 0})});
        ip.call({"grid", pota + ".select_their", "-row", 2, "-column", 2, "-pady", tk::list({5, 0})});
        ip.call({"grid", pota + ".examples", "-row", 1, "-column", 3, "-columnspan", 1, "-sticky", "w", "-padx", 8});
        ip.call({"grid", pota_db_status_, "-row", 2, "-column", 3, "-pady", tk::list({5, 0})});
        ip.call({"grid", "columnconfigure", pota, 3, "-weight", 1});
        ip.call({"grid", "columnconfigure", pota, 5, "-weight", 0});
        ip.call({pota, "configure", "-padding", 8});
        ip.call({"pack", "configure", pota, "-pady", tk::list({0, 6})});
        ip.call({"pack", "configure", search, "-pady", tk::list({8, 0})});
        ip.call({"pack", "configure", scroll, "-pady", 10});
        ip.call({"pack", "configure", tree_, "-pady", 10});
    }
    _place_edit_buttons();
}
