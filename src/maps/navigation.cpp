// Map view navigation: zoom, wheel, drag, reset and the two scrollbars, all steering the zoom and
// the pan. UI thread. Picture updates are merged to one per turn of the event loop, and a pure
// pan moves the drawn map layers instead of rebuilding them, so a drag follows the pointer with
// the full county set loaded.
#include "maps/map_view.h"

#include <algorithm>

#include "maps/canvas_tags.h"
#include "maps/draw_rules.h"
#include "maps/nav_math.h"

namespace maps {

namespace {

// The area layers of a scope, drawn in map coordinates (the other scope's lie hidden beside
// them and stay where they are); overlays name their own tags.
std::vector<const char*> area_layers(Scope s) {
    if (s == Scope::World) return {tags::kCountry};
    return {tags::kCounty, tags::kStateBorder};
}

// One tag expression matching any of the tags, so Tk walks the items once.
std::string any_of_tags(const std::vector<const char*>& tags) {
    std::string expr;
    for (const char* t : tags) {
        if (!expr.empty()) expr += " || ";
        expr += t;
    }
    return expr;
}

// Every item matching tag_expression to x' = s*x + tx, y' = s*y + ty, inside Tk.
void scale_and_move(tk::Interp& interp, const std::string& canvas, const std::string& tag_expression, double s,
                    double tx, double ty) {
    double ox = 0, oy = 0;
    if (s != 1 && one_pass_scale(s, tx, ox) && one_pass_scale(s, ty, oy)) {
        interp.call({canvas, "scale", tag_expression, ox, oy, s, s});
        return;
    }
    if (s != 1) interp.call({canvas, "scale", tag_expression, 0, 0, s, s});
    if (tx != 0 || ty != 0) interp.call({canvas, "move", tag_expression, tx, ty});
}

}  // namespace

long long MapView::_canvas_extent(Axis axis) {
    if (canvas_.empty()) return 0;
    return ui_.interp.call({"winfo", axis == Axis::X ? "width" : "height", canvas_}).as_int();
}

bool MapView::_map_loaded() {
    return scope() == Scope::World ? !boundaries_.world_features().empty() : !boundaries_.features().empty();
}

void MapView::zoom_map(double factor, std::optional<std::pair<double, double>> at) {
    if (!_map_loaded()) return;
    const double w = static_cast<double>(_canvas_extent(Axis::X));
    const double h = static_cast<double>(_canvas_extent(Axis::Y));
    const double x = at ? at->first : w / 2;
    const double y = at ? at->second : h / 2;
    const auto next = zoom_about({map_zoom_, map_pan_x_, map_pan_y_}, factor, x, y, w, h);
    if (!next) return;
    map_zoom_ = next->zoom;
    map_pan_x_ = next->pan_x;
    map_pan_y_ = next->pan_y;
    _request_view_update();
}

void MapView::map_wheel(int delta, double x, double y) { zoom_map(wheel_factor(delta), std::make_pair(x, y)); }

void MapView::pan_begin(double x, double y) { pan_start_ = std::array<double, 4>{x, y, map_pan_x_, map_pan_y_}; }

void MapView::pan_move(double x, double y) {
    if (!pan_start_) return;
    const auto& s = *pan_start_;
    map_pan_x_ = s[2] + (x - s[0]);
    map_pan_y_ = s[3] + (y - s[1]);
    _request_view_update();
}

void MapView::_reset_view() {
    map_zoom_ = 1.0;
    map_pan_x_ = 0.0;
    map_pan_y_ = 0.0;
}

void MapView::reset_map() {
    const DrawnMapView& d = drawn_view_;
    const bool moved = d.zoom != 1.0 || d.pan_x != 0.0 || d.pan_y != 0.0;
    _reset_view();
    // At once, so the start view shows on return: from a zoomed or panned picture as a zoom
    // (the picture a redraw would make, its items moved), else as a complete redraw.
    if (moved && d.valid)
        _update_view();
    else
        draw_map();
}

double MapView::_pan_limit(Axis axis) { return pan_limit(static_cast<double>(_canvas_extent(axis)), map_zoom_); }

void MapView::update_scrollbars() {
    // Called at the end of every complete redraw: remember which view the picture shows.
    drawn_view_.valid = !canvas_.empty();
    drawn_view_.scope = scope();
    drawn_view_.zoom = map_zoom_;
    drawn_view_.pan_x = map_pan_x_;
    drawn_view_.pan_y = map_pan_y_;
    drawn_view_.w = _canvas_extent(Axis::X);
    drawn_view_.h = _canvas_extent(Axis::Y);
    _place_scrollbars();
}

void MapView::_place_scrollbars() {
    const std::pair<const std::string*, double> bars[] = {{&map_hscroll_, map_pan_x_}, {&map_vscroll_, map_pan_y_}};
    const Axis axes[] = {Axis::X, Axis::Y};
    for (int i = 0; i < 2; ++i) {
        const std::string& bar = *bars[i].first;
        if (bar.empty()) continue;
        const auto [first, last] = scroll_thumb(_pan_limit(axes[i]), map_zoom_, bars[i].second);
        // Told only when the thumb moves: every "set" redraws the themed scrollbar, which under
        // Wine costs about as much as painting the county map (a redraw at zoom 1 moves nothing).
        const std::vector<tk::Obj> shown = ui_.interp.call({bar, "get"}).elements();
        if (shown.size() == 2 && shown[0].as_double() == first && shown[1].as_double() == last) continue;
        ui_.interp.call({bar, "set", first, last});
    }
}

void MapView::_map_scroll(Axis axis, const std::vector<std::string>& args) {
    const bool x = axis == Axis::X;
    const auto pan = scroll_pan(args, static_cast<double>(_canvas_extent(axis)), map_zoom_, x ? map_pan_x_ : map_pan_y_);
    if (!pan) return;
    (x ? map_pan_x_ : map_pan_y_) = *pan;
    _request_view_update();
}

void MapView::map_scroll_x(const std::vector<std::string>& args) { _map_scroll(Axis::X, args); }
void MapView::map_scroll_y(const std::vector<std::string>& args) { _map_scroll(Axis::Y, args); }

void MapView::_request_view_update() {
    if (view_update_pending_) return;
    view_update_pending_ = true;
    ui_.interp.after(0, [this] {
        view_update_pending_ = false;
        _update_view();
    });
}

void MapView::_update_view() {
    if (canvas_.empty()) return;
    const DrawnMapView& d = drawn_view_;
    const bool same_frame = d.valid && d.scope == scope() && d.w == _canvas_extent(Axis::X) &&
                            d.h == _canvas_extent(Axis::Y) && _map_loaded();
    if (!same_frame) {
        draw_map();
        return;
    }
    if (d.zoom == map_zoom_ && d.pan_x == map_pan_x_ && d.pan_y == map_pan_y_) return;
    // An overlay whose items no longer show what a redraw would draw now is not moved.
    for (const Overlay* o : d.overlays) {
        if (!o->current()) {
            draw_map();
            return;
        }
    }
    if (d.zoom == map_zoom_) {
        _pan_view(map_pan_x_ - d.pan_x, map_pan_y_ - d.pan_y);
    } else if (!_zoom_view()) {
        draw_map();
    }
}

Projection MapView::_current_projection() {
    Projection p;
    p.scope = scope();
    p.view.w = std::max(100.0, static_cast<double>(drawn_view_.w));
    p.view.h = std::max(100.0, static_cast<double>(drawn_view_.h));
    p.view.zoom = map_zoom_;
    p.view.pan_x = map_pan_x_;
    p.view.pan_y = map_pan_y_;
    return p;
}

void MapView::_pan_view(double dx, double dy) {
    tk::Interp& interp = ui_.interp;
    std::vector<const char*> moved = area_layers(drawn_view_.scope);
    for (const Overlay* o : drawn_view_.overlays)
        if (o->follows() != Overlay::Follows::Canvas)
            for (const char* tag : o->tags()) moved.push_back(tag);
    interp.call({canvas_, "move", any_of_tags(moved), dx, dy});
    _items(drawn_view_.scope).moved(1, dx, dy);
    drawn_view_.pan_x = map_pan_x_;
    drawn_view_.pan_y = map_pan_y_;
    const Projection p = _current_projection();
    const OverlayFrame frame{interp, canvas_, p};
    for (Overlay* o : drawn_view_.overlays) o->view_changed(frame);
    _place_scrollbars();
}

bool MapView::_zoom_view() {
    tk::Interp& interp = ui_.interp;
    // The header box and its two lines carry the header tag; anything else is not a picture of ours.
    const auto header = interp.call({canvas_, "find", "withtag", tags::kHeader}).elements();
    if (header.size() != 3) return false;

    const DrawnMapView& d = drawn_view_;
    const bool world = d.scope == Scope::World;
    const double w = std::max(100.0, static_cast<double>(d.w)), h = std::max(100.0, static_cast<double>(d.h));
    // Both views are x = w/2 + (x0 - w/2) * zoom + pan, so the new picture is the old one scaled
    // by s about the origin and then shifted.
    const double s = map_zoom_ / d.zoom;
    const double tx = w / 2 + map_pan_x_ - s * (w / 2 + d.pan_x);
    const double ty = h / 2 + map_pan_y_ - s * (h / 2 + d.pan_y);
    std::vector<const char*> scaled = area_layers(d.scope);
    for (const Overlay* o : d.overlays)
        if (o->follows() == Overlay::Follows::Map)
            for (const char* tag : o->tags()) scaled.push_back(tag);
    scale_and_move(interp, canvas_, any_of_tags(scaled), s, tx, ty);
    _items(d.scope).moved(s, tx, ty);
    // Outline widths that follow the zoom, as the redraw sets them.
    if (world)
        interp.call({canvas_, "itemconfigure", tags::kCountry, "-width", country_outline_width(map_zoom_)});
    else
        interp.call({canvas_, "itemconfigure", tags::kStateBorder, "-width", state_border_width(map_zoom_)});
    _items(d.scope).width = -1;  // the redraw's width cache no longer knows the items' width

    drawn_view_.zoom = map_zoom_;
    drawn_view_.pan_x = map_pan_x_;
    drawn_view_.pan_y = map_pan_y_;
    const Projection p = _current_projection();
    const OverlayFrame frame{interp, canvas_, p};
    for (Overlay* o : d.overlays)
        if (o->follows() == Overlay::Follows::Map) o->view_changed(frame);

    // Overlays drawn for the zoom (marker sizes, which labels show) are drawn anew; then the
    // fixed ones and a fresh header (its zoom figure changed) go back above them.
    const std::vector<Overlay*> shown = _shown_overlays(d.scope);
    for (const Slot& slot : slots_) {
        if (!slot.overlay || slot.overlay->follows() != Overlay::Follows::Redrawn) continue;
        const bool is_shown = std::find(shown.begin(), shown.end(), slot.overlay) != shown.end();
        const bool was_drawn = std::find(d.overlays.begin(), d.overlays.end(), slot.overlay) != d.overlays.end();
        if (is_shown && was_drawn && slot.overlay->rescale(frame)) continue;
        for (const char* tag : slot.overlay->tags()) interp.call({canvas_, "delete", tag});
        if (is_shown) slot.overlay->draw(frame);
    }
    for (const Slot& slot : slots_)
        if (slot.overlay && slot.overlay->follows() == Overlay::Follows::Canvas)
            for (const char* tag : slot.overlay->tags()) interp.call({canvas_, "raise", tag});
    interp.call({canvas_, "delete", tags::kHeader});
    _draw_header(world);
    _place_scrollbars();
    return true;
}

void MapView::refresh_time_layers() {
    // The chain must survive a failed redraw: the next run is armed after the work either way.
    const auto arm_next = [this] { ui_.interp.after(60000, [this] { refresh_time_layers(); }); };
    try {
        if (show_day_night_.get_bool() && scope() == Scope::World) draw_map();
    } catch (...) {
        arm_next();
        throw;
    }
    arm_next();
}

}  // namespace maps
