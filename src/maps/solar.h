// Approximate position of the Sun (fractional-year Fourier series for declination and the
// equation of time) and the night cells of the day/night overlay. Pure functions, any thread.
// Kept apart from the drawing so the astronomy is tested without a window.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace maps {

// Every intermediate of one solar position, for the overlay and for checking the model.
struct SolarDetail {
    int day_of_year = 1;          // 1 for 1 January (UTC)
    double hour = 0;              // UTC hours, minutes and whole seconds as hours
    double gamma = 0;             // fractional year, radians
    double declination = 0;       // radians
    double equation_of_time = 0;  // minutes
    double subsolar_lon = 0;      // degrees east, -180 to 180
};

SolarDetail solar_detail(std::chrono::system_clock::time_point when);

// One cell of the 4-degree night grid, named by its west and south edges in degrees.
struct NightCell {
    int lon = 0, lat = 0;
};

// The cells whose centre has the Sun strictly below the horizon, columns west to east, each
// column south to north (the drawing order of the overlay).
std::vector<NightCell> night_cells(double declination, double subsolar_lon);

// A cell's number in the 90 x 45 grid: column * 45 + row, both counted from the west and south.
inline int night_cell_index(const NightCell& c) { return (c.lon + 180) / 4 * 45 + (c.lat + 90) / 4; }

// "Solar terminator: HH:MM UTC" for the instant.
std::string terminator_text(std::chrono::system_clock::time_point when);

// Radius of the sun marker at a zoom factor.
inline double sun_marker_radius(double zoom) {
    double r = 4 * zoom;
    return r < 4 ? 4 : (r > 9 ? 9 : r);
}

}  // namespace maps

// (declination in radians, subsolar longitude in degrees) at the instant, taken in UTC.
std::pair<double, double> solar_position(std::chrono::system_clock::time_point when);
