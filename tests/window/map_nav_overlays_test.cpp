// The DX plot and day/night layers in the real window: markers, labels, night cells, the sun
// marker, the terminator time, their place in the layer order and the minute timer.
#include <chrono>
#include <cmath>
#include <ctime>

#include "maps/projection.h"
#include "window/map_nav_fixture.h"

namespace {

// Checks where and how the map draws contacts, night and sun, and that quick updates end in the
// same picture as a full drawing. A test fixes the clock through instant before start_map(), moves
// it later with clock->set(), draws, and finds the items by tag. Expected positions come from a
// Projection set up like the canvas or from worked-out pixels; for pans, zooms and scope changes
// the standard is a fresh drawing. The times are built as UTC whatever the local zone, with years
// counted from 1900 and months from 0 as std::tm wants.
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

// Repeats the view of the canvas made by start_map(), so the expected points hold only at 1000 x
// 600. The 18 is the margin: the night test finds the world's south-west corner at x 18 and y 600
// - 18 = 582.
maps::Projection projection(maps::Scope scope, double zoom = 1.0, double pan_x = 0, double pan_y = 0) {
    maps::Projection p;
    p.scope = scope;
    p.view = {1000, 600, 18, zoom, pan_x, pan_y};
    return p;
}

}  // namespace

class DxPlotTest : public MapNavTest {
protected:
    // Marker centre and radius of an oval item.
    std::pair<maps::Point, double> marker(const std::string& id) {
        // The four numbers are the sides of the box around the circle: left 96.5 and right 103.5
        // give a centre x of 100 and a radius of 3.5.
        const auto c = coords(id);
        return {{(c[0] + c[2]) / 2, (c[1] + c[3]) / 2}, (c[2] - c[0]) / 2};
    }
    std::vector<std::string> label_texts() {
        std::vector<std::string> out;
        for (const auto& id : map_items("dx-label")) out.push_back(opt(id, "-text"));
        return out;
    }
};

TEST_F(DxPlotTest, MarkersLabelsAndRadiusByZoom) {
    start_map();
    add_contact("K1ABC", "FN31", "", "");
    add_contact("KH6XX", "BL11", "", "");
    add_contact("OH1ZZ", "KP20", "", "");
    add_contact("W1BAD", "SA00", "", "");
    // The grid is also in lower case with blanks around it, and must still be plotted.
    add_contact("N0P", " em10 ", "  ", "");  // a park of blanks is no park
    app->map().draw_map();

    const auto markers = map_items("dx-marker");
    ASSERT_EQ(markers.size(), 3u);  // KP20 lies outside the county window, SA00 is no locator
    // All three markers are standard ones, so N0P with its blank park is among them.
    EXPECT_EQ(map_items("standard-marker").size(), 3u);
    EXPECT_TRUE(map_items("dx-label").empty());
    const auto county = projection(maps::Scope::Counties);
    const auto [fn31, r] = marker(markers[0]);
    // A marker stands at the centre of its grid square: FN31 spans 74 to 72 degrees west and 41 to
    // 42 north, which gives -73.0 and 41.5.
    EXPECT_NEAR(fn31.x, county(-73.0, 41.5).x, 1e-9);
    EXPECT_NEAR(fn31.y, county(-73.0, 41.5).y, 1e-9);
    // The radii checked in this test all fit 2.5 + zoom: 3.5 at 1, 3.85 at 1.35, 7 at 4.5 and 3.15
    // at 0.65.
    EXPECT_NEAR(r, 3.5, 1e-9);
    EXPECT_EQ(opt(markers[0], "-fill"), "#ff2d2d");
    EXPECT_EQ(opt(markers[0], "-outline"), "#ffffff");
    EXPECT_EQ(opt(markers[0], "-width"), "1.5");
    EXPECT_EQ(tags(markers[0]), (std::vector<std::string>{"dx-marker", "standard-marker"}));
    // BL11 (21.5, -157) is drawn inside the Hawaii inset.
    const auto [bl11, r2] = marker(markers[1]);
    EXPECT_NEAR(bl11.x, county(-157.0, 21.5).x, 1e-9);
    EXPECT_NEAR(bl11.y, county(-157.0, 21.5).y, 1e-9);
    EXPECT_GT(bl11.x, 0);

    app->map().set_zoom(1.35);
    app->map().draw_map();
    // At zoom 1 there was no label; at 1.35 each plotted contact has one, in the order the
    // contacts were added.
    EXPECT_EQ(label_texts(), (std::vector<std::string>{"K1ABC", "KH6XX", "N0P"}));
    const auto label = map_items("dx-label")[0];
    EXPECT_EQ(opt(label, "-anchor"), "sw");
    EXPECT_EQ(opt(label, "-fill"), "#b00020");
    EXPECT_EQ(tags(label), (std::vector<std::string>{"dx-label", "standard-label"}));
    const auto [m, rad] = marker(map_items("dx-marker")[0]);
    EXPECT_NEAR(rad, 3.85, 1e-9);
    const auto at = coords(label);
    // The label's lower left corner sits 2 pixels right of the circle's edge and 1 above its top.
    // With radius 3.85 that is 5.85 right of the centre and 4.85 above it.
    EXPECT_NEAR(at[0], m.x + rad + 2, 1e-9);
    EXPECT_NEAR(at[1], m.y - rad - 1, 1e-9);

    app->map().set_zoom(4.5);
    app->map().draw_map();
    EXPECT_NEAR(marker(map_items("dx-marker")[0]).second, 7, 1e-9);
    app->map().set_zoom(0.65);
    app->map().draw_map();
    EXPECT_NEAR(marker(map_items("dx-marker")[0]).second, 3.15, 1e-9);

    // The world map shows KP20 too.
    load_world();
    app->map().map_scope().set("Worldwide");
    app->map().set_zoom(1.0);
    app->map().draw_map();
    EXPECT_EQ(map_items("dx-marker").size(), 4u);
    const auto world = projection(maps::Scope::World);
    // Index 2 is KP20, because markers follow the order of the contacts and W1BAD has none; N0P
    // moves to index 3.
    const auto [kp20, r3] = marker(map_items("dx-marker")[2]);
    EXPECT_NEAR(kp20.x, world(25.0, 60.5).x, 1e-9);
    EXPECT_NEAR(kp20.y, world(25.0, 60.5).y, 1e-9);

    app->map().show_dx().set_bool(false);
    app->map().draw_map();
    EXPECT_TRUE(map_items("dx-marker").empty());
    EXPECT_TRUE(map_items("dx-label").empty());
}

