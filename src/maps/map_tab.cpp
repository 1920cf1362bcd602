// The map tab: scope bar, colour bar, the canvas with its two scrollbars, and the wiring of every
// control and canvas event to its handler. UI thread.
#include "maps/map_view.h"

#include <tk.h>

#include "maps/canvas_tags.h"
#include "platform/scroll_panel.h"

namespace maps {

namespace {

double real_arg(tk::CommandArgs& a, size_t i) { return a.real(i); }

// The fonts of the map's text items (DX labels, header, terminator time, propagation panel),
// held for the canvas's life. Tk frees a font when its last item goes, and every redraw deletes
// and makes the text items, so each redraw would open the fonts again through fontconfig.
struct HeldFonts {
    std::vector<Tk_Font> fonts;
};

void release_fonts(ClientData data, XEvent* event) {
    // StructureNotifyMask also delivers resizes and mapping, so every event but the window's
    // destruction is passed over. The fonts must be freed just once, along with the record.
    if (event->type != DestroyNotify) return;
    auto* held = static_cast<HeldFonts*>(data);
    for (Tk_Font f : held->fonts) Tk_FreeFont(f);
    delete held;
}

// Needs a canvas that already exists, since it is looked up by its path. The record belongs to the
// event handler from then on, and release_fonts deletes it.
void hold_fonts(tk::Interp& ip, const std::string& canvas) {
    Tcl_Interp* raw = ip.raw();
    Tk_Window win = Tk_NameToWindow(raw, canvas.c_str(), Tk_MainWindow(raw));
    if (!win) return;
    auto* held = new HeldFonts;
    // Tk shares an open font between users that ask for the same description, so a text item gains
    // from this only if its family, size and style are written as in this list. A font that cannot
    // be had is left out.
    for (const tk::Obj& font : {tk::list({"Segoe UI", 8, "bold"}), tk::list({"Segoe UI", 9}),
                                tk::list({"Segoe UI", 9, "bold"}), tk::list({"Segoe UI", 9, "normal"}),
                                tk::list({"Segoe UI", 10, "bold"})})
        if (Tk_Font f = Tk_AllocFontFromObj(raw, win, font.get())) held->fonts.push_back(f);
    // A font that failed leaves its message in the interpreter's result; clearing it keeps it from
    // showing up as the outcome of the script that is running.
    Tcl_ResetResult(raw);
    Tk_CreateEventHandler(win, StructureNotifyMask, release_fonts, held);
}

}  // namespace

// The Tcl variables are made here, before any widget, so scope, filter and switches can be read
// and set while the tab is not yet built; the widgets later attach to them by name.
MapView::MapView(Ui& ui, MapStore& db, ContactStore& contacts, const BoundarySets& boundaries)
    : ui_(ui), db_(db), boundaries_(boundaries), contacts_(db, contacts),
      map_view_(ui.interp, "::lb::map_view", "Worked areas"),
      map_scope_(ui.interp, "::lb::map_scope", "USA Counties"),
      show_day_night_(ui.interp, "::lb::show_day_night", "1"),
      show_dx_(ui.interp, "::lb::show_dx", "1"),
      show_propagation_(ui.interp, "::lb::show_propagation", "1"),
      show_spots_(ui.interp, "::lb::show_spots", "0"),
      filter_value_(ui.interp, "::lb::filter_value", "") {
    // The slots point at members of this object, so it must stay where it was constructed.
    slots_[static_cast<int>(OverlaySlot::DayNight)].toggle = &show_day_night_;
    slots_[static_cast<int>(OverlaySlot::Dx)].toggle = &show_dx_;
    slots_[static_cast<int>(OverlaySlot::Propagation)].toggle = &show_propagation_;
    slots_[static_cast<int>(OverlaySlot::Spots)].toggle = &show_spots_;
}

// Keeps just the pointer, so the overlay has to outlive its use by the map.
void MapView::set_overlay(OverlaySlot slot, Overlay* overlay) { slots_[static_cast<int>(slot)].overlay = overlay; }

// Compares with the exact text of the scope box's entry in build_map_tab(); any other text means
// counties, so renaming the entry there must be matched here.
Scope MapView::scope() const { return map_scope_.get() == "Worldwide" ? Scope::World : Scope::Counties; }

// Registers the commands first, then makes the widgets whose scripts call them, then binds the
// canvas events. canvas_ stays empty until everything else is in place, so an early call cannot
// draw on a half-made tab.
void MapView::build_map_tab(const std::string& map_tab) {
    tk::Interp& ip = ui_.interp;
    page_ = map_tab;
    const std::string parent = ip.str({"winfo", "parent", map_tab});
    // Only a notebook parent reports tab changes. The leading + adds this script to the bindings
    // the notebook already has instead of replacing them.
    if (ip.str({"winfo", "class", parent}) == "TNotebook") {
        notebook_ = parent;
        ip.call({"bind", notebook_, "<<NotebookTabChanged>>",
                 "+" + ip.action("map_tab_changed", [this] { _tab_changed(); })});
    }
    for (auto [name, fn] : std::initializer_list<std::pair<const char*, void (MapView::*)()>>{
             {"draw_map", &MapView::draw_map},
             {"change_map_scope", &MapView::change_map_scope},
             {"update_filter", &MapView::update_filter},
             {"choose_county_color", &MapView::choose_county_color},
             {"clear_map", &MapView::clear_map},
             {"reset_map", &MapView::reset_map}}) {
        ip.action(name, [this, fn] { (this->*fn)(); });
    }
    // The map only passes the wish on; the work is left to whoever is connected to the signal.
    ip.action("refresh_propagation", [this] {
        refresh_propagation_asked.emit();
    });
    // The two button factors are reciprocal: 1.25 times 0.8 is 1, so one step in and one step out
    // cancel, as far as zoom_map() applies them in full.
    ip.action("zoom_in", [this] { zoom_map(1.25); });
    ip.action("zoom_out", [this] { zoom_map(0.8); });
    ip.command("::lb::map_click", [this](tk::CommandArgs& a) { map_click(real_arg(a, 0), real_arg(a, 1)); });
    ip.command("::lb::map_wheel", [this](tk::CommandArgs& a) {
        map_wheel(int(a.integer(0)), real_arg(a, 1), real_arg(a, 2));
    });
    // Takes a factor alone, or a factor with the canvas point of the pointer; with fewer than
    // three arguments the point is left out.
    ip.command("::lb::zoom_map", [this](tk::CommandArgs& a) {
        if (a.size() >= 3) zoom_map(real_arg(a, 0), std::make_pair(real_arg(a, 1), real_arg(a, 2)));
        else zoom_map(real_arg(a, 0));
    });
    ip.command("::lb::pan_begin", [this](tk::CommandArgs& a) { pan_begin(real_arg(a, 0), real_arg(a, 1)); });
    ip.command("::lb::pan_move", [this](tk::CommandArgs& a) { pan_move(real_arg(a, 0), real_arg(a, 1)); });
    // A Tk scrollbar calls with a varying number of words, such as "moveto 0.25" or "scroll 1
    // units", so they are handed on as text for the handler to read.
    auto scroll_args = [](tk::CommandArgs& a) {
        std::vector<std::string> out;
        for (size_t i = 0; i < a.size(); ++i) out.push_back(a.text(i));
        return out;
    };
    ip.command("::lb::map_scroll_x", [this, scroll_args](tk::CommandArgs& a) { map_scroll_x(scroll_args(a)); });
    ip.command("::lb::map_scroll_y", [this, scroll_args](tk::CommandArgs& a) { map_scroll_y(scroll_args(a)); });

    // Scope bar.
    std::string bar = map_tab + ".scope";
    ip.call({"ttk::frame", bar, "-padding", tk::list({8, 8, 8, 0})});
    ip.call({"pack", bar, "-side", "top", "-fill", "x"});
    ip.call({"ttk::label", bar + ".label", "-text", "Map scope:"});
    ip.call({"ttk::combobox", bar + ".scope", "-textvariable", map_scope_.name(), "-values",
             tk::list({"USA Counties", "Worldwide"}), "-state", "readonly", "-width", 16});
    ip.call({"bind", bar + ".scope", "<<ComboboxSelected>>", "::lb::change_map_scope"});
    ip.call({"ttk::checkbutton", bar + ".daynight", "-text", "Day / Night", "-variable", show_day_night_.name(),
             "-command", "::lb::draw_map"});
    ip.call({"ttk::checkbutton", bar + ".dx", "-text", "DX Plot", "-variable", show_dx_.name(), "-command",
             "::lb::draw_map"});
    ip.call({"ttk::checkbutton", bar + ".propagation", "-text", "Propagation", "-variable",
             show_propagation_.name(), "-command", "::lb::draw_map"});
    // Tk sets the variable before it runs the command, so the signal carries the new state. It
    // goes out before the redraw, which lets listeners act first.
    ip.call({"ttk::checkbutton", bar + ".spots", "-text", "Spots", "-variable", show_spots_.name(), "-command",
             ip.action("spots_switch", [this] {
                 spots_switched.emit(show_spots_.get_bool());
                 draw_map();
             })});
    ip.call({"ttk::button", bar + ".refresh", "-text", "Refresh", "-command", "::lb::refresh_propagation"});
    map_info_ = bar + ".info";
    // Starts with the line kept by _show_info(), which may have changed before the tab was built.
    ip.call({"ttk::label", map_info_, "-text", info_text_});
    ip.call({"pack", bar + ".label", "-side", "left"});
    ip.call({"pack", bar + ".scope", "-side", "left", "-padx", 5});
    ip.call({"pack", bar + ".daynight", "-side", "left", "-padx", tk::list({12, 4})});
    ip.call({"pack", bar + ".dx", "-side", "left", "-padx", 4});
    ip.call({"pack", bar + ".propagation", "-side", "left", "-padx", 4});
    ip.call({"pack", bar + ".spots", "-side", "left", "-padx", 4});
    ip.call({"pack", bar + ".refresh", "-side", "left", "-padx", 4});
    ip.call({"pack", map_info_, "-side", "right"});

    // Colour bar.
    std::string colors = map_tab + ".colors";
    ip.call({"ttk::frame", colors, "-padding", 8});
    ip.call({"pack", colors, "-side", "top", "-fill", "x"});
    // Made before the buttons because Tk stacks later siblings higher: a button packed into this
    // row then lies above the frame instead of being hidden by it.
    const std::string colors_row2 = colors + ".row2";  // the buttons' row when the bar is narrow
    ip.call({"ttk::frame", colors_row2});
    ip.call({"ttk::label", colors + ".label", "-text", "Color view:"});
    ip.call({"ttk::combobox", colors + ".view", "-textvariable", map_view_.name(), "-values",
             tk::list({"Worked areas", "Band", "Mode"}), "-state", "readonly", "-width", 18});
    ip.call({"bind", colors + ".view", "<<ComboboxSelected>>", "::lb::update_filter"});
    ip.call({"ttk::label", colors + ".filterlabel", "-text", "Band / mode:"});
    filter_box_ = colors + ".filter";
    ip.call({"ttk::combobox", filter_box_, "-textvariable", filter_value_.name(), "-state", "readonly", "-width", 12});
    // Entries set by an update_filter() that ran before this box existed are shown now.
    if (filter_entries_) _show_filter_entries();
    ip.call({"bind", filter_box_, "<<ComboboxSelected>>", "::lb::draw_map"});
    const std::pair<const char*, const char*> buttons[] = {
        {"Choose Area Color", "::lb::choose_county_color"}, {"Zoom +", "::lb::zoom_in"},
        {"Zoom \u2212", "::lb::zoom_out"},                   {"Reset", "::lb::reset_map"},
        {"Refresh Map", "::lb::draw_map"},                  {"Clear Map / Start Over", "::lb::clear_map"}};
    // Matched by position with the buttons above; both lists and the loop's 6 must change
    // together.
    const char* names[] = {".color", ".zoomin", ".zoomout", ".reset", ".redraw", ".clear"};
    for (size_t i = 0; i < 6; ++i)
        ip.call({"ttk::button", colors + names[i], "-text", buttons[i].first, "-command", buttons[i].second});
    // The packing order is the order from left to right, and when space runs out the widgets
    // packed last lose theirs first.
    ip.call({"pack", colors + ".label", "-side", "left"});
    ip.call({"pack", colors + ".view", "-side", "left", "-padx", 5});
    ip.call({"pack", colors + ".filterlabel", "-side", "left", "-padx", tk::list({15, 0})});
    ip.call({"pack", filter_box_, "-side", "left", "-padx", 5});
    ip.call({"pack", colors + ".color", "-side", "left", "-padx", 12});
    ip.call({"pack", colors + ".zoomin", "-side", "left", "-padx", tk::list({0, 3})});
    ip.call({"pack", colors + ".zoomout", "-side", "left", "-padx", 3});
    ip.call({"pack", colors + ".reset", "-side", "left", "-padx", 3});
    ip.call({"pack", colors + ".redraw", "-side", "left"});
    ip.call({"pack", colors + ".clear", "-side", "left", "-padx", 8});
    ip.call({"ttk::button", colors + ".awards", "-text", "Award Progress\u2026", "-command",
             ip.action("award_progress", [this] { award_progress_asked.emit(); })});
    ip.call({"pack", colors + ".awards", "-side", "right"});
    // Only these six buttons are handed over for wrapping; the labels, the two boxes and the award
    // button are not in the list.
    std::vector<std::string> wrapping;
    for (const char* n : names) wrapping.push_back(colors + n);
    wrap_when_narrow(ip, colors, colors_row2, wrapping);

    // Map area: canvas and the two scrollbars that steer the pan.
    std::string area = map_tab + ".area";
    ip.call({"ttk::frame", area});
    ip.call({"pack", area, "-side", "top", "-fill", "both", "-expand", 1, "-padx", 8, "-pady", tk::list({0, 8})});
    std::string c = area + ".canvas";
    ip.call({"canvas", c, "-background", "#dcecf5", "-highlightthickness", 0});
    map_vscroll_ = area + ".vscroll";
    map_hscroll_ = area + ".hscroll";
    ip.call({"ttk::scrollbar", map_vscroll_, "-orient", "vertical", "-command", "::lb::map_scroll_y"});
    ip.call({"ttk::scrollbar", map_hscroll_, "-orient", "horizontal", "-command", "::lb::map_scroll_x"});
    ip.call({"grid", c, "-row", 0, "-column", 0, "-sticky", "nsew"});
    ip.call({"grid", map_vscroll_, "-row", 0, "-column", 1, "-sticky", "ns"});
    ip.call({"grid", map_hscroll_, "-row", 1, "-column", 0, "-sticky", "ew"});
    // Only the canvas's row and column have weight, so extra space goes to the canvas and the
    // scrollbars keep their thickness.
    ip.call({"grid", "rowconfigure", area, 0, "-weight", 1});
    ip.call({"grid", "columnconfigure", area, 0, "-weight", 1});

    // Tk runs the most specific binding for an event, so a shifted left press starts a pan and
    // does not also select by map_click. On X11 the wheel arrives as buttons 4 and 5, whose
    // factors are reciprocal: 0.8695652173913044 is 1 / 1.15. <Configure> covers both the first
    // size and later resizes.
    const std::pair<const char*, const char*> bindings[] = {
        {"<Configure>", "::lb::draw_map"},
        {"<Button-1>", "::lb::map_click %x %y"},
        {"<MouseWheel>", "::lb::map_wheel %D %x %y"},
        {"<Button-4>", "::lb::zoom_map 1.15 %x %y"},
        {"<Button-5>", "::lb::zoom_map 0.8695652173913044 %x %y"},
        {"<ButtonPress-3>", "::lb::pan_begin %x %y"},
        {"<B3-Motion>", "::lb::pan_move %x %y"},
        {"<Shift-ButtonPress-1>", "::lb::pan_begin %x %y"},
        {"<Shift-B1-Motion>", "::lb::pan_move %x %y"},
    };
    for (auto [event, script] : bindings) ip.call({"bind", c, event, script});
    // Called while the canvas has no text items yet, so the first picture already finds its fonts
    // open.
    hold_fonts(ip, c);
    canvas_ = c;  // set last: draw_map does nothing until the canvas exists
}

// A county code or country key means nothing in the other scope, and a pan made for one map does
// not fit the other, so selection and view are reset before the redraw.
void MapView::change_map_scope() {
    selected_fips_.clear();
    selected_area_key_.clear();
    map_zoom_ = 1.0;
    map_pan_x_ = 0.0;
    map_pan_y_ = 0.0;
    _show_info(scope() == Scope::World ? "Click a country to select it" : "Click a county to select it");
    draw_map();
}

void MapView::_show_info(std::string text) {
    info_text_ = std::move(text);
    // Before the tab is built there is no label: the text is only kept, and build_map_tab() shows
    // it.
    if (!map_info_.empty()) ui_.interp.call({map_info_, "configure", "-text", info_text_});
}

// Called once a set is in place; each kind triggers just the work that its arrival makes
// necessary.
void MapView::boundaries_loaded(SetKind kind) {
    switch (kind) {
    case SetKind::Counties:
        // Counties go through the filter update instead of a bare redraw, so the band / mode box
        // is brought up to date with them.
        update_filter();
        break;
    case SetKind::States:
        draw_map();
        break;
    case SetKind::Countries:
        // Countries are not part of the county picture, so nothing is drawn for them there;
        // switching the scope later redraws through change_map_scope().
        if (scope() == Scope::World) draw_map();
        break;
    }
}

}  // namespace maps
