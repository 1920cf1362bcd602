// Map view navigation: zoom, wheel, drag, reset and the two scrollbars, all steering map_zoom,
// map_pan_x and map_pan_y. UI thread. Picture updates are merged to one per turn of the event
// loop, and a pure pan moves the drawn map layers instead of rebuilding them, so a drag
// follows the pointer with the full county set loaded.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/logbook_app.h"
#include "maps/nav_math.h"
#include "maps/solar.h"

namespace {

// The layers drawn in map coordinates; everything else (header box, propagation panel,
// terminator time, loading text) is placed in canvas coordinates and stays put.
constexpr const char* kMapLayers[] = {"county",    "state-border", "country",  "night-layer",
                                      "sun-marker", "dx-marker",   "dx-label"};

}  // namespace

long long LogbookApp::_canvas_extent(const std::string& axis) {
    if (canvas.empty()) return 0;
    return interp.call({"winfo", axis == "x" ? "width" : "height", canvas}).as_int();
}

bool LogbookApp::_map_loaded() {
    return map_scope.get() == "Worldwide" ? !world_features.empty() : !features.empty();
}

void LogbookApp::zoom_map(double factor, std::optional<std::pair<double, double>> at) {
    if (!_map_loaded()) return;
    const double w = static_cast<double>(_canvas_extent("x"));
    const double h = static_cast<double>(_canvas_extent("y"));
    const double x = at ? at->first : w / 2;
    const double y = at ? at->second : h / 2;
    const auto next = maps::zoom_about({map_zoom, map_pan_x, map_pan_y}, factor, x, y, w, h);
    if (!next) return;
    map_zoom = next->zoom;
    map_pan_x = next->pan_x;
    map_pan_y = next->pan_y;
    _request_view_update();
}

void LogbookApp::map_wheel(int delta, double x, double y) { zoom_map(maps::wheel_factor(delta), std::make_pair(x, y)); }

void LogbookApp::pan_begin(double x, double y) { pan_start = std::array<double, 4>{x, y, map_pan_x, map_pan_y}; }

void LogbookApp::pan_move(double x, double y) {
    if (!pan_start) return;
    const auto& s = *pan_start;
    map_pan_x = s[2] + (x - s[0]);
    map_pan_y = s[3] + (y - s[1]);
    _request_view_update();
}

void LogbookApp::reset_map() {
    map_zoom = 1.0;
    map_pan_x = 0.0;
    map_pan_y = 0.0;
    draw_map();  // at once: callers such as clear_map expect the fresh picture on return
}

double LogbookApp::_pan_limit(const std::string& axis) {
    return maps::pan_limit(static_cast<double>(_canvas_extent(axis == "x" ? "x" : "y")), map_zoom);
}

void LogbookApp::update_scrollbars() {
    // Called at the end of every complete redraw: remember which view the picture shows.
    _drawn_view.valid = !canvas.empty();
    _drawn_view.scope = map_scope.get();
    _drawn_view.zoom = map_zoom;
    _drawn_view.pan_x = map_pan_x;
    _drawn_view.pan_y = map_pan_y;
    _drawn_view.w = _canvas_extent("x");
    _drawn_view.h = _canvas_extent("y");
    _drawn_view.night = _drawn_view.scope == "Worldwide" && show_day_night.get_bool();
    _place_scrollbars();
}

void LogbookApp::_place_scrollbars() {
    const std::pair<const std::string*, double> bars[] = {{&map_hscroll, map_pan_x}, {&map_vscroll, map_pan_y}};
    const char* axes[] = {"x", "y"};
    for (int i = 0; i < 2; ++i) {
        const std::string& bar = *bars[i].first;
        if (bar.empty()) continue;
        const auto [first, last] = maps::scroll_thumb(_pan_limit(axes[i]), map_zoom, bars[i].second);
        interp.call({bar, "set", first, last});
    }
}

void LogbookApp::_map_scroll(const std::string& axis, const std::vector<std::string>& args) {
    const bool x = axis == "x";
    const auto pan = maps::scroll_pan(args, static_cast<double>(_canvas_extent(x ? "x" : "y")), map_zoom,
                                      x ? map_pan_x : map_pan_y);
    if (!pan) return;
    (x ? map_pan_x : map_pan_y) = *pan;
    _request_view_update();
}

void LogbookApp::map_scroll_x(const std::vector<std::string>& args) { _map_scroll("x", args); }
void LogbookApp::map_scroll_y(const std::vector<std::string>& args) { _map_scroll("y", args); }

void LogbookApp::_request_view_update() {
    if (_view_update_pending) return;
    _view_update_pending = true;
    interp.after(0, [this] {
        _view_update_pending = false;
        _update_view();
    });
}