TEST_F(DxPlotTest, PotaLabelsAndTextShownExactly) {
    start_map();
    add_contact("W1AW", "FN31pr", " k-0001 ", "K-4562");
    add_contact("AB1CD", "FN31", "", "k-1234 ");
    // Brackets, dollar, brace and backslash all mean something to Tcl, and "[exit 1]" would end
    // the program if the text were run as a script. The label must show them unchanged, apart from
    // the park's upper case.
    add_contact("[exit 1]$x{\\", "FN32", "", "K-{0}[x]");
    app->map().draw_map();
    EXPECT_EQ(map_items("pota-marker").size(), 3u);
    // Park labels show already at zoom 1, where the labels of ordinary contacts do not. Parks are
    // trimmed and upper-cased, and an arrow joins them only when both are given.
    EXPECT_EQ(label_texts(), (std::vector<std::string>{"W1AW\nPOTA K-0001 \u2192 K-4562", "AB1CD\nPOTA K-1234",
                                                       "[exit 1]$x{\\\nPOTA K-{0}[X]"}));
    const auto pota = map_items("pota-marker")[0];
    EXPECT_EQ(opt(pota, "-fill"), "#ffc107");
    EXPECT_EQ(tags(pota), (std::vector<std::string>{"dx-marker", "pota-marker"}));
    const auto label = map_items("pota-label")[0];
    EXPECT_EQ(opt(label, "-fill"), "#8a5a00");
    EXPECT_EQ(tags(label), (std::vector<std::string>{"dx-label", "pota-label"}));
    EXPECT_EQ(ip().call({"font", "actual", opt(label, "-font"), "-weight"}).text(), "bold");

    // Each label lies right after its marker; markers sit above the state borders.
    const auto all = ip().call({app->map().canvas(), "find", "all"}).elements();
    std::vector<std::string> kinds;
    for (const auto& o : all) {
        const auto t = tags(o.text());
        // Looks at the first tag only, which is the general one: a park marker is tagged dx-marker
        // first and pota-marker second.
        if (!t.empty() && (t[0] == "dx-marker" || t[0] == "dx-label" || t[0] == "state-border")) kinds.push_back(t[0]);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"state-border", "dx-marker", "dx-label", "dx-marker", "dx-label",
                                               "dx-marker", "dx-label"}));
}

