// Scrolling panels and wrapping button rows (see scroll_panel.h). UI thread only.
#include "platform/scroll_panel.h"

#include <algorithm>
#include <memory>

namespace {

std::string canvas_of(const std::string& holder) { return holder + ".scroll"; }
std::string bar_of(const std::string& holder) { return holder + ".bar"; }
std::string inner_of(const std::string& holder) { return holder + ".scroll.inner"; }

// Sizes the canvas to the content and shows the scrollbar only while it is needed.
void fit_panel(tk::Interp& ip, const std::string& holder) {
    const std::string canvas = canvas_of(holder), bar = bar_of(holder), inner = inner_of(holder);
    // A fit that arrives after the content frame is destroyed does nothing.
    if (!ip.call({"winfo", "exists", inner}).as_bool()) return;
    const long long w = ip.call({"winfo", "reqwidth", inner}).as_int();
    const long long h = ip.call({"winfo", "reqheight", inner}).as_int();
    ip.call({canvas, "configure", "-width", w, "-height", h, "-scrollregion", tk::list({0, 0, w, h})});
    const long long shown = ip.call({"winfo", "height", canvas}).as_int();
    const bool mapped = ip.call({"winfo", "ismapped", canvas}).as_bool();
    // Tk reports a height of 1 before layout. Only heights are compared, so the width taken by the
    // bar cannot flip the answer and set off an endless run of <Configure> events.
    const bool need = mapped && shown > 1 && h > shown;
    const bool has = ip.call({"winfo", "manager", bar}).text() == "pack";
    if (need && !has) {
        // The packer hands out space in list order, so placing the bar before the canvas keeps its
        // strip when the window is small.
        ip.call({"pack", bar, "-side", "right", "-fill", "y", "-before", canvas});
    } else if (!need && has) {
        ip.call({"pack", "forget", bar});
        // Without a bar, a panel left scrolled down would have no way back to its top.
        ip.call({canvas, "yview", "moveto", 0});
    }
}

}  // namespace

std::string make_scroll_panel(tk::Interp& ip, const std::string& holder) {
    const std::string canvas = canvas_of(holder), bar = bar_of(holder), inner = inner_of(holder);
    std::string background = "#f0f0f0";
    try {
        std::string b = ip.str({"ttk::style", "lookup", "TFrame", "-background"});
        if (!b.empty()) background = b;
    } catch (const tk::Error&) {
    }
    // Tk appends the view fractions to the -yscrollcommand prefix, and the list form keeps the
    // bar's path one word. One scroll unit is 20 pixels.
    ip.call({"canvas", canvas, "-highlightthickness", 0, "-borderwidth", 0, "-background", background,
             "-yscrollcommand", tk::list({bar, "set"}), "-yscrollincrement", 20});
    ip.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command", tk::list({canvas, "yview"})});
    ip.call({"pack", canvas, "-side", "left", "-fill", "both", "-expand", 1});
    ip.call({"ttk::frame", inner});
    ip.call({canvas, "create", "window", 0, 0, "-anchor", "nw", "-window", inner});
    // The holder's path gives each panel its own command name. The callback refers to ip, which
    // must outlive it.
    const std::string fit = ip.action("fit_panel" + holder, [&ip, holder] { fit_panel(ip, holder); });
    ip.call({"bind", inner, "<Configure>", fit});
    ip.call({"bind", canvas, "<Configure>", fit});
    ip.call({"bind", canvas, "<Map>", fit});  // a hidden tab was laid out without being shown
    return inner;
}

void enable_panel_wheel(tk::Interp& ip, const std::string& holder) {
    const std::string canvas = canvas_of(holder), bar = bar_of(holder);
    const std::string cmd = "::lb::panel_wheel" + holder;
    ip.command(cmd, [&ip, canvas, bar](tk::CommandArgs& a) {
        if (ip.call({"winfo", "manager", bar}).text() != "pack") return;  // everything fits
        long long d = a.integer(0);
        // A positive delta scrolls up: 240 gives -2 units and -120 gives 1. A fine delta such as
        // 30 divides to 0 but still moves one unit.
        long long units = d > 0 ? -std::max(1LL, d / 120) : std::max(1LL, -d / 120);
        ip.call({canvas, "yview", "scroll", units, "units"});
    });
    const std::string tag = "LbPanelWheel" + holder;
    ip.call({"bind", tag, "<MouseWheel>", cmd + " %D"});
    // On X11 the wheel can arrive as buttons 4 and 5, which carry no delta, so one is supplied.
    ip.call({"bind", tag, "<Button-4>", cmd + " 120"});
    ip.call({"bind", tag, "<Button-5>", cmd + " -120"});
    // Walks the canvas and its descendants. Children are queued before the class check, so those
    // of a skipped widget still get the tag. Call this once per panel: a second call would append
    // the tag again.
    std::vector<std::string> todo{canvas};
    while (!todo.empty()) {
        std::string w = todo.back();
        todo.pop_back();
        for (const tk::Obj& c : ip.call({"winfo", "children", w}).elements()) todo.push_back(c.text());
        const std::string cls = ip.str({"winfo", "class", w});
        if (cls == "TCombobox" || cls == "TSpinbox") continue;
        std::vector<tk::Obj> tags = ip.call({"bindtags", w}).elements();
        // Appended last, so the widget's own and class bindings run first.
        tags.push_back(tk::Obj::str(tag));
        ip.call({"bindtags", w, tk::Obj::list(tags)});
    }
}

void wrap_when_narrow(tk::Interp& ip, const std::string& bar, const std::string& row2,
                      const std::vector<std::string>& movable) {
    // The width the bar asks for in one row, measured only while unwrapped, since the bar asks for
    // less once the buttons have moved. If it is 600, a bar 500 wide wraps and one 600 wide goes
    // back to one row.
    auto one_row_width = std::make_shared<long long>(0);
    auto fit = [&ip, bar, row2, movable, one_row_width] {
        const bool wrapped = ip.call({"winfo", "manager", row2}).text() == "pack";
        if (!wrapped) *one_row_width = ip.call({"winfo", "reqwidth", bar}).as_int();
        const long long width = ip.call({"winfo", "width", bar}).as_int();
        if (width <= 1) return;  // not laid out yet
        const bool need = width < *one_row_width;
        if (need && !wrapped) {
            // Packed ahead of the first slave, row2 claims the whole bottom strip. After the -side
            // left widgets it would get only the space they leave.
            const std::string first = ip.call({"pack", "slaves", bar}).elements().front().text();
            ip.call({"pack", row2, "-side", "bottom", "-fill", "x", "-before", first, "-pady", tk::list({6, 0})});
            for (const std::string& w : movable) ip.call({"pack", "configure", w, "-in", row2});
            // The first button of the new row starts at the row's left edge.
        } else if (!need && wrapped) {
            // Each -in appends to the bar's packing order, so going through movable in order
            // restores the row. Options not named here, such as -side, keep their values.
            for (const std::string& w : movable) ip.call({"pack", "configure", w, "-in", bar});
            ip.call({"pack", "forget", row2});
        }
    };
    ip.call({"bind", bar, "<Configure>", ip.action("wrap_row" + bar, fit)});
}
