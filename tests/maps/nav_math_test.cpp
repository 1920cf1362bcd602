/*
 * Checks the arithmetic behind zooming, panning and the scrollbars of the map against worked
 * figures. Zooming yields a new view state, whose zoom and canvas size set how far the map may be
 * panned; that limit in turn fixes the scrollbar thumb and the result of scrollbar commands. An
 * empty optional means that there is nothing to change, either because the zoom cannot move or
 * because the map has no room to pan.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maps/nav_math.h"
#include "maps/projection.h"

using maps::ViewState;

TEST(ZoomAbout, KeepsThePointUnderThePointer) {
    const ViewState start{1.0, 0.0, 0.0};
    // The pointer is at (-300, -200) from the canvas centre. Scaling by 1.25 would move that point
    // to (-375, -250), so the pan has to give back 75 and 50.
    const auto z = maps::zoom_about(start, 1.25, 200, 100, 1000, 600);
    ASSERT_TRUE(z);
    EXPECT_DOUBLE_EQ(z->zoom, 1.25);
    EXPECT_DOUBLE_EQ(z->pan_x, 75);
    EXPECT_DOUBLE_EQ(z->pan_y, 50);

    // The map point that was drawn at a canvas point is drawn there again, whatever the view.
    const ViewState views[] = {{1.0, 0, 0}, {2.5, -140, 33}, {0.7, 12, -9}, {11.0, 900, -400}};
    // Some pairs run into a zoom limit, such as 11.0 times 3.0, which stops at 12.0. The pan must
    // then follow the factor really applied, or the point would drift.
    const double factors[] = {1.25, 0.8, 1.15, 0.8695652173913044, 3.0};
    for (const auto& v : views) {
        for (double f : factors) {
            const double x = 321, y = 77;
            const auto after = maps::zoom_about(v, f, x, y, 1000, 600);
            if (!after) continue;
            maps::View a{1000, 600, 18, v.zoom, v.pan_x, v.pan_y};
            maps::View b{1000, 600, 18, after->zoom, after->pan_x, after->pan_y};
            // Invert the view transform at (x, y) for the old view, then project with the new one.
            const double x0 = (x - 500 - v.pan_x) / v.zoom + 500, y0 = (y - 300 - v.pan_y) / v.zoom + 300;
            // Confirms that the inverse written out above agrees with view_transform; without this
            // the two checks below could fail for the wrong reason.
            EXPECT_NEAR(maps::view_transform(a, x0, y0).x, x, 1e-9);
            const maps::Point p = maps::view_transform(b, x0, y0);
            EXPECT_NEAR(p.x, x, 1e-9);
            EXPECT_NEAR(p.y, y, 1e-9);
        }
    }
}

// Zoom stays within 0.65 to 12.0. A step from a limit outwards gives no result, and neither does a
// factor so close to 1 that the view would hardly change.
TEST(ZoomAbout, Clamps) {
    EXPECT_FALSE(maps::zoom_about({12.0, 0, 0}, 1.25, 500, 300, 1000, 600));
    EXPECT_FALSE(maps::zoom_about({0.65, 0, 0}, 0.8, 500, 300, 1000, 600));
    EXPECT_FALSE(maps::zoom_about({1.0, 0, 0}, 1.00005, 500, 300, 1000, 600));
    ViewState v{1.0, 0, 0};
    std::vector<double> seen;
    // From 1.0 the button gives 0.8, then 0.64 is raised to 0.65, and the next press gives
    // nothing, which ends the loop. The size assertion stops it if the lower limit never takes
    // hold.
    while (auto next = maps::zoom_about(v, maps::ZOOM_BUTTON_OUT, 500, 300, 1000, 600)) {
        v = *next;
        seen.push_back(v.zoom);
        ASSERT_LT(seen.size(), 5u);
    }
    EXPECT_EQ(seen, (std::vector<double>{0.8, 0.65}));
    const auto top = maps::zoom_about({10.0, 0, 0}, 1.25, 500, 300, 1000, 600);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->zoom, 12.0);
    EXPECT_EQ(maps::wheel_factor(120), 1.15);
    // Zero counts as zooming out, like a negative delta. The factor is 1/1.15, so one notch each
    // way restores the zoom.
    EXPECT_EQ(maps::wheel_factor(0), 0.8695652173913044);
    EXPECT_EQ(maps::wheel_factor(-1), 0.8695652173913044);
}

// The limit is half of what the zoomed map exceeds the canvas by: 1000 * (1.25 - 1) / 2 = 125. At
// zoom 1 or below it is 0, not negative.
TEST(PanLimitAndThumb, Figures) {
    EXPECT_EQ(maps::pan_limit(1000, 2.0), 500);
    EXPECT_EQ(maps::pan_limit(1000, 1.0), 0);
    EXPECT_EQ(maps::pan_limit(1000, 0.65), 0);
    EXPECT_EQ(maps::pan_limit(1000, 1.25), 125);
    struct Case {
        double limit, zoom, pan, first, last;
    };
    // The thumb is 1/zoom long and moves against the pan. For limit 125, zoom 1.25 and pan 75 it
    // starts at (125 - 75) / 250 * 0.2 = 0.04 and ends 0.8 later at 0.84. A pan beyond the limit
    // is clamped first, and a zero limit fills the whole bar.
    const Case cases[] = {
        {500, 2.0, 0, 0.25, 0.75},   {500, 2.0, 500, 0.0, 0.5},     {500, 2.0, -800, 0.5, 1.0},
        {500, 2.0, 900, 0.0, 0.5},   {125, 1.25, 75, 0.04, 0.84},   {0, 1.0, 300, 0.0, 1.0},
        {0, 0.8, 0, 0.0, 1.0},       {5500, 12.0, 0, 0.4583333333333333, 0.5416666666666666},
    };
    for (const auto& c : cases) {
        const auto [first, last] = maps::scroll_thumb(c.limit, c.zoom, c.pan);
        EXPECT_NEAR(first, c.first, 1e-12) << c.limit << " " << c.zoom << " " << c.pan;
        EXPECT_NEAR(last, c.last, 1e-12) << c.limit << " " << c.zoom << " " << c.pan;
    }
    // 1/20 would be 0.05; the thumb is not allowed to shrink below 0.06.
    EXPECT_EQ(maps::thumb_size(20.0), 0.06);
}

TEST(ScrollPan, Commands) {
    using Args = std::vector<std::string>;
    struct Case {
        Args args;
        double pan, want;
    };
    // At zoom 2 the map is 2000 wide with limit 500, so moveto 0.125 gives 500 - 250 = 250. A unit
    // is 35 pixels and a page 0.8 of the canvas, both clamped to the limit; any word but "pages",
    // or none, acts as units here. Malformed commands return the current pan unchanged.
    const Case cases[] = {
        {{"moveto", "0.25"}, 123, 0},      {{"moveto", "0.0"}, 0, 500},        {{"moveto", "0.5"}, 0, -500},
        {{"moveto", "0.9"}, 0, -500},      {{"moveto", "-3"}, 0, 500},         {{"moveto", "0.125"}, 0, 250},
        {{"scroll", "1", "units"}, 0, -35}, {{"scroll", "-1", "pages"}, 0, 500}, {{"scroll", "2", "pages"}, 0, -500},
        {{"scroll", "-2", "units"}, 480, 500}, {{"scroll", "1", "lines"}, 0, -35}, {{"scroll", "3"}, 0, -105},
        {{"jump"}, 42, 42},                {{}, 42, 42},                       {{"moveto", "abc"}, 42, 42},
        {{"scroll", "1.5", "units"}, 42, 42}, {{"moveto"}, 42, 42},
    };
    for (const auto& c : cases) {
        const auto got = maps::scroll_pan(c.args, 1000, 2.0, c.pan);
        ASSERT_TRUE(got) << testing::PrintToString(c.args);
        EXPECT_NEAR(*got, c.want, 1e-9) << testing::PrintToString(c.args);
    }
    // With nothing to pan the result is empty, unlike a malformed command, which still returns a
    // pan.
    EXPECT_FALSE(maps::scroll_pan({"scroll", "1", "units"}, 1000, 1.0, 0));
    EXPECT_FALSE(maps::scroll_pan({"moveto", "0.3"}, 1000, 0.7, 0));
    // Vertical page step follows the canvas height.
    EXPECT_NEAR(*maps::scroll_pan({"scroll", "1", "pages"}, 600, 3.0, 0), -480, 1e-9);
}