// Zooms, resets and changes of scope back and forth with the DX plot on: after each, what shows
// is the picture drawn on an empty canvas (the areas the other scope keeps hidden aside), and a
// click finds only the shown scope's areas.
TEST_F(DxPlotTest, ZoomResetAndScopeChangesShowTheFreshPicture) {
    instant = utc(2025, 6, 21, 12, 0);
    start_map();
    load_world();
    add_contact("K1ABC", "FN31", "", "");
    add_contact("W1AW", "FN42", "K-0001", "");
    add_contact("OH1ZZ", "KP20", "", "");
    app->map().draw_map();
    settle();
    // Areas of the scope not on view stay on the canvas as hidden items. A drawing on an emptied
    // canvas need not have them, so they are dropped before comparing.
    const auto shown = [&] {
        std::vector<Item> out;
        for (Item& item : picture())
            if (item.desc.find("-state=hidden") == std::string::npos) out.push_back(std::move(item));
        return out;
    };
    // Reads the canvas as the step left it, empties it, draws again and compares the two. The next
    // step therefore starts from the fresh drawing.
    const auto expect_fresh = [&](const std::string& step) {
        const auto now = shown();
        ip().call({app->map().canvas(), "delete", "all"});
        app->map().draw_map();
        settle();
        const auto fresh = shown();
        ASSERT_EQ(now.size(), fresh.size()) << step;
        for (size_t i = 0; i < now.size(); ++i) {
            bool same = now[i].desc == fresh[i].desc && now[i].xy.size() == fresh[i].xy.size();
            for (size_t k = 0; same && k < now[i].xy.size(); ++k) same = std::fabs(now[i].xy[k] - fresh[i].xy[k]) < 1e-6;
            EXPECT_TRUE(same) << step << ", item " << i << ": " << now[i].desc << "\n fresh: " << fresh[i].desc;
            if (!same) break;
        }
    };
    // Sets the variable first and then runs the command that acts on it, since the command takes
    // no scope as an argument.
    const auto change_scope = [&](const char* scope) {
        app->map().map_scope().set(scope);
        ip().call({"::lb::change_map_scope"});
        settle();
    };
    const auto button = [&](const char* command) {
        ip().call({command});
        settle();
    };
    // A point inside a county, and the county's area tag.
    const std::string county = map_items("county").at(0);
    const auto box = ip().call({app->map().canvas(), "bbox", county}).elements();
    // The middle of the bounding box lies inside the county because the test counties are squares.
    const double cx = (box.at(0).as_double() + box.at(2).as_double()) / 2;
    const double cy = (box.at(1).as_double() + box.at(3).as_double()) / 2;
    const std::string county_tag = topmost_area(cx, cy);
    ASSERT_EQ(county_tag.rfind("fips:", 0), 0u);

    // The second round enters the world scope after the county view has been zoomed, panned and
    // reset, a state the first round does not start from.
    for (int round = 0; round < 2; ++round) {
        const std::string r = " (round " + std::to_string(round) + ")";
        change_scope("Worldwide");
        EXPECT_EQ(map_items("dx-marker").size(), 3u);
        // Tk's search passes over hidden items, so a county kept for later must not answer a click
        // here.
        EXPECT_EQ(topmost_area(cx, cy).rfind("fips:", 0), std::string::npos) << r;
        expect_fresh("world scope" + r);
        button("::lb::zoom_in");
        expect_fresh("world, Zoom +" + r);
        button("::lb::zoom_in");  // 1.5625: every label shows
        EXPECT_EQ(map_items("dx-label").size(), 3u);
        expect_fresh("world, Zoom + twice" + r);
        button("::lb::reset_map");
        expect_fresh("world, Reset" + r);

        change_scope("USA Counties");
        EXPECT_EQ(topmost_area(cx, cy), county_tag) << r;
        expect_fresh("county scope" + r);
        button("::lb::zoom_in");
        expect_fresh("counties, Zoom +" + r);
        // The drag starts at (0, 0), so the move shifts the map 40 pixels right and 25 up. No
        // draw_map() follows: the pan itself must leave the right picture.
        app->map().pan_begin(0, 0);
        app->map().pan_move(40, -25);
        settle();
        expect_fresh("counties, pan" + r);
        button("::lb::zoom_out");
        expect_fresh("counties, Zoom \u2212" + r);
        button("::lb::reset_map");
        EXPECT_EQ(topmost_area(cx, cy), county_tag) << r;
        expect_fresh("counties, Reset" + r);
    }
}

