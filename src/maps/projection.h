// The two map projections (county with Alaska/Hawaii insets, and world equirectangular) and the
// shared view transform of zoom and pan. Pure value types; one is made per redraw.
#pragma once

namespace maps {

struct Point {
    double x = 0, y = 0;
};

enum class Scope { Counties, World };

// The margin between the map and the canvas edge, in pixels.
inline constexpr double kMapPad = 18;

// The view of one redraw: the canvas size (after the 100-pixel floor), margin, zoom and pan.
struct View {
    double w = 100, h = 100;
    double pad = kMapPad;
    double zoom = 1.0;
    double pan_x = 0.0, pan_y = 0.0;
};

// Zoom about the canvas centre, then pan.
inline Point view_transform(const View& v, double x0, double y0) {
    return {v.w / 2 + (x0 - v.w / 2) * v.zoom + v.pan_x, v.h / 2 + (y0 - v.h / 2) * v.zoom + v.pan_y};
}

// The Alaska and Hawaii insets of the county scope: which inset a position (or a ring's centre)
// belongs to, and the move and shrink that puts it there.
enum class Inset { None, Alaska, Hawaii };
inline Inset inset_for(double lon, double lat) {
    if (lon < -130 && lat > 50) return Inset::Alaska;
    if (lon < -150 && lat < 30) return Inset::Hawaii;
    return Inset::None;
}
inline void apply_inset(Inset inset, double& lon, double& lat) {
    const double l = lon, a = lat;
    if (inset == Inset::Alaska) {
        lon = -124 + (l + 170) * 0.35;
        lat = 25 + (a - 52) * 0.35;
    } else if (inset == Inset::Hawaii) {
        lon = -117 + (l + 160) * 0.55;
        lat = 24 + (a - 18) * 0.55;
    }
}
// Inset chosen per position (DX points).
inline void county_inset(double& lon, double& lat) { apply_inset(inset_for(lon, lat), lon, lat); }

// The projection of one redraw: `transform` of the map, longitude/latitude to canvas pixels.
struct Projection {
    Scope scope = Scope::Counties;
    View view;

    // County scope without the inset step (the caller has already chosen the inset).
    Point county_plain(double lon, double lat) const {
        double x0 = view.pad + (lon + 126) / 60 * (view.w - 2 * view.pad);
        double y0 = view.pad + (50 - lat) / 27 * (view.h - 2 * view.pad);
        return view_transform(view, x0, y0);
    }
    Point world(double lon, double lat) const {
        double x0 = view.pad + (lon + 180) / 360 * (view.w - 2 * view.pad);
        double y0 = view.pad + (90 - lat) / 180 * (view.h - 2 * view.pad);
        return view_transform(view, x0, y0);
    }
    // A single position, insets chosen per position in the county scope.
    Point operator()(double lon, double lat) const {
        if (scope == Scope::World) return world(lon, lat);
        county_inset(lon, lat);
        return county_plain(lon, lat);
    }
};

}  // namespace maps
