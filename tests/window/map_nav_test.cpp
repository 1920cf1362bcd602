// Map navigation in the real window: zoom about the pointer, clamps, drag, scrollbars, and that a
// pan by moving items leaves exactly the picture a full redraw draws.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "maps/geodata.h"
#include "maps/projection.h"
#include "window/map_nav_fixture.h"

TEST_F(MapNavTest, ZoomAboutThePointerKeepsThatPointFixed) {
    start_map();
    const auto before = topmost_area(200, 300);
    ASSERT_EQ(before, "fips:48001");
    app->map().zoom_map(1.25, std::make_pair(200.0, 300.0));
    settle();
    EXPECT_DOUBLE_EQ(app->map().zoom(), 1.25);
    EXPECT_DOUBLE_EQ(app->map().pan_x(), (200 - 500) * (1 - 1.25));
    EXPECT_DOUBLE_EQ(app->map().pan_y(), 0);
    EXPECT_EQ(topmost_area(200, 300), before);
    EXPECT_EQ(header_line(), "View: Worked areas  All  \u2022  Zoom 1.2\u00d7");

    // The reference figure on a 1000 x 600 canvas: (200, 100) at zoom 1 -> pan (75, 50).
    app->map().reset_map();
    app->map().zoom_map(1.25, std::make_pair(200.0, 100.0));
    settle();
    EXPECT_DOUBLE_EQ(app->map().pan_x(), 75);
    EXPECT_DOUBLE_EQ(app->map().pan_y(), 50);
    expect_picture_is_full_redraw();

    // Wheel: a positive delta zooms in, zero and negative zoom out.
    app->map().reset_map();
    app->map().map_wheel(120, 500, 300);
    settle();
    EXPECT_DOUBLE_EQ(app->map().zoom(), 1.15);
    app->map().map_wheel(0, 500, 300);
    settle();
    EXPECT_NEAR(app->map().zoom(), 1.0, 1e-12);
}

TEST_F(MapNavTest, ZoomClampsAndIgnoresUnloadedMap) {
    start();
    show_map_tab();
    app->map().zoom_map(1.25);
    settle();
    EXPECT_EQ(app->map().zoom(), 1.0);  // no county set yet
    load_counties();
    size_canvas(1000, 600);

    std::vector<double> seen;
    for (int i = 0; i < 4; ++i) {
        app->map().zoom_map(0.8);
        settle();
        seen.push_back(app->map().zoom());
    }
    EXPECT_EQ(seen, (std::vector<double>{0.8, 0.65, 0.65, 0.65}));

    const auto items = ip().call({app->map().canvas(), "find", "all"}).text();
    app->map().zoom_map(0.8);  // at the floor: nothing changes, nothing is redrawn
    settle();
    EXPECT_EQ(ip().call({app->map().canvas(), "find", "all"}).text(), items);

    app->map().set_zoom(12.0);
    app->map().draw_map();
    const auto at_top = ip().call({app->map().canvas(), "find", "all"}).text();
    app->map().zoom_map(1.25, std::make_pair(10.0, 10.0));
    settle();
    EXPECT_EQ(app->map().zoom(), 12.0);
    EXPECT_EQ(app->map().pan_x(), 0.0);
    EXPECT_EQ(ip().call({app->map().canvas(), "find", "all"}).text(), at_top);

    // The world scope waits for its own boundary set.
    app->map().map_scope().set("Worldwide");
    app->map().set_zoom(1.0);
    app->map().draw_map();
    app->map().zoom_map(1.25);
    settle();
    EXPECT_EQ(app->map().zoom(), 1.0);
}

TEST_F(MapNavTest, ScrollbarThumbsAndCommands) {
    start_map();
    EXPECT_EQ(thumb(app->map().map_hscroll()), std::make_pair(0.0, 1.0));
    EXPECT_EQ(thumb(app->map().map_vscroll()), std::make_pair(0.0, 1.0));
    const auto items = ip().call({app->map().canvas(), "find", "all"}).text();
    app->map().map_scroll_x({"scroll", "1", "units"});  // zoom 1: ignored, no redraw
    app->map().map_scroll_y({"moveto", "0.3"});
    settle();
    EXPECT_EQ(app->map().pan_x(), 0.0);
    EXPECT_EQ(app->map().pan_y(), 0.0);
    EXPECT_EQ(ip().call({app->map().canvas(), "find", "all"}).text(), items);

    app->map().set_zoom(2.0);
    app->map().draw_map();
    EXPECT_DOUBLE_EQ(app->map()._pan_limit(maps::Axis::X), 500);
    EXPECT_DOUBLE_EQ(app->map()._pan_limit(maps::Axis::Y), 300);
    expect_thumb(app->map().map_hscroll(), 0.25, 0.75);
    expect_thumb(app->map().map_vscroll(), 0.25, 0.75);

    struct Step {
        std::vector<std::string> args;
        double pan;
        double first, last;
    };
    const Step steps[] = {
        {{"moveto", "0.0"}, 500, 0.0, 0.5},   {{"moveto", "0.25"}, 0, 0.25, 0.75},
        {{"scroll", "1", "units"}, -35, 0.2675, 0.7675}, {{"moveto", "0.7"}, -500, 0.5, 1.0},
        {{"scroll", "1", "pages"}, -500, 0.5, 1.0},    {{"scroll", "-1", "pages"}, 300, 0.1, 0.6},
    };
    for (const auto& s : steps) {
        app->map().map_scroll_x(s.args);
        settle();
        EXPECT_NEAR(app->map().pan_x(), s.pan, 1e-9) << testing::PrintToString(s.args);
        expect_thumb(app->map().map_hscroll(), s.first, s.last);
    }
    expect_picture_is_full_redraw();

    // The scrollbar widget's own command reaches the handler.
    ip().call({app->map().map_vscroll(), "set", 0.25, 0.75});
    const std::string command = ip().str({app->map().map_vscroll(), "cget", "-command"});
    ip().call({"eval", command, "scroll", -1, "pages"});
    settle();
    EXPECT_DOUBLE_EQ(app->map().pan_y(), 300);  // 480 clamped to the limit
    expect_thumb(app->map().map_vscroll(), 0.0, 0.5);

    // Drag beyond the limit: the thumb sits at its end.
    app->map().pan_begin(0, 0);
    app->map().pan_move(-900, 0);
    settle();
    expect_thumb(app->map().map_hscroll(), 0.5, 1.0);

    // Zoom 1.25 with pan 75: limit 125, thumb 0.8, first 0.04.
    app->map().set_zoom(1.25);
    app->map().set_pan(75, app->map().pan_y());
    app->map().draw_map();
    expect_thumb(app->map().map_hscroll(), 0.04, 0.84);
}

