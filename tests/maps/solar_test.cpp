/*
 * Checks the sun's position at given instants and what the map draws from it: the night cells, the
 * sun marker and the time text. An instant gives a declination in radians and a subsolar longitude
 * in degrees, and these two decide which 4-degree cells are dark. Cells are identified by their
 * south and west edges, and the projection turns degrees into canvas pixels. Expected values are
 * fixed numbers or follow from symmetry, so no second solar calculation is needed here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>

#include "maps/projection.h"
#include "maps/solar.h"

namespace {

// timegm reads the fields as UTC, so the results do not depend on the time zone of the machine.
// struct tm counts years from 1900 and months from 0, hence the two subtractions.
std::chrono::system_clock::time_point utc(int y, int mo, int d, int h, int mi, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

constexpr double kDeg = 180 / std::numbers::pi;

// Night flags of one row of cells (south edge `lat`), west to east.
std::vector<bool> row(const std::vector<maps::NightCell>& night, int lat) {
    // West edges run from -180 to 176, which the division by 4 maps to indexes 0 to 89.
    std::vector<bool> out(90, false);
    for (const auto& c : night)
        if (c.lat == lat) out[(c.lon + 180) / 4] = true;
    return out;
}

}  // namespace

TEST(SolarPosition, KnownInstants) {
    struct Case {
        std::chrono::system_clock::time_point when;
        int day;
        double decl, eot, lon;
    };
    // The longitude follows from the clock and the equation of time at four minutes per degree: at
    // noon, 7.8581 / 4 = 1.9645. At midnight 180 + 1.2186 / 4 = 180.3047 wraps round to -179.6953.
    // A NaN declination marks a value that is not checked.
    const Case cases[] = {
        {utc(2024, 3, 20, 12, 0), 80, -0.001151, -7.8581, 1.9645},
        {utc(2025, 6, 21, 0, 0), 172, 0.409239, -1.2186, -179.6953},
        {utc(2025, 12, 21, 18, 30), 355, -0.408797, 2.0446, -98.0111},
        {utc(2025, 2, 11, 0, 0), 42, std::nan(""), -14.1790, -176.4553},
    };
    for (const auto& c : cases) {
        const maps::SolarDetail d = maps::solar_detail(c.when);
        EXPECT_EQ(d.day_of_year, c.day);
        if (!std::isnan(c.decl)) {
            EXPECT_NEAR(d.declination, c.decl, 5e-7);
        }
        EXPECT_NEAR(d.equation_of_time, c.eot, 5e-5);
        EXPECT_NEAR(d.subsolar_lon, c.lon, 5e-5);
        const auto [decl, lon] = solar_position(c.when);
        // Exact equality is meant: both functions must give the same numbers, not merely close
        // ones.
        EXPECT_EQ(decl, d.declination);
        EXPECT_EQ(lon, d.subsolar_lon);
    }
    const maps::SolarDetail equinox = maps::solar_detail(utc(2024, 3, 20, 12, 0));
    // The year angle is 2 * pi / 365 * (80 - 1) at noon, and 365 is used even though 2024 is a
    // leap year; 366 would give about 1.3562.
    EXPECT_NEAR(equinox.gamma, 1.359922, 5e-7);
    EXPECT_NEAR(equinox.declination * kDeg, -0.0659, 5e-5);
    EXPECT_NEAR(maps::solar_detail(utc(2025, 6, 21, 0, 0)).declination * kDeg, 23.4477, 5e-5);
}

TEST(SolarPosition, SecondsCountAndFractionsDoNot) {
    const auto t = utc(2025, 7, 4, 6, 30, 45);
    EXPECT_DOUBLE_EQ(maps::solar_detail(t).hour, 6 + 30 / 60.0 + 45 / 3600.0);
    EXPECT_EQ(maps::solar_detail(t + std::chrono::milliseconds(999)).hour, maps::solar_detail(t).hour);
    // Before the epoch the whole second is the earlier one.
    const auto before = std::chrono::system_clock::from_time_t(-1) + std::chrono::milliseconds(500);
    // Half a second before the epoch lies in 23:59:59 of the previous day. Rounding towards zero
    // would yield 00:00:00 instead.
    EXPECT_DOUBLE_EQ(maps::solar_detail(before).hour, 23 + 59 / 60.0 + 59 / 3600.0);
}

// The grid has 90 by 45 = 4050 cells, and each cell centre has another centre exactly opposite it.
// One of the two is dark when the other is lit, so 2025 are dark as long as no centre lies right
// on the terminator.
TEST(NightCells, HalfTheGlobeAtEveryInstant) {
    for (auto t : {utc(2024, 3, 20, 12, 0), utc(2025, 6, 21, 0, 0), utc(2025, 12, 21, 18, 30),
                   utc(2025, 2, 11, 0, 0), utc(2026, 3, 14, 15, 9, 26), utc(2023, 9, 1, 3, 17, 5)}) {
        const auto [decl, lon] = solar_position(t);
        EXPECT_EQ(maps::night_cells(decl, lon).size(), 2025u);
    }
}

TEST(NightCells, RowsAtSolsticesAndEquinox) {
    {
        const auto [decl, lon] = solar_position(utc(2024, 3, 20, 12, 0));
        const auto equator = row(maps::night_cells(decl, lon), -2);
        for (int i = 0; i < 90; ++i) {
            const int west = -180 + 4 * i;
            // With the sun at 1.96 degrees, daylight on the equator reaches from -88.04 to 91.96.
            // A cell is judged by its centre, 2 degrees east of its west edge, so the lit ones run
            // from west edge -88 (centre -86) to 88 (centre 90).
            EXPECT_EQ(equator[i], !(west >= -88 && west <= 88)) << "west edge " << west;
        }
    }
    {
        const auto [decl, lon] = solar_position(utc(2025, 6, 21, 0, 0));
        const auto night = maps::night_cells(decl, lon);
        // In June the northernmost row has daylight all round and the southernmost has none; the
        // December case below is the reverse.
        EXPECT_EQ(row(night, 86), std::vector<bool>(90, false));
        EXPECT_EQ(row(night, -90), std::vector<bool>(90, true));
    }
    {
        const auto [decl, lon] = solar_position(utc(2025, 12, 21, 18, 30));
        const auto night = maps::night_cells(decl, lon);
        EXPECT_EQ(row(night, 86), std::vector<bool>(90, true));
        EXPECT_EQ(row(night, -90), std::vector<bool>(90, false));
    }
}

TEST(NightCells, DrawingOrderIsColumnsThenRows) {
    const auto [decl, lon] = solar_position(utc(2025, 6, 21, 0, 0));
    const auto night = maps::night_cells(decl, lon);
    for (size_t i = 1; i < night.size(); ++i) {
        const auto& a = night[i - 1];
        const auto& b = night[i];
        // The comparison is strict, so a cell listed twice fails as well as one out of order.
        EXPECT_TRUE(a.lon < b.lon || (a.lon == b.lon && a.lat < b.lat));
    }
}

TEST(NightCells, CanvasPlacesOnWorldProjection) {
    maps::Projection p;
    p.scope = maps::Scope::World;
    p.view.w = 1000;
    p.view.h = 600;
    // These are the opposite corners of the south-west cell. Inside a margin of 18 the map is 964
    // by 564 pixels, so 4 degrees span 10.71 across and 12.53 down.
    const maps::Point nw = p(-180, -90 + 4), se = p(-180 + 4, -90);
    EXPECT_NEAR(nw.x, 18, 0.005);
    EXPECT_NEAR(nw.y, 569.47, 0.005);
    EXPECT_NEAR(se.x, 28.71, 0.005);
    EXPECT_NEAR(se.y, 582, 0.005);
    const auto [decl, lon] = solar_position(utc(2024, 3, 20, 12, 0));
    // The projection takes degrees, so the declination has to be converted from radians first.
    const maps::Point sun = p(lon, decl * kDeg);
    EXPECT_NEAR(sun.x, 505.26, 0.005);
    EXPECT_NEAR(sun.y, 300.21, 0.005);
}

// The radius is 4 times the zoom, held between 4 and 9: zoom 0.65 would give 2.6 and is raised to
// 4, while 2.25 just reaches 9. The text drops the seconds and does not round them.
TEST(SunMarker, RadiusAndTimeText) {
    EXPECT_EQ(maps::sun_marker_radius(0.65), 4);
    EXPECT_EQ(maps::sun_marker_radius(1.0), 4);
    EXPECT_EQ(maps::sun_marker_radius(2.0), 8);
    EXPECT_EQ(maps::sun_marker_radius(2.25), 9);
    EXPECT_EQ(maps::sun_marker_radius(12.0), 9);
    EXPECT_EQ(maps::terminator_text(utc(2025, 1, 2, 9, 5, 59)), "Solar terminator: 09:05 UTC");
    EXPECT_EQ(maps::terminator_text(utc(2025, 1, 2, 23, 0)), "Solar terminator: 23:00 UTC");
}
