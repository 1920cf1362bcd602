// The day/night layer of the world redraw: night cells, sun marker and terminator time.
#include "maps/day_night.h"

#include <cmath>
#include <numbers>

#include "maps/solar.h"

namespace maps {

void DayNightOverlay::draw(const OverlayFrame& f) {
    // One instant serves the cells, the sun and the label, so they cannot disagree when the minute
    // turns during the draw.
    const auto when = clock_.now();
    const auto [decl, sun_lon] = solar_position(when);
    const auto night = night_cells(decl, sun_lon);

    // One prebuilt command whose four coordinate words are replaced per cell.
    std::vector<tk::Obj> words = {tk::Obj::str(f.canvas),     tk::Obj::str("create"), tk::Obj::str("rectangle"),
                                  tk::Obj(),                  tk::Obj(),              tk::Obj(),
                                  tk::Obj(),                  tk::Obj::str("-fill"),  tk::Obj::str("#071427"),
                                  tk::Obj::str("-outline"),   tk::Obj::str(""),       tk::Obj::str("-stipple"),
                                  tk::Obj::str("gray50"),     tk::Obj::str("-tags"),  tk::Obj::str(tags::kNightLayer)};
    drawn_.clear();
    drawn_.reserve(night.size());
    for (const auto& cell : night) {
        // A cell's lon and lat are its south-west corner and it spans four degrees: the cell at
        // lon 8, lat 40 is drawn from (8, 44) to (12, 40).
        const Point nw = f.projection(cell.lon, cell.lat + 4);
        const Point se = f.projection(cell.lon + 4, cell.lat);
        words[3] = tk::Obj::real(nw.x);
        words[4] = tk::Obj::real(nw.y);
        words[5] = tk::Obj::real(se.x);
        words[6] = tk::Obj::real(se.y);
        f.interp.callv(words);
        // Kept in drawing order, because current() compares index by index.
        drawn_.push_back(night_cell_index(cell));
    }

    // The declination is in radians and the projection takes degrees: 0.409 becomes about 23.4.
    const Point sun = f.projection(sun_lon, decl * 180 / std::numbers::pi);
    const double r = sun_marker_radius(f.projection.view.zoom);
    f.interp.call({f.canvas, "create", "oval", sun.x - r, sun.y - r, sun.x + r, sun.y + r, "-fill", "#ffd43b",
                   "-outline", "#ff8c00", "-width", 2, "-tags", tags::kSunMarker});
    label_ = terminator_text(when);
    // Placed at fixed canvas pixels, just below the header box that ends at y = 48.
    f.interp.call({f.canvas, "create", "text", 10, 52, "-anchor", "nw", "-text", label_, "-fill", "#17324d", "-font",
                   tk::list({"Segoe UI", 9, "bold"})});
}

bool DayNightOverlay::current() const {
    const auto when = clock_.now();
    const auto [decl, sun_lon] = solar_position(when);
    const auto night = night_cells(decl, sun_lon);
    // The size test comes first so that the loop can index drawn_ by the new cells; the text test
    // catches a new minute even when the cells are the same.
    if (night.size() != drawn_.size() || terminator_text(when) != label_) return false;
    for (size_t i = 0; i < night.size(); ++i)
        if (drawn_[i] != night_cell_index(night[i])) return false;
    return true;
}

// Moves only the marker and recomputes its radius from the zoom. drawn_ and label_ stay untouched,
// so current() still judges the shading by the last draw.
void DayNightOverlay::view_changed(const OverlayFrame& f) {
    const auto [decl, sun_lon] = solar_position(clock_.now());
    const Point sun = f.projection(sun_lon, decl * 180 / std::numbers::pi);
    const double r = sun_marker_radius(f.projection.view.zoom);
    f.interp.call({f.canvas, "coords", tags::kSunMarker, sun.x - r, sun.y - r, sun.x + r, sun.y + r});
}

}  // namespace maps