TEST_F(MapNavTest, DragFollowsThePointerAndMovesItemsInsteadOfRedrawing) {
    start_map();
    add_contact("K1ABC", "FN31", "", "");
    add_contact("N0POTA", "EM10", "K-0001", "");
    app->map().set_zoom(1.5);
    app->map().draw_map();
    const std::string header = header_item();

    app->map().pan_begin(100, 100);
    for (int i = 1; i <= 20; ++i) app->map().pan_move(100 + 3 * i, 100 - i);  // one burst, one update
    settle();
    EXPECT_DOUBLE_EQ(app->map().pan_x(), 60);
    EXPECT_DOUBLE_EQ(app->map().pan_y(), -20);
    EXPECT_EQ(header_item(), header) << "a pure pan must not rebuild the picture";
    expect_picture_is_full_redraw();

    // Zoom steps in the county scope: borders widen, markers grow, labels appear.
    for (double f : {1.25, 1.25, 0.8, 3.0, 0.5}) {
        app->map().zoom_map(f, std::make_pair(640.0, 120.0));
        settle();
        expect_picture_is_full_redraw();
    }
    app->map().reset_map();
    app->map().zoom_map(1.4);
    settle();
    EXPECT_EQ(map_items("dx-label").size(), 2u);
    expect_picture_is_full_redraw();
    app->map().pan_begin(100, 100);
    app->map().pan_move(100, 100);
    settle();

    // pan_start stays: a later motion is still measured from the press.
    app->map().pan_move(90, 110);
    settle();
    EXPECT_DOUBLE_EQ(app->map().pan_x(), -10);
    EXPECT_DOUBLE_EQ(app->map().pan_y(), 10);
    expect_picture_is_full_redraw();

    // At zoom 1 dragging still moves the map while the scrollbars stay full.
    app->map().reset_map();
    app->map().pan_begin(0, 0);
    app->map().pan_move(40, 25);
    settle();
    EXPECT_DOUBLE_EQ(app->map().pan_x(), 40);
    expect_thumb(app->map().map_hscroll(), 0.0, 1.0);
    expect_picture_is_full_redraw();

    // Through the real bindings: Shift-drag with the left button.
    app->map().reset_map();
    ip().call({"event", "generate", app->map().canvas(), "<ButtonPress-1>", "-x", 300, "-y", 200, "-state", 1});
    ip().call({"event", "generate", app->map().canvas(), "<Motion>", "-x", 320, "-y", 230, "-state", 0x101});
    settle();
    EXPECT_DOUBLE_EQ(app->map().pan_x(), 20);
    EXPECT_DOUBLE_EQ(app->map().pan_y(), 30);
}

TEST_F(MapNavTest, PanWithoutDataOrAfterAChangeRedrawsInFull) {
    start();
    show_map_tab();
    app->map().pan_move(10, 10);  // no press yet
    settle();
    EXPECT_EQ(app->map().pan_x(), 0.0);
    load_counties();
    size_canvas(1000, 600);
    app->map().pan_begin(0, 0);
    app->map().pan_move(15, 5);
    settle();
    expect_picture_is_full_redraw();
    app->map().set_zoom(2.0);  // zoom changed behind the picture's back: the update must redraw in full
    app->map().pan_move(20, 5);
    settle();
    EXPECT_EQ(header_line(), "View: Worked areas  All  \u2022  Zoom 2.0\u00d7");
    expect_picture_is_full_redraw();
}

TEST_F(MapNavTest, ResetRestoresTheStartView) {
    start_map();
    app->map().zoom_map(3.0, std::make_pair(100.0, 100.0));
    settle();
    app->map().reset_map();  // redraws at once
    EXPECT_EQ(app->map().zoom(), 1.0);
    EXPECT_EQ(app->map().pan_x(), 0.0);
    EXPECT_EQ(app->map().pan_y(), 0.0);
    EXPECT_EQ(header_line(), "View: Worked areas  All  \u2022  Zoom 1.0\u00d7");
    expect_thumb(app->map().map_hscroll(), 0.0, 1.0);
}
