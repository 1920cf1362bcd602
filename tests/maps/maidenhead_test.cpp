/*
 * Checks the conversion of a Maidenhead locator to the centre of its cell, given as latitude then
 * longitude, and the texts that yield no position.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "maps/maidenhead.h"

// For FN31, F and 3 give longitude -180 + 5 * 20 + 3 * 2 = -74, N and 1 give latitude -90 + 13 *
// 10 + 1 = 41; half a cell more is (41.5, -73).
TEST(MaidenheadToLatlon, CellCentres) {
    struct Case {
        const char* grid;
        double lat, lon;
    };
    const Case cases[] = {
        {"FN31", 41.5, -73.0},
        {"fn31pr", 41.72916666666667, -72.70833333333333},
        {"  FN31PR \t", 41.72916666666667, -72.70833333333333},
        {"FN31PR12", 41.71875, -72.7375},
        {"JJ00", 0.5, 1.0},
        {"AA00", -89.5, -179.0},
        {"RR99", 89.5, 179.0},
        {"AA00AA", -90 + 1 / 48.0, -180 + 1 / 24.0},
        {"RR99XX99", 90 - 1 / 480.0, 180 - 1 / 240.0},
        // Partly valid: the finest valid pair wins, later characters are ignored.
        {"FN31P", 41.5, -73.0},
        {"FN31PR1", 41.72916666666667, -72.70833333333333},
        {"FN31ZZ", 41.5, -73.0},
        {"FN31ZZ12", 41.5, -73.0},
        {"FN31PRAB", 41.72916666666667, -72.70833333333333},
        {"FN31PR12XYZ", 41.71875, -72.7375},
        {"FN31 PR", 41.5, -73.0},
    };
    for (const auto& c : cases) {
        const auto got = maidenhead_to_latlon(c.grid);
        ASSERT_TRUE(got.has_value()) << c.grid;
        EXPECT_NEAR(got->first, c.lat, 1e-9) << c.grid;
        EXPECT_NEAR(got->second, c.lon, 1e-9) << c.grid;
    }
}

// Without a valid field and square there is no result: letters end at R, and non-ASCII digits are
// refused.
TEST(MaidenheadToLatlon, UnusableLocators) {
    for (const char* grid : {"SA00", "AS00", "FN3", "F131", "FN3A", "", "    ", "1N31", "FN\xC3\xA9" "31",
                             "[N31", "FN3\xD9\xA1", "FN 31"}) {
        EXPECT_EQ(maidenhead_to_latlon(grid), std::nullopt) << grid;
    }
}

TEST(MaidenheadToLatlon, ExactFigures) {
    const auto p = maidenhead_to_latlon("FN31PR");
    ASSERT_TRUE(p);
    // P is 15 and R is 17, counted from A as 0; each adds its subsquare steps plus half a step.
    EXPECT_DOUBLE_EQ(p->first, 41 + 17 * 0.041666666666666664 + 0.041666666666666664 / 2);
    EXPECT_DOUBLE_EQ(p->second, -74 + 15 * 0.08333333333333333 + 0.08333333333333333 / 2);
}
