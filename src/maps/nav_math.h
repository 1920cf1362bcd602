// The arithmetic of map navigation: zooming about a point, the pan limit, the scrollbar thumbs
// and the scrollbar commands turned back into a pan. Pure functions, any thread; the window
// handlers in navigation.cpp only read widgets and call these.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace maps {

inline constexpr double MIN_ZOOM = 0.65;
inline constexpr double MAX_ZOOM = 12.0;
inline constexpr double MIN_ZOOM_CHANGE = 0.0001;
inline constexpr double ZOOM_BUTTON_IN = 1.25;
inline constexpr double ZOOM_BUTTON_OUT = 0.8;
inline constexpr double WHEEL_IN = 1.15;
inline constexpr double WHEEL_OUT = 0.8695652173913044;  // 1 / 1.15
inline constexpr double SCROLL_UNIT = 35.0;
inline constexpr double SCROLL_PAGE = 0.8;  // of the canvas width or height
inline constexpr double MIN_THUMB = 0.06;
inline constexpr double MIN_THUMB_DIVISOR = 0.0001;

struct ViewState {
    double zoom = 1.0;
    double pan_x = 0.0, pan_y = 0.0;
};

// The view after zooming by `factor` about canvas point (x, y) of a w x h canvas, so that the map
// point under (x, y) stays there; nothing when the clamped zoom changes by less than the minimum.
std::optional<ViewState> zoom_about(const ViewState& v, double factor, double x, double y, double w, double h);

// Zoom factor of one wheel step: in for a positive delta, out otherwise.
inline double wheel_factor(int delta) { return delta > 0 ? WHEEL_IN : WHEEL_OUT; }

// The pan at which the zoomed picture's edge meets the canvas edge; 0 at zoom 1 and below.
double pan_limit(double size, double zoom);

// Thumb length as a fraction of the trough.
double thumb_size(double zoom);

// Thumb (first, last) of one scrollbar for a pan on an axis whose pan limit is `limit`.
std::pair<double, double> scroll_thumb(double limit, double zoom, double pan);

// The pan after a scrollbar command ("moveto f" or "scroll n units|pages") on an axis whose
// canvas size is `size`. Nothing when the axis cannot scroll (limit 0): the command is ignored.
// An unknown or malformed command keeps the pan.
std::optional<double> scroll_pan(const std::vector<std::string>& args, double size, double zoom, double pan);

}  // namespace maps