TEST_F(MapNavTest, NightLayerSunMarkerAndTerminatorTime) {
    // At noon UTC on an equinox the sun stands almost over the point 0, 0, which makes the
    // expected cells and sun position easy to work out.
    instant = utc(2024, 3, 20, 12, 0);
    start_map();
    add_contact("K1ABC", "FN31", "", "");
    load_world();
    app->map().draw_map();
    EXPECT_TRUE(map_items("night-layer").empty()) << "never in the county scope";

    app->map().map_scope().set("Worldwide");
    app->map().draw_map();
    const auto night = map_items("night-layer");
    // Cells are 4 degrees on a side, so the world has 90 x 45 = 4050 of them, and at the equinox
    // half are dark.
    ASSERT_EQ(night.size(), 2025u);
    EXPECT_EQ(opt(night[0], "-fill"), "#071427");
    EXPECT_EQ(opt(night[0], "-outline"), "");
    EXPECT_EQ(opt(night[0], "-stipple"), "gray50");
    // The first night cell at the equinox noon is the south-west corner cell (-180, -90).
    const auto c = coords(night[0]);
    // Inside the margins the world is 964 x 564 pixels, so a cell is 964 / 90 = 10.71 wide and 564
    // / 45 = 12.53 high. The corner cell thus runs from x 18 to 28.71 and from y 569.47 to 582.
    EXPECT_NEAR(c[0], 18, 0.005);
    EXPECT_NEAR(c[1], 569.47, 0.005);
    EXPECT_NEAR(c[2], 28.71, 0.005);
    EXPECT_NEAR(c[3], 582, 0.005);

    const auto sun = map_items("sun-marker");
    ASSERT_EQ(sun.size(), 1u);
    const auto s = coords(sun[0]);
    // The x of 505.26 is about 2 degrees east: (505.26 - 18) / 964 * 360 - 180 = 1.96. The y of
    // 300.21 is just south of the equator, which lies at 300.
    EXPECT_NEAR((s[0] + s[2]) / 2, 505.26, 0.005);
    EXPECT_NEAR((s[1] + s[3]) / 2, 300.21, 0.005);
    EXPECT_NEAR(s[2] - s[0], 8, 1e-9);
    EXPECT_EQ(opt(sun[0], "-fill"), "#ffd43b");
    EXPECT_EQ(opt(sun[0], "-outline"), "#ff8c00");
    EXPECT_EQ(opt(sun[0], "-width"), "2.0");

    // Layer order: countries, night, sun, DX, ..., terminator time, header (the county scope's
    // areas, kept hidden for a change of scope, are not in the picture).
    const auto all = ip().call({app->map().canvas(), "find", "all"}).elements();
    std::vector<std::string> order;
    std::string time_item;
    for (const auto& o : all) {
        if (opt(o.text(), "-state") == "hidden") continue;
        const auto t = tags(o.text());
        std::string k = t.empty() ? "" : t[0];
        // The time text carries no tag, so it is recognised by its wording.
        if (k.empty() && ip().str({app->map().canvas(), "type", o.text()}) == "text" &&
            opt(o.text(), "-text").rfind("Solar terminator", 0) == 0) {
            k = "time";
            time_item = o.text();
        }
        if (k.empty() || k == "propagation-panel") continue;
        // Runs of the same kind are reduced to one entry, so the 2025 night cells count as a
        // single layer.
        if (order.empty() || order.back() != k) order.push_back(k);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"country", "night-layer", "sun-marker", "time", "dx-marker", "map-header"}));
    ASSERT_FALSE(time_item.empty());
    EXPECT_EQ(opt(time_item, "-text"), "Solar terminator: 12:00 UTC");
    EXPECT_EQ(opt(time_item, "-anchor"), "nw");
    EXPECT_EQ(coords(time_item), (std::vector<double>{10, 52}));

    // Zoomed and panned, the cells follow the projection and the time text stays put.
    app->map().set_zoom(2.0);
    // Each call changes one axis and passes the other back as it is, ending at a pan of 40 and
    // -30.
    app->map().set_pan(40, app->map().pan_y());
    app->map().set_pan(app->map().pan_x(), -30);
    app->map().draw_map();
    const auto zoomed = projection(maps::Scope::World, 2.0, 40, -30);
    const auto z = coords(map_items("night-layer")[0]);
    EXPECT_NEAR(z[0], zoomed(-180, -86).x, 1e-9);
    EXPECT_NEAR(z[3], zoomed(-176, -90).y, 1e-9);
    // The sun marker grows with the zoom, from 8 pixels across at zoom 1 to 16 at zoom 2.
    EXPECT_NEAR(coords(map_items("sun-marker")[0])[2] - coords(map_items("sun-marker")[0])[0], 16, 1e-9);

    app->map().show_day_night().set_bool(false);
    app->map().draw_map();
    EXPECT_TRUE(map_items("night-layer").empty());
    EXPECT_TRUE(map_items("sun-marker").empty());
}

