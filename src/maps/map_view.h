// The map tab: scope bar, colour bar, the canvas with its two scrollbars; the scope, colour view
// and filter; zoom and pan with the merged view updates; the drawn-view cache; colouring and the
// selection by click; and the overlays drawn over the areas. UI thread only.
// Other features reach it through draw_map() and invalidate(); it reads the boundary sets and the
// store, and draws the overlays it was handed in their slots. Until build_map_tab() (the window
// builds the tab when it is first shown) every call only keeps state: nothing is drawn, and the
// controls show what was kept once they are made; the first picture is drawn when the new canvas
// gets its size.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "maps/boundary_sets.h"
#include "maps/canvas_items.h"
#include "maps/colors.h"
#include "maps/map_contacts.h"
#include "maps/overlay.h"
#include "maps/projection.h"
#include "platform/signal.h"
#include "platform/ui.h"
#include "store/map_store.h"

namespace maps {

enum class Axis { X, Y };

// The overlays in drawing order, each switched by its check button on the scope bar.
enum class OverlaySlot { DayNight, Dx, Propagation, Spots };

class MapView {
public:
    MapView(Ui& ui, MapStore& db, ContactStore& contacts, const BoundarySets& boundaries);

    void build_map_tab(const std::string& page);
    void set_overlay(OverlaySlot slot, Overlay* overlay);
    // What the map shows of the log, shared with the overlays that plot contacts.
    MapContacts& contacts() { return contacts_; }
    Signal<> refresh_propagation_asked;            // the scope bar's "Refresh" button
    Signal<> award_progress_asked;                 // the colour bar's "Award Progress…" button
    Signal<bool> spots_switched;                   // the scope bar's "Spots" switch, after a change

    // Redraw (maps/draw.cpp).
    void draw_map();
    void draw_world_map();
    // What the store holds changed: draw_map() now when the map tab is shown, else when it is
    // next shown (the same picture, without the cost while nobody sees it).
    void redraw_when_shown();
    // One overlay's own content changed (new spots): when the map shows the picture that overlay
    // was drawn in, only its items are drawn anew (maps/overlay_redraw.cpp); else as redraw_when_shown().
    void redraw_overlay(OverlaySlot slot);
    // A boundary set was applied.
    void boundaries_loaded(SetKind kind);
    // Something the picture shows changed: one picture update at the next turn of the event loop.
    void invalidate() { _request_view_update(); }

    // Controls, colouring and selection (maps/map_tab.cpp, maps/selection.cpp).
    void change_map_scope();
    void update_filter();
    void map_click(double x, double y);
    void choose_county_color();
    void clear_map();

    // Navigation (maps/navigation.cpp).
    void zoom_map(double factor, std::optional<std::pair<double, double>> at = std::nullopt);
    void map_wheel(int delta, double x, double y);
    void pan_begin(double x, double y);
    void pan_move(double x, double y);
    void reset_map();
    void map_scroll_x(const std::vector<std::string>& args);
    void map_scroll_y(const std::vector<std::string>& args);
    void refresh_time_layers();  // the minute timer: redraw while the world map shows day/night
    double _pan_limit(Axis axis);

    Scope scope() const;
    double zoom() const { return map_zoom_; }
    double pan_x() const { return map_pan_x_; }
    double pan_y() const { return map_pan_y_; }
    // The view without a redraw (tests set a view, then draw).
    void set_zoom(double zoom) { map_zoom_ = zoom; }
    void set_pan(double x, double y) { map_pan_x_ = x; map_pan_y_ = y; }

    // Read by tests.
    const std::string& canvas() const { return canvas_; }
    const std::string& map_hscroll() const { return map_hscroll_; }
    const std::string& map_vscroll() const { return map_vscroll_; }
    const std::string& map_info() const { return map_info_; }
    const std::string& filter_box() const { return filter_box_; }
    const std::string& selected_fips() const { return selected_fips_; }
    const std::string& selected_area_key() const { return selected_area_key_; }
    const tk::Var& map_view() const { return map_view_; }
    ColorView color_view() const { return color_view_of(map_view_.get()); }
    const tk::Var& map_scope() const { return map_scope_; }
    const tk::Var& show_day_night() const { return show_day_night_; }
    const tk::Var& show_dx() const { return show_dx_; }
    const tk::Var& show_propagation() const { return show_propagation_; }
    const tk::Var& filter_value() const { return filter_value_; }
    View _map_view_now();

private:
    struct Slot {
        Overlay* overlay = nullptr;
        const tk::Var* toggle = nullptr;
    };
    // The view of the picture on the canvas: what a pan or zoom starts from.
    struct DrawnMapView {
        bool valid = false;
        Scope scope = Scope::Counties;
        double zoom = 1.0, pan_x = 0.0, pan_y = 0.0;
        long long w = 0, h = 0;
        std::vector<Overlay*> overlays;  // drawn in the picture
    };

    void _draw(Scope scope);
    void _draw_header(bool worldwide);
    std::vector<Overlay*> _shown_overlays(Scope scope) const;
    void update_scrollbars();
    void _map_scroll(Axis axis, const std::vector<std::string>& args);
    void _reset_view();  // zoom 1, no pan, without a redraw
    void _show_info(std::string text);  // the scope bar's line, kept for the tab not yet built
    void _show_filter_entries();       // the band / mode box's entries and state
    void _request_view_update();
    void _update_view();
    void _pan_view(double dx, double dy);
    bool _zoom_view();  // false when the picture is not one this can rescale
    Projection _current_projection();
    void _place_scrollbars();
    bool _map_loaded();
    long long _canvas_extent(Axis axis);

    Ui& ui_;
    MapStore& db_;
    const BoundarySets& boundaries_;
    MapContacts contacts_;
    tk::Var map_view_, map_scope_, show_day_night_, show_dx_, show_propagation_, show_spots_, filter_value_;
    std::string canvas_, map_hscroll_, map_vscroll_, map_info_, filter_box_;  // widget paths
    std::string selected_fips_, selected_area_key_;
    std::string info_text_ = "Click a county to select it";
    std::optional<std::vector<std::string>> filter_entries_;  // set by the first update_filter()
    double map_zoom_ = 1.0, map_pan_x_ = 0.0, map_pan_y_ = 0.0;
    std::optional<std::array<double, 4>> pan_start_;
    std::array<Slot, 4> slots_;
    CanvasItems map_items_[2];  // the area and border items kept between redraws: counties, world
    CanvasItems& _items(Scope s) { return map_items_[s == Scope::World ? 1 : 0]; }
    DrawnMapView drawn_view_;
    bool view_update_pending_ = false;

    // A redraw asked for while the map tab is not the shown notebook page waits for the tab.
    bool _tab_hidden();
    void _tab_changed();
    std::string page_, notebook_;  // the map tab's page and its notebook
    bool stale_ = false;
    std::string header_note_;  // the overlays' notes of the current picture
    std::string measured_line2_;  // the header's last measured second line and its width
    long long measured_width_ = 0;
    struct FillCache {
        bool valid = false;
        uint64_t data_gen = 0, boundary_gen = 0;
        ColorView view = ColorView::WorkedAreas;
        std::string filter;
        std::map<std::string, std::string> custom;
        std::vector<std::string> fill;  // per feature of the set
    };
    FillCache fills_[2];  // counties, world

public:
    bool stale() const { return stale_; }
};

}  // namespace maps
