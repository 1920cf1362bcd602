/*
 * Checks the propagation panel as it appears on the real map canvas: its place, its text, its
 * layer among the map items and its response to new records, failures, zoom, pan and the show
 * switch. The fixture loads three tiny boundary sets and draws the map, after which tests read
 * positions and texts back from the Tk canvas. Records are mostly handed straight to
 * app->propagation(), and only the button test goes through a real fetch. The boundaries must be
 * loaded and the map tab laid out before anything is measured.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "maps/geodata.h"
#include "propagation/feed.h"
#include "support/app_fixture.h"
#include "support/https_server.h"

namespace {

// One rectangle covering most of the county window, and one country covering most of the world.
const char* COUNTIES = R"({"type":"FeatureCollection","features":[{"type":"Feature","id":"01001",
  "properties":{"NAME":"Wide"},"geometry":{"type":"Polygon",
  "coordinates":[[[-125,24],[-67,24],[-67,49.5],[-125,49.5],[-125,24]]]}}]})";
// Lies wholly inside the county rectangle and has the id 01, so a selected key tells a state from
// the county 01001.
const char* STATES = R"({"type":"FeatureCollection","features":[{"type":"Feature","id":"01",
  "properties":{"name":"S"},"geometry":{"type":"Polygon",
  "coordinates":[[[-120,30],[-80,30],[-80,45],[-120,45],[-120,30]]]}}]})";
// The top and bottom edges have an extra point at longitude 0, so each edge spans 175 degrees. One
// edge from -175 to 175 would span 350 and could be taken for a crossing of the date line.
const char* WORLD = R"({"type":"FeatureCollection","features":[{"type":"Feature",
  "properties":{"name":"Testland"},"geometry":{"type":"Polygon",
  "coordinates":[[[-175,-85],[0,-85],[175,-85],[175,85],[0,85],[-175,85],[-175,-85]]]}}]})";

class PropagationMapTest : public AppTest {
protected:
    // The order matters: the tab is selected first so that Tk lays out the canvas, and update()
    // lets that happen before draw_map. Tk reports a width of 1 for a window it has not laid out
    // yet, and every expected position here is counted from the canvas width.
    void start_with_maps() {
        start();
        ip().call({app->pages().tabs, "select", app->pages().map_tab});
        app->boundaries()._set_state_geojson(maps::parse_boundaries(STATES, maps::SetKind::States));
        app->boundaries()._set_geojson(maps::parse_boundaries(COUNTIES, maps::SetKind::Counties));
        app->boundaries()._set_world_geojson(maps::parse_boundaries(WORLD, maps::SetKind::Countries));
        ip().update();
        app->map().draw_map();
    }
    double canvas_width() { return static_cast<double>(ip().call({"winfo", "width", app->map().canvas()}).as_int()); }
    std::vector<double> coords(const std::string& id) {
        std::vector<double> out;
        for (const tk::Obj& o : ip().call({app->map().canvas(), "coords", id}).elements()) out.push_back(o.as_double());
        return out;
    }
    // Position of an item in the stacking order (0 is the lowest).
    size_t stack_index(const std::string& id) {
        // Relies on Tk listing items from the lowest to the highest. An id that is not on the
        // canvas gives the size of the list, one past the last valid index.
        std::vector<std::string> all = map_items("all");
        return static_cast<size_t>(std::find(all.begin(), all.end(), id) - all.begin());
    }
    // Compares the lowest panel item with the highest area, so one area drawn too late is enough
    // to fail. The assertions leave only this helper, and the calling test goes on.
    void check_layer_order(const std::string& area_tag) {
        std::vector<std::string> areas = map_items(area_tag), panel = map_items("propagation-panel");
        ASSERT_FALSE(areas.empty());
        ASSERT_FALSE(panel.empty());
        std::vector<std::string> all = map_items("all");
        size_t last_area = 0;
        for (const std::string& a : areas) last_area = std::max(last_area, stack_index(a));
        // The panel's items come in stacking order, so the first is its lowest and the last its
        // highest.
        size_t first_panel = stack_index(panel.front()), last_panel = stack_index(panel.back());
        EXPECT_GT(first_panel, last_area) << "the panel lies above the areas";
        // The header box and its two lines come after the panel.
        EXPECT_GE(all.size() - 1 - last_panel, 3u) << "the header lies above the panel";
    }
    PropagationRecord sample_record() {
        return propagation::parse_feed(read_file(std::string(LOGBOOK_TEST_DATA_DIR) + "/solarxml.xml"));
    }
};

}  // namespace

TEST_F(PropagationMapTest, PanelOnBothMapsBeforeAndAfterARecord) {
    start_with_maps();
    double w = canvas_width();
    // The left edge of w - 300 used below holds only on a wide enough canvas; on a narrow one the
    // box starts at 10 instead.
    ASSERT_GT(w, 400);
    for (const char* scope : {"USA Counties", "Worldwide"}) {
        SCOPED_TRACE(scope);
        app->map().map_scope().set(scope);
        app->map().change_map_scope();
        // The second pass would otherwise begin with the record applied in the first.
        app->propagation().clear_latest();
        app->map().draw_map();
        EXPECT_EQ(panel_texts(), propagation::panel_lines(std::nullopt));
        std::vector<std::string> panel = map_items("propagation-panel");
        ASSERT_EQ(panel.size(), 4u);
        // The box is 20 high plus 18 for each line: three lines give 58 + 20 + 54 = 132, and the
        // six lines of a record give 58 + 20 + 108 = 186.
        EXPECT_EQ(coords(panel[0]), (std::vector<double>{w - 300, 58, w - 10, 132}));
        check_layer_order(std::string(scope) == "Worldwide" ? "country" : "county");

        // Goes in where a finished fetch would. No draw_map follows, so applying a record has to
        // redraw the panel by itself.
        app->propagation()._apply_propagation(sample_record());
        EXPECT_EQ(app->status().text(), "Propagation updated \u2022 SFI 152 \u2022 A 6 \u2022 K 3");
        std::vector<std::string> lines = panel_texts();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[1], "SFI 152   Sunspots 140");
        EXPECT_EQ(coords(map_items("propagation-panel")[0]), (std::vector<double>{w - 300, 58, w - 10, 186}));
        check_layer_order(std::string(scope) == "Worldwide" ? "country" : "county");

        // A failure redraws and keeps the earlier figures.
        app->propagation()._propagation_failed("HTTP 503 Service Unavailable from 127.0.0.1");
        EXPECT_EQ(app->status().text(),
                  "Live propagation unavailable; offline map remains active. HTTP 503 Service Unavailable from 127.0.0.1");
        EXPECT_EQ(panel_texts(), lines);

        // The panel ignores zoom and pan.
        app->map().set_zoom(3.0);
        app->map().set_pan(120, app->map().pan_y());
        app->map().set_pan(app->map().pan_x(), -40);
        app->map().draw_map();
        // The same box as before zoom 3 and the shift by 120 and -40, as the panel is placed from
        // the canvas width alone.
        EXPECT_EQ(coords(map_items("propagation-panel")[0]), (std::vector<double>{w - 300, 58, w - 10, 186}));
        // Back to the plain view, so that the second scope starts as the first did.
        app->map().set_zoom(1.0);
        app->map().set_pan(0, 0);

        app->map().show_propagation().set_bool(false);
        app->map().draw_map();
        EXPECT_TRUE(map_items("propagation-panel").empty());
        app->map().show_propagation().set_bool(true);
        app->map().draw_map();
        // Hiding the panel does not drop the record: the same lines return with no new fetch.
        EXPECT_EQ(panel_texts(), lines);
    }
}

TEST_F(PropagationMapTest, ClickOnThePanelSelectsTheAreaBeneath) {
    start_with_maps();
    double w = canvas_width();
    // The point is inside the panel's box, which spans w - 300 to w - 10 and 58 to 132, and also
    // over the wide county. The click has to pass through to the county.
    app->map().map_click(w - 150, 100);
    EXPECT_EQ(app->map().selected_area_key(), "01001");
}

TEST_F(PropagationMapTest, RefreshButtonStartsAFetch) {
    ensure_curl_global_init();
    TestHttpsServer server;
    server.reply("/solarxml.php", 200, "<solar><solarflux>99</solarflux></solar>", "text/xml");
    // Set before start_with_maps, since the program takes the feed address from its environment.
    EnvGuard url_env("HALVORAN_PROPAGATION_URL", server.url("/solarxml.php"));
    CaBundleEnv ca;
    start_with_maps();
    ip().call({app->pages().map_tab + ".scope.refresh", "invoke"});
    // Read before any pumping, so the button's command must set this text at once.
    EXPECT_EQ(app->status().text(), "Updating live propagation conditions\u2026");
    ASSERT_TRUE(pump_until([&] { return app->propagation().latest().has_value(); }, 10000));
    EXPECT_EQ(server.count("/solarxml.php"), 1);
    std::vector<std::string> lines = panel_texts();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "SFI 99   Sunspots \u2014");
    // The feed names no band conditions, and both groups then read Poor and not a dash as a
    // missing figure does.
    EXPECT_EQ(lines[3], "Day 20\u201310m: Poor   High bands: Poor");
}
