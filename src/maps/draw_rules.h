// Small pure rules of the map redraw: line widths that follow the zoom and the header text.
// Any thread.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace maps {

// Per axis, x' = k*x + d is a scale by k about origin = d / (1 - k): true when that one pass over
// the coordinates will do, the point near enough to keep their precision (for k == 1, when d is 0
// and the axis stays as it is); false when it takes a scale about 0 and a move.
inline bool one_pass_scale(double k, double d, double& origin) {
    if (k == 1) {
        origin = 0;
        return d == 0;
    }
    origin = d / (1 - k);
    return std::abs(1 - k) >= 1e-3;
}

inline double state_border_width(double zoom) { return std::min(4.0, std::max(1.8, 1.4 + zoom * 0.35)); }
inline double country_outline_width(double zoom) { return std::max(0.5, std::min(2.0, zoom * 0.45)); }

// Zoom with one decimal, rounded as fixed-point formatting rounds (1.25 -> "1.2").
inline std::string zoom_text(double zoom) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, zoom, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

// First header line: "View: Worked areas  All  •  Zoom 1.0×" or "Worldwide • Band  20m  •  Zoom 1.2×".
inline std::string header_line(bool worldwide, const std::string& view, const std::string& filter, double zoom) {
    return std::string(worldwide ? "Worldwide \u2022 " : "View: ") + view + "  " + filter + "  \u2022  Zoom " +
           zoom_text(zoom) + "\u00d7";
}

}  // namespace maps
