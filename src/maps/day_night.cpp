// The day/night layer of the world redraw (night cells, sun marker, terminator time) and the
// minute timer that keeps it current. UI thread.
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/logbook_app.h"
#include "maps/solar.h"

void LogbookApp::_draw_day_night(const maps::Projection& transform) {
    const auto when = now();
    const auto [decl, sun_lon] = solar_position(when);
    const auto night = maps::night_cells(decl, sun_lon);

    // One prebuilt command whose four coordinate words are replaced per cell.
    std::vector<tk::Obj> words = {tk::Obj::str(canvas), tk::Obj::str("create"), tk::Obj::str("rectangle"),
                                  tk::Obj(),           tk::Obj(),              tk::Obj(),
                                  tk::Obj(),           tk::Obj::str("-fill"),  tk::Obj::str("#071427"),
                                  tk::Obj::str("-outline"), tk::Obj::str(""),  tk::Obj::str("-stipple"),
                                  tk::Obj::str("gray50"), tk::Obj::str("-tags"), tk::Obj::str("night-layer")};
    _night_drawn.clear();
    _night_drawn.reserve(night.size());
    for (const auto& cell : night) {
        const maps::Point nw = transform(cell.lon, cell.lat + 4);
        const maps::Point se = transform(cell.lon + 4, cell.lat);
        words[3] = tk::Obj::real(nw.x);
        words[4] = tk::Obj::real(nw.y);
        words[5] = tk::Obj::real(se.x);
        words[6] = tk::Obj::real(se.y);
        interp.callv(words);
        _night_drawn.push_back((cell.lon + 180) / 4 * 45 + (cell.lat + 90) / 4);
    }

    const maps::Point sun = transform(sun_lon, decl * 180 / std::numbers::pi);
    const double r = maps::sun_marker_radius(map_zoom);
    interp.call({canvas, "create", "oval", sun.x - r, sun.y - r, sun.x + r, sun.y + r, "-fill", "#ffd43b", "-outline",
                 "#ff8c00", "-width", 2, "-tags", "sun-marker"});
    const std::string label = maps::terminator_text(when);
    interp.call({canvas, "create", "text", 10, 52, "-anchor", "nw", "-text", label, "-fill", "#17324d", "-font",
                 tk::list({"Segoe UI", 9, "bold"})});
    _night_label = label;
}

void LogbookApp::_refresh_time_layers() {
    // The chain must survive a failed redraw: the next run is armed after the work either way.
    const auto arm_next = [this] { interp.after(60000, [this] { _refresh_time_layers(); }); };
    try {
        if (show_day_night.get_bool() && map_scope.get() == "Worldwide") draw_map();
    } catch (...) {
        arm_next();
        throw;
    }
    arm_next();
}