TEST_F(MapNavTest, PanOfTheWorldKeepsTheShadingCurrent) {
    instant = utc(2025, 6, 21, 0, 0, 10);
    start_map();
    load_world();
    app->map().map_scope().set("Worldwide");
    app->map().set_zoom(3.0);
    app->map().draw_map();
    const std::string header = header_item();

    app->map().pan_begin(0, 0);
    app->map().pan_move(25, -12);
    settle();
    // An unchanged id shows that the pan moved the header already there instead of drawing a new
    // one.
    EXPECT_EQ(header_item(), header);
    expect_picture_is_full_redraw();

    // Zooming rescales the drawn layers and rebuilds markers, labels and header in their places.
    add_contact("K1ABC", "FN31", "", "");
    add_contact("W1AW", "FN42", "K-0001", "");
    app->map().draw_map();
    for (double f : {1.25, 0.8, 0.8, 1.15, 1.15}) {
        // Fetched anew for each factor, because the comparison at the end of the loop redraws the
        // map and so replaces the cells.
        const std::string first_cell = map_items("night-layer").at(0);
        app->map().zoom_map(f, std::make_pair(330.0, 210.0));
        settle();
        EXPECT_EQ(map_items("night-layer").at(0), first_cell) << "the shading is rescaled, not rebuilt";
        expect_picture_is_full_redraw();
    }
    app->map().reset_map();
    // After the reset, K1ABC has no label at zoom 1. Going to 1.4 must therefore add one, not just
    // rescale what is there, and both labels are counted below.
    app->map().zoom_map(1.4, std::make_pair(100.0, 500.0));  // crosses the zoom where every label shows
    settle();
    EXPECT_EQ(map_items("dx-label").size(), 2u);
    expect_picture_is_full_redraw();
    app->map().pan_begin(0, 0);

    // Within the minute, the sun marker follows the clock while the rest is moved.
    clock->set(utc(2025, 6, 21, 0, 0, 50));
    // Forty seconds have passed but the minute is the same, so the time text still holds while the
    // sun has moved slightly.
    app->map().pan_move(30, -12);
    settle();
    expect_picture_is_full_redraw();

    // A new minute: the time text changes, so the picture is redrawn.
    clock->set(utc(2025, 6, 21, 0, 1, 5));
    const std::string before = header_item();
    app->map().pan_move(35, -12);
    settle();
    // A different id proves that the header was drawn again and not merely moved.
    EXPECT_NE(header_item(), before);
    bool found = false;
    for (const auto& o : ip().call({app->map().canvas(), "find", "all"}).elements())
        if (ip().str({app->map().canvas(), "type", o.text()}) == "text" &&
            opt(o.text(), "-text") == "Solar terminator: 00:01 UTC")
            found = true;
    EXPECT_TRUE(found);
    expect_picture_is_full_redraw();
}

TEST_F(MapNavTest, MinuteTimerRedrawsOnlyTheVisibleOverlay) {
    instant = utc(2025, 12, 21, 18, 30);
    start_map();
    load_world();
    // The ids in stacking order, kept as one string. If it is equal later, no item was added,
    // removed, replaced or reordered.
    const auto county_items = ip().call({app->map().canvas(), "find", "all"}).text();
    app->map().refresh_time_layers();  // county scope: nothing drawn
    EXPECT_EQ(ip().call({app->map().canvas(), "find", "all"}).text(), county_items);

    app->map().map_scope().set("Worldwide");
    app->map().draw_map();
    clock->set(utc(2025, 12, 21, 19, 45));
    // No draw_map() follows the clock change, so only this call can bring the new time to the
    // canvas.
    app->map().refresh_time_layers();
    bool found = false;
    for (const auto& o : ip().call({app->map().canvas(), "find", "all"}).elements())
        if (ip().str({app->map().canvas(), "type", o.text()}) == "text" &&
            opt(o.text(), "-text") == "Solar terminator: 19:45 UTC")
            found = true;
    EXPECT_TRUE(found);

    app->map().show_day_night().set_bool(false);
    app->map().draw_map();
    // With the layer off, the refresh must do nothing even in the world scope. A redraw would show
    // here as new ids, even if the picture looked the same.
    const auto plain = ip().call({app->map().canvas(), "find", "all"}).text();
    app->map().refresh_time_layers();
    EXPECT_EQ(ip().call({app->map().canvas(), "find", "all"}).text(), plain);
}
