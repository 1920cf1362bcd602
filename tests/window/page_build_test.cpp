// The notebook pages other than the Log are built the first time they are shown: none of their
// widgets exist at start, each is built once by its first showing, and what happened before
// (a boundary set, a saved contact, a propagation record, the station's callsign) shows on it.
#include <string>
#include <vector>

#include "maps/colors.h"
#include "maps/geodata.h"
#include "propagation/feed.h"
#include "station/station_window.h"
#include "support/app_fixture.h"

namespace {

const char* kCounties = R"({"type":"FeatureCollection","features":[
 {"type":"Feature","id":"09003","properties":{"NAME":"Hartford"},"geometry":{"type":"Polygon",
  "coordinates":[[[-73,41.5],[-72,41.5],[-72,42],[-73,42],[-73,41.5]]]}},
 {"type":"Feature","id":"48001","properties":{"NAME":"Anderson"},"geometry":{"type":"Polygon",
  "coordinates":[[[-100,31],[-98,31],[-98,33],[-100,33],[-100,31]]]}}]})";
const char* kStates = R"({"type":"FeatureCollection","features":[{"type":"Feature","id":"09","properties":{},
  "geometry":{"type":"Polygon","coordinates":[[[-74,41],[-71,41],[-71,42.5],[-74,42.5],[-74,41]]]}}]})";

class PageBuildTest : public AppTest {
protected:
    struct Page {
        const std::string* path;
        std::string marker;  // a widget the page's build makes
    };
    std::vector<Page> hidden_pages() {
        const Pages& p = app->pages();
        return {{&p.map_tab, p.map_tab + ".area.canvas"},
                {&p.band_tab, p.band_tab + ".tree"},
                {&p.qsl_tab, p.qsl_tab + ".page.design"},
                {&p.about_tab, p.about_tab + ".page.backups"}};
    }
    bool exists(const std::string& w) { return ip().call({"winfo", "exists", w}).as_bool(); }
    size_t children(const std::string& w) { return ip().call({"winfo", "children", w}).elements().size(); }
};

TEST_F(PageBuildTest, HiddenPagesStartEmptyAndEachIsBuiltOnceByItsFirstShowing) {
    start();
    EXPECT_TRUE(app->page_built(app->pages().log_tab));
    for (const Page& page : hidden_pages()) {
        SCOPED_TRACE(*page.path);
        EXPECT_FALSE(app->page_built(*page.path));
        EXPECT_EQ(children(*page.path), 0u);
    }
    EXPECT_TRUE(app->map().canvas().empty());
    EXPECT_TRUE(app->band_plan().band_tree().empty());
    EXPECT_TRUE(app->qsl().qsl_canvas().empty());

    const std::vector<Page> pages = hidden_pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& page = pages[i];
        SCOPED_TRACE(*page.path);
        // Built inside the `select` that shows it, before anything of it is drawn.
        ip().call({app->pages().tabs, "select", *page.path});
        EXPECT_TRUE(app->page_built(*page.path));
        EXPECT_TRUE(exists(page.marker));
        ip().update();
        for (size_t j = i + 1; j < pages.size(); ++j) EXPECT_FALSE(app->page_built(*pages[j].path)) << *pages[j].path;
        // Shown again later: the same widgets, nothing built a second time.
        const size_t built = children(*page.path);
        show_page(app->pages().log_tab);
        show_page(*page.path);
        app->ensure_built(*page.path);
        EXPECT_EQ(children(*page.path), built);
        EXPECT_TRUE(exists(page.marker));
    }
    EXPECT_FALSE(app->map().canvas().empty());
    EXPECT_EQ(tree_items(app->band_plan().band_tree()).size(), 16u);
}