void LogbookApp::_update_view() {
    if (canvas.empty()) return;
    const DrawnMapView& d = _drawn_view;
    const bool same_frame = d.valid && d.scope == map_scope.get() && d.w == _canvas_extent("x") && d.h == _canvas_extent("y") && _map_loaded();
    if (!same_frame) {
        draw_map();
        return;
    }
    if (d.zoom == map_zoom && d.pan_x == map_pan_x && d.pan_y == map_pan_y) return;
    if (d.night) {
        // The shading is moved only while it is still the one a redraw would draw now.
        const auto when = now();
        const auto [decl, sun_lon] = solar_position(when);
        const auto night = maps::night_cells(decl, sun_lon);
        bool same = night.size() == _night_drawn.size() && maps::terminator_text(when) == _night_label;
        for (size_t i = 0; same && i < night.size(); ++i)
            same = _night_drawn[i] == (night[i].lon + 180) / 4 * 45 + (night[i].lat + 90) / 4;
        if (!same) {
            draw_map();
            return;
        }
    }
    if (d.zoom == map_zoom) {
        _pan_view(map_pan_x - d.pan_x, map_pan_y - d.pan_y);
    } else if (!_zoom_view()) {
        draw_map();
    }
}

maps::Projection LogbookApp::_current_projection() {
    maps::Projection p;
    p.scope = map_scope.get() == "Worldwide" ? maps::Scope::World : maps::Scope::Counties;
    p.view = {std::max(100.0, static_cast<double>(_drawn_view.w)), std::max(100.0, static_cast<double>(_drawn_view.h)),
              18, map_zoom, map_pan_x, map_pan_y};
    return p;
}

void LogbookApp::_place_sun_marker() {
    // The sun keeps moving: place the marker where a redraw at this instant would.
    const maps::Projection p = _current_projection();
    const auto [decl, sun_lon] = solar_position(now());
    const maps::Point sun = p(sun_lon, decl * 180 / std::numbers::pi);
    const double r = maps::sun_marker_radius(map_zoom);
    interp.call({canvas, "coords", "sun-marker", sun.x - r, sun.y - r, sun.x + r, sun.y + r});
}

void LogbookApp::_pan_view(double dx, double dy) {
    for (const char* tag : kMapLayers) interp.call({canvas, "move", tag, dx, dy});
    _drawn_view.pan_x = map_pan_x;
    _drawn_view.pan_y = map_pan_y;
    if (_drawn_view.night) _place_sun_marker();
    _place_scrollbars();
}

bool LogbookApp::_zoom_view() {
    // The header box and its two lines are the last three items of every complete redraw.
    const auto all = interp.call({canvas, "find", "all"}).elements();
    if (all.size() < 3) return false;
    std::vector<tk::Obj> header(all.end() - 3, all.end());
    const char* kinds[] = {"rectangle", "text", "text"};
    for (int i = 0; i < 3; ++i) {
        if (interp.str({canvas, "type", header[i]}) != kinds[i]) return false;
        if (!interp.call({canvas, "gettags", header[i]}).elements().empty()) return false;
    }

    const DrawnMapView& d = _drawn_view;
    const bool world = d.scope == "Worldwide";
    const double w = std::max(100.0, static_cast<double>(d.w)), h = std::max(100.0, static_cast<double>(d.h));
    // Both views are x = w/2 + (x0 - w/2) * zoom + pan, so the new picture is the old one scaled
    // by s about the origin and then shifted.
    const double s = map_zoom / d.zoom;
    const double tx = w / 2 + map_pan_x - s * (w / 2 + d.pan_x);
    const double ty = h / 2 + map_pan_y - s * (h / 2 + d.pan_y);
    for (const char* tag : {"county", "state-border", "country", "night-layer"}) {
        interp.call({canvas, "scale", tag, 0, 0, s, s});
        interp.call({canvas, "move", tag, tx, ty});
    }
    // Outline widths that follow the zoom, as the redraw sets them.
    if (world) {
        interp.call({canvas, "itemconfigure", "country", "-width", std::max(0.5, std::min(2.0, map_zoom * 0.45))});
    } else {
        interp.call({canvas, "itemconfigure", "state-border", "-width",
                     std::min(4.0, std::max(1.8, 1.4 + map_zoom * 0.35))});
    }
    map_items.width = -1;  // the redraw's width cache no longer knows the items' width

    _drawn_view.zoom = map_zoom;
    _drawn_view.pan_x = map_pan_x;
    _drawn_view.pan_y = map_pan_y;
    if (d.night) _place_sun_marker();

    // Marker sizes and which labels show depend on the zoom: rebuild the DX layer, then put the
    // propagation panel and a fresh header (its zoom figure changed) back above it.
    interp.call({canvas, "delete", "dx-marker", "dx-label"});
    if (show_dx.get_bool()) _draw_dx_points(_current_projection(), world);
    interp.call({canvas, "raise", "propagation-panel"});
    interp.call({canvas, "delete", header[0], header[1], header[2]});
    _draw_header(world, w, h);
    _place_scrollbars();
    return true;
}
