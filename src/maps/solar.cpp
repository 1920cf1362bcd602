/*
 * Turns an instant into the point on Earth where the Sun stands overhead, and such a point into
 * the dark cells of a map grid. solar_detail works from the UTC calendar fields through the
 * fractional year to declination and longitude, which night_cells takes in radians and degrees
 * respectively. No state is kept between calls.
 */
#include "maps/solar.h"

#include <cmath>
#include <ctime>
#include <numbers>

namespace maps {

namespace {

// Whole seconds since the epoch, rounded towards the past (fractions of a second are ignored).
std::time_t whole_seconds(std::chrono::system_clock::time_point when) {
    return static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count());
}

// The UTC calendar fields of the whole second, by the C++ calendar rather than gmtime: the
// C runtime of Windows refuses instants before 1970.
std::tm utc_fields(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const sys_seconds secs{seconds(whole_seconds(when))};
    const sys_days day = floor<days>(secs);
    const year_month_day ymd{day};
    // Both floors go towards the past, so this remainder is never negative: one second before the
    // epoch gives 1969-12-31 and 23:59:59.
    const hh_mm_ss hms{secs - day};
    std::tm tm{};
    tm.tm_year = static_cast<int>(ymd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    tm.tm_hour = static_cast<int>(hms.hours().count());
    tm.tm_min = static_cast<int>(hms.minutes().count());
    tm.tm_sec = static_cast<int>(hms.seconds().count());
    tm.tm_yday = static_cast<int>((day - sys_days{ymd.year() / January / 1}).count());
    tm.tm_wday = static_cast<int>(weekday{day}.c_encoding());
    return tm;
}

}  // namespace

SolarDetail solar_detail(std::chrono::system_clock::time_point when) {
    const std::tm tm = utc_fields(when);
    SolarDetail d;
    d.day_of_year = tm.tm_yday + 1;
    d.hour = tm.tm_hour + tm.tm_min / 60.0 + tm.tm_sec / 3600.0;
    // Zero falls at noon UTC on 1 January; midnight that day gives a small negative angle, which
    // sine and cosine take as it is.
    const double g = 2 * std::numbers::pi / 365 * (d.day_of_year - 1 + (d.hour - 12) / 24);
    d.gamma = g;
    d.declination = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
                    0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    d.equation_of_time = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                   0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
    // The Earth turns 15 degrees an hour, one degree in 4 minutes, hence the division by 4. At
    // 18:00 with an equation of time of -4 minutes this gives 180 - 270 + 1 = -89.
    double lon = 180 - 15 * d.hour - d.equation_of_time / 4;
    while (lon > 180) lon -= 360;
    while (lon < -180) lon += 360;
    d.subsolar_lon = lon;
    return d;
}

std::vector<NightCell> night_cells(double declination, double subsolar_lon) {
    constexpr double deg = std::numbers::pi / 180;
    const double sin_d = std::sin(declination), cos_d = std::cos(declination);
    std::vector<NightCell> out;
    // The grid has 90 x 45 = 4050 cells and about half are dark, so this usually spares a
    // reallocation.
    out.reserve(2100);
    for (int lon = -180; lon <= 176; lon += 4) {
        const double cos_h = std::cos((lon + 2 - subsolar_lon) * deg);
        for (int lat = -90; lat <= 86; lat += 4) {
            const double phi = (lat + 2) * deg;
            // Sine of the Sun's altitude at the cell centre; its sign alone decides, so no arcsine
            // is needed.
            const double sin_alt = std::sin(phi) * sin_d + std::cos(phi) * cos_d * cos_h;
            if (sin_alt < 0) out.push_back({lon, lat});
        }
    }
    return out;
}

std::string terminator_text(std::chrono::system_clock::time_point when) {
    const std::tm tm = utc_fields(when);
    char buf[8];
    // No terminator is written, so the string below is built with the explicit length 5.
    buf[0] = static_cast<char>('0' + tm.tm_hour / 10);
    buf[1] = static_cast<char>('0' + tm.tm_hour % 10);
    buf[2] = ':';
    buf[3] = static_cast<char>('0' + tm.tm_min / 10);
    buf[4] = static_cast<char>('0' + tm.tm_min % 10);
    return "Solar terminator: " + std::string(buf, 5) + " UTC";
}

}  // namespace maps

std::pair<double, double> solar_position(std::chrono::system_clock::time_point when) {
    const maps::SolarDetail d = maps::solar_detail(when);
    return {d.declination, d.subsolar_lon};
}