TEST_F(PageBuildTest, EnsureBuiltMakesAPageWithoutShowingItAndItsShowingThenBuildsNothing) {
    start();
    app->ensure_built(app->pages().about_tab);
    EXPECT_TRUE(app->page_built(app->pages().about_tab));
    EXPECT_EQ(ip().str({app->pages().tabs, "select"}), app->pages().log_tab);
    const size_t built = children(app->pages().about_tab + ".page");
    ASSERT_GT(built, 0u);
    show_page(app->pages().about_tab);
    EXPECT_EQ(children(app->pages().about_tab + ".page"), built);
    EXPECT_EQ(ip().str({app->pages().about_tab + ".page.backups", "cget", "-text"}), "Backups\u2026");
}

// The county map's first showing draws what came before it: the boundary sets (which build the
// page, hidden), a saved contact and a propagation record; the band / mode box has what the
// county load set.
TEST_F(PageBuildTest, MapShowsOnItsFirstShowingWhatHappenedBefore) {
    start();
    app->boundaries()._set_geojson(maps::parse_boundaries(kCounties, maps::SetKind::Counties));
    app->boundaries()._set_state_geojson(maps::parse_boundaries(kStates, maps::SetKind::States));
    set_field("fips", "09003");
    set_field("state", "CT");
    set_field("callsign", "K1ABC");
    set_field("frequency", "14.074");
    ip().call({"::lb::save_qso"});
    ASSERT_EQ(app->status().text(), "Saved contact with K1ABC");
    app->propagation()._apply_propagation(
        propagation::parse_feed(read_file(std::string(LOGBOOK_TEST_DATA_DIR) + "/solarxml.xml")));
    ip().update();
    // The boundary sets built the page, hidden; what came after them shows on its first showing.
    ASSERT_TRUE(app->page_built(app->pages().map_tab));
    ASSERT_FALSE(ip().call({"winfo", "ismapped", app->map().canvas()}).as_bool());

    show_page(app->pages().map_tab);
    ASSERT_EQ(map_items("county").size(), 2u);
    EXPECT_EQ(map_items("state-border").size(), 1u);
    EXPECT_EQ(ip().str({app->map().canvas(), "itemcget", "fips:09003", "-fill"}), maps::WORKED_COLOR);
    EXPECT_EQ(ip().str({app->map().canvas(), "itemcget", "fips:48001", "-fill"}), maps::UNWORKED_COLOR);
    const std::vector<std::string> lines = panel_texts();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "SFI 152   Sunspots 140");
    // The picture has the canvas's real size, not the size of a page never laid out.
    const long long w = ip().call({"winfo", "width", app->map().canvas()}).as_int();
    ASSERT_GT(w, 400);
    EXPECT_EQ(ip().call({app->map().canvas(), "coords", map_items("propagation-panel").front()}).elements().at(2).as_double(),
              static_cast<double>(w - 10));
    EXPECT_EQ(ip().str({app->map().filter_box(), "cget", "-values"}), "All");
    EXPECT_EQ(ip().str({app->map().filter_box(), "cget", "-state"}), "disabled");
    EXPECT_EQ(app->map().filter_value().get(), "All");
    EXPECT_EQ(ip().str({app->map().map_info(), "cget", "-text"}), "Click a county to select it");
}

// The station's callsign saved before the QSL page was ever shown is the card's on its first showing.
TEST_F(PageBuildTest, StationCallsignSavedBeforeTheQslPageIsOnItsCard) {
    start();
    ip().call({".tabs.log.toolbar.station", "invoke"});
    ASSERT_TRUE(app->station_window().is_open());
    app->station_window().var("my_call").set("w1aw");
    ip().call({std::string(StationWindow::kPath) + ".f.buttons.save", "invoke"});
    ASSERT_FALSE(app->page_built(app->pages().qsl_tab));
    EXPECT_EQ(app->qsl().qsl_vars().my_call.get(), "W1AW");

    show_page(app->pages().qsl_tab);
    const std::string entry = app->pages().qsl_tab + ".page.design.scroll.inner.e_my_call";
    EXPECT_EQ(ip().str({entry, "get"}), "W1AW");
    EXPECT_TRUE(pump_until([&] { return !app->qsl().qsl_preview_image().empty(); }));
}

}  // namespace
