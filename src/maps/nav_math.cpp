/*
 * Turns zoom factors, pans and scrollbar words into new view numbers, keeping no state between
 * calls. The scrollbar functions share one pan limit and one thumb length, so a thumb placed from
 * a pan within the limit leads back to that pan. Numbers that do not parse leave the pan alone.
 */
#include "maps/nav_math.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace maps {

namespace {

std::optional<double> parse_real(const std::string& s) {
    double v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    // from_chars accepts "inf" and "nan", which must not reach the pan; the end check refuses
    // trailing text such as "0.5x".
    if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> parse_whole(const std::string& s) {
    long long v = 0;
    const char* b = s.data();
    const char* end = s.data() + s.size();
    if (b != end && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, end, v);
    if (ec != std::errc() || p != end || b == end) return std::nullopt;
    return v;
}

}  // namespace

std::optional<ViewState> zoom_about(const ViewState& v, double factor, double x, double y, double w, double h) {
    const double old = v.zoom;
    const double now = std::min(MAX_ZOOM, std::max(MIN_ZOOM, old * factor));
    if (std::fabs(now - old) < MIN_ZOOM_CHANGE) return std::nullopt;
    // Offset from the centre at zoom 1: with w 800, x 600, zoom 1 and pan 0 it is 200, so zoom 2
    // gives pan -200.
    const double base_x = (x - w / 2 - v.pan_x) / old;
    const double base_y = (y - h / 2 - v.pan_y) / old;
    return ViewState{now, x - w / 2 - base_x * now, y - h / 2 - base_y * now};
}

double pan_limit(double size, double zoom) { return std::max(0.0, size * (zoom - 1) / 2); }

double thumb_size(double zoom) { return std::max(MIN_THUMB, std::min(1.0, 1 / zoom)); }

std::pair<double, double> scroll_thumb(double limit, double zoom, double pan) {
    if (limit <= 0) return {0.0, 1.0};
    const double thumb = thumb_size(zoom);
    // Pan +limit is the trough's start and -limit its end; a drag can pass either, hence the
    // clamp.
    const double position = std::clamp((limit - pan) / (2 * limit), 0.0, 1.0);
    const double first = position * (1 - thumb);
    return {first, std::min(1.0, first + thumb)};
}

std::optional<double> scroll_pan(const std::vector<std::string>& args, double size, double zoom, double pan) {
    const double limit = pan_limit(size, zoom);
    if (limit <= 0) return std::nullopt;
    if (args.empty()) return pan;
    if (args[0] == "moveto" && args.size() >= 2) {
        const auto f = parse_real(args[1]);
        if (!f) return pan;
        const double fraction = std::clamp(*f, 0.0, 1.0);
        // The thumb's start runs only to 1 - thumb: at zoom 2, "moveto 0.25" gives 0.25 / 0.5, the
        // middle, so pan 0.
        const double position = fraction / std::max(MIN_THUMB_DIVISOR, 1 - thumb_size(zoom));
        return limit * (1 - 2 * std::clamp(position, 0.0, 1.0));
    }
    if (args[0] == "scroll" && args.size() >= 2) {
        const auto n = parse_whole(args[1]);
        if (!n) return pan;
        const bool pages = args.size() >= 3 && args[2] == "pages";
        const double step = pages ? SCROLL_PAGE * size : SCROLL_UNIT;
        return std::clamp(pan - static_cast<double>(*n) * step, -limit, limit);
    }
    return pan;
}

}  // namespace maps
