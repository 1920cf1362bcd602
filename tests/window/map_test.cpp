// The map tab on a real window: cache-first boundary loads against a local HTTPS server, the
// county and world drawing, colours, selection by click and "Clear Map / Start Over".
#include <cstdio>
#include <filesystem>
#include <memory>

#include "maps/projection.h"
#include "support/app_fixture.h"
#include "support/https_server.h"

namespace fs = std::filesystem;

namespace {

// Every call reads the file afresh and returns the whole of it as one string, so a test can cut it
// or add to it before serving it or writing it as a cache.
std::string fixture_text(const std::string& name) {
    return read_file(fs::path(LOGBOOK_TEST_DATA_DIR) / name);
}

// Fixture that ties the application to a local server and a cache directory. A test prepares both
// first, with seed_caches() or srv.reply(), then calls start_on_map() and only then a load. The
// helpers below reach through app, so they belong after start_on_map().
class MapTest : public AppTest {
protected:
    TestHttpsServer srv;
    CaBundleEnv ca;
    // C++ initialises members in the order they are declared, and these three guards call
    // srv.url(), so srv has to stay above them. Destruction runs the other way round: the guards
    // go while the server still exists.
    EnvGuard county_url{"HALVORAN_COUNTY_URL", srv.url("/counties.json")};
    EnvGuard state_url{"HALVORAN_STATE_URL", srv.url("/states.json")};
    EnvGuard world_url{"HALVORAN_WORLD_URL", srv.url("/world.json")};

    MapTest() { ensure_curl_global_init(); }

    // Only builds the path from the current application directory and creates nothing, so code
    // that writes there has to make the directory first.
    fs::path cache(const std::string& name) { return fs::path(app_dir_from_environment()) / name; }
    // Fills all three caches with small, valid sets. It has to run before the load calls, and a
    // test may overwrite one file afterwards to change a single set.
    void seed_caches() {
        fs::create_directories(app_dir_from_environment());
        write_file(cache("us_counties.geojson"), fixture_text("counties_small.geojson"));
        write_file(cache("us_states.geojson"), fixture_text("states_small.geojson"));
        write_file(cache("world_countries.geojson"), fixture_text("world_small.geojson"));
    }
    // Starts the window with the map tab shown, so the canvas has its real size.
    void start_on_map() {
        start();
        ip().call({app->pages().tabs, "select", app->pages().map_tab});
        // Tk lays out the newly selected tab while it handles events, so without this update the
        // canvas would not yet have the size that at() and the clicks depend on.
        ip().update();
    }
    std::string status() { return var("::lb::status"); }
    std::string info() { return ip().str({app->map().map_info(), "cget", "-text"}); }
    // Looks only at the first item with the tag. A tag without items gives an empty string, so a
    // missing area shows up as a failed colour comparison instead of a call to front() on an empty
    // list.
    std::string fill_of(const std::string& tag) {
        auto ids = map_items(tag);
        return ids.empty() ? "" : ip().str({app->map().canvas(), "itemcget", ids.front(), "-fill"});
    }
    // Projects with the view as it is at the moment of the call. A point goes stale once zoom, pan
    // or scope changes, so tests ask again after each change. The world flag has to match the
    // scope being shown.
    maps::Point at(double lon, double lat, bool world = false) {
        maps::Projection p{world ? maps::Scope::World : maps::Scope::Counties, app->map()._map_view_now()};
        return p(lon, lat);
    }
    // Calls the click handler directly with projected coordinates and so bypasses the Tk bindings.
    // The Shift test generates real events for that reason.
    void click(double lon, double lat, bool world = false) {
        maps::Point p = at(lon, lat, world);
        app->map().map_click(p.x, p.y);
    }
    // Writes straight to the database and draws nothing, so a load, a redraw or another action
    // that draws has to follow before fill_of() can show the contact.
    void add_contact(const std::string& fips, const std::string& band, const std::string& mode,
                     const std::string& country = "United States of America") {
        Contact c;
        c.qso_utc = "2026-03-14 12:00";
        c.callsign = "W1AW";
        c.band = band;
        c.mode = mode;
        c.fips = fips;
        c.country = country;
        app->db().add(c);
    }
};

}  // namespace

TEST_F(MapTest, GoodCachesLoadWithoutNetwork) {
    seed_caches();
    start_on_map();
    app->boundaries().load_counties();
    // Read straight after the call with no event pumping: a small cache is applied before
    // load_counties() returns.
    EXPECT_EQ(status(), "Map ready \u2022 7 counties \u2022 bold state borders");
    EXPECT_EQ(map_items("county").size(), 7u);
    EXPECT_EQ(map_items("state-border").size(), 3u);
    EXPECT_EQ(app->boundaries().features().size(), 7u);
    app->boundaries().load_world();
    EXPECT_EQ(status(), "Worldwide map ready \u2022 5 countries/areas loaded");
    EXPECT_TRUE(map_items("country").empty());  // the county scope stays as it is
    EXPECT_TRUE(srv.requests().empty());

    // Header of the county scope at start-up.
    bool found = false;
    // The type is tested first because Tk raises an error when a canvas item without a -text
    // option is asked for it; the && keeps that query away from polygons and lines.
    for (auto& id : ip().call({app->map().canvas(), "find", "all"}).elements())
        if (ip().str({app->map().canvas(), "type", id}) == "text" &&
            ip().str({app->map().canvas(), "itemcget", id, "-text"}) == "View: Worked areas  All  \u2022  Zoom 1.0\u00d7")
            found = true;
    EXPECT_TRUE(found);

    // Switching the scope draws the countries that arrived meanwhile.
    app->map().map_scope().set("Worldwide");
    app->map().change_map_scope();
    EXPECT_EQ(map_items("country").size(), 6u);  // Fiji in two pieces, one each for the others
    EXPECT_TRUE(map_items("county").empty());
    EXPECT_EQ(info(), "Click a country to select it");
}

TEST_F(MapTest, FirstStartDownloadsAndCachesTheExactBytes) {
    // The extra blank lines and spaces mean nothing to a JSON parser. A cache written from parsed
    // data would lose them, so the comparison further down holds only if the received bytes are
    // stored unchanged.
    std::string counties = fixture_text("counties_small.geojson") + "\n\n  ";
    std::string states = fixture_text("states_small.geojson");
    srv.reply("/counties.json", 200, counties);
    srv.reply("/states.json", 200, states);
    start_on_map();
    app->boundaries().load_counties();
    EXPECT_EQ(status(), "Downloading USA county boundaries for first use\u2026");
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix. The download completes while events are pumped, hence the wait.
    ASSERT_TRUE(pump_until([&] { return status().rfind("Map ready", 0) == 0; }));
    EXPECT_EQ(status(), "Map ready \u2022 7 counties \u2022 bold state borders");
    EXPECT_EQ(read_file(cache("us_counties.geojson")), counties);
    EXPECT_EQ(read_file(cache("us_states.geojson")), states);
    EXPECT_EQ(srv.count("/counties.json"), 1);
    EXPECT_EQ(srv.count("/states.json"), 1);
    EXPECT_EQ(map_items("county").size(), 7u);
    EXPECT_EQ(map_items("state-border").size(), 3u);
    for (const TestRequest& r : srv.requests()) EXPECT_EQ(r.user_agent, "Halvoran Amateur Radio Logbook/1.1.0");
}

TEST_F(MapTest, TruncatedCacheIsReplacedByADownload) {
    std::string counties = fixture_text("counties_small.geojson");
    srv.reply("/counties.json", 200, counties);
    srv.reply("/states.json", 200, fixture_text("states_small.geojson"));
    fs::create_directories(app_dir_from_environment());
    // Half of the text leaves the JSON unclosed: the file exists and can be read but does not
    // parse. That has to lead to a download, just as an absent file does.
    write_file(cache("us_counties.geojson"), counties.substr(0, counties.size() / 2));
    start_on_map();
    app->boundaries().load_counties();
    EXPECT_EQ(status(), "Downloading USA county boundaries for first use\u2026");
    ASSERT_TRUE(pump_until([&] { return status().rfind("Map ready", 0) == 0; }));
    EXPECT_EQ(read_file(cache("us_counties.geojson")), counties);
}

TEST_F(MapTest, FailedDownloadsReportAndStoreWhatTheyShould) {
    srv.reply("/counties.json", 500, "server trouble");
    // A success status with a body that is not JSON separates the two kinds of failure: the 500
    // above leaves no cache file, while this body is written to the cache and fails only when it
    // is parsed.
    srv.reply("/world.json", 200, "<html>not json</html>", "text/html");
    start_on_map();
    app->boundaries().load_counties();
    ASSERT_TRUE(pump_until([&] { return status().rfind("County map unavailable: ", 0) == 0; }));
    EXPECT_FALSE(fs::exists(cache("us_counties.geojson")));  // an error status writes nothing
    EXPECT_TRUE(app->boundaries().features().empty());

    app->boundaries().load_world();
    ASSERT_TRUE(pump_until([&] { return status().rfind("Worldwide map unavailable: ", 0) == 0; }));
    EXPECT_EQ(read_file(cache("world_countries.geojson")), "<html>not json</html>");  // stored all the same
    // Longer than the bare prefix means that some reason follows it, without tying the test to the
    // wording of the parser.
    EXPECT_GT(status().size(), std::string("Worldwide map unavailable: ").size());
}

TEST_F(MapTest, FailedStateDownloadLeavesTheCountyMapUsable) {
    srv.reply("/counties.json", 200, fixture_text("counties_small.geojson"));
    srv.reply("/states.json", 404, "no");
    start_on_map();
    app->boundaries().load_counties();
    // The two downloads succeed or fail separately. Losing the state borders costs only the
    // overlay, and the status names that part alone.
    ASSERT_TRUE(pump_until([&] { return status().rfind("County map ready; state-border overlay unavailable: ", 0) == 0; }));
    EXPECT_EQ(map_items("county").size(), 7u);
    EXPECT_TRUE(map_items("state-border").empty());
}

TEST_F(MapTest, ItemsFollowTheProjectionAcrossRedraws) {
    seed_caches();
    start_on_map();
    app->boundaries().load_counties();
    // Returns the flat x, y, x, y list of the first item with the tag. At least one such item must
    // exist, since front() is called without a check.
    auto coords = [&](const std::string& tag) {
        std::vector<double> out;
        for (auto& o : ip().call({app->map().canvas(), "coords", map_items(tag).front()}).elements()) out.push_back(o.as_double());
        return out;
    };
    maps::Point p = at(-96, 36);
    auto c = coords("fips:01003");
    // Ten numbers are five x/y pairs; the first pair is compared with the projected position of
    // longitude -96, latitude 36.
    ASSERT_EQ(c.size(), 10u);
    EXPECT_NEAR(c[0], p.x, 1e-6);
    EXPECT_NEAR(c[1], p.y, 1e-6);

    app->map().set_zoom(2.0);
    // Each call changes one axis and hands back the other as it stands, so the view ends at pan
    // (10, -20). The expected point is projected again after the redraw because the old one
    // belongs to zoom 1.
    app->map().set_pan(10, app->map().pan_y());
    app->map().set_pan(app->map().pan_x(), -20);
    app->map().draw_map();
    p = at(-96, 36);
    c = coords("fips:01003");
    EXPECT_NEAR(c[0], p.x, 1e-6);
    EXPECT_NEAR(c[1], p.y, 1e-6);
    EXPECT_EQ(map_items("county").size(), 7u);
    EXPECT_NEAR(ip().call({app->map().canvas(), "itemcget", map_items("state-border").front(), "-width"}).as_double(), 2.1, 1e-9);

    // Items moved by someone else are put back where the projection says.
    ip().call({app->map().canvas(), "move", "all", 50, -7});
    // Pan goes from 10 to 0 after the items were moved by (50, -7) behind the map's back. A redraw
    // that merely shifted items by the change of -10 would leave them 50 to the right and 7 too
    // high, so this checks that positions come from the projection.
    app->map().set_pan(0, app->map().pan_y());
    app->map().draw_map();
    p = at(-96, 36);
    c = coords("fips:01003");
    EXPECT_NEAR(c[0], p.x, 1e-6);
    EXPECT_NEAR(c[1], p.y, 1e-6);
    auto last = ip().call({app->map().canvas(), "coords", map_items("state-border").back()}).elements();
    maps::Point q = at(-165, 60);  // first position of the Alaska border, inside its inset
    EXPECT_NEAR(last[0].as_double(), q.x, 1e-6);
    EXPECT_NEAR(last[1].as_double(), q.y, 1e-6);

    // Whatever removed the items, the next redraw makes them again.
    ip().call({app->map().canvas(), "delete", "all"});
    app->map().draw_map();
    EXPECT_EQ(map_items("county").size(), 7u);
    EXPECT_EQ(map_items("state-border").size(), 3u);
}

TEST_F(MapTest, ClickSelectsTheAreaBeneathOverlays) {
    seed_caches();
    start_on_map();
    app->boundaries().load_counties();
    app->boundaries().load_world();

    click(-95, 35);  // Baldwin lies on top of Autauga
    EXPECT_EQ(info(), "Selected: Baldwin \u2022 FIPS 01003");
    EXPECT_EQ(app->map().selected_area_key(), "01003");

    click(-118, 34.5);
    // Brackets, braces, the dollar sign and the backslash all have a meaning in a Tcl script. The
    // name has to come back character for character, which shows it is passed as a value and not
    // evaluated.
    EXPECT_EQ(info(), "Selected: [exec ls] {Los $x \\ Angeles \u2022 FIPS 06037");
    EXPECT_EQ(app->map().selected_fips(), "06037");

    click(-70, 25);  // open sea: nothing changes
    EXPECT_EQ(app->map().selected_fips(), "06037");

    // A DX marker over Autauga, then a state border line over it.
    maps::Point m = at(-98, 38);
    // The oval is created last, so it lies on top at exactly the clicked point. The click has to
    // look past it to the county below.
    ip().call({app->map().canvas(), "create", "oval", m.x - 5, m.y - 5, m.x + 5, m.y + 5, "-fill", "red", "-tags", "dx-marker"});
    app->map().map_click(m.x, m.y);
    EXPECT_EQ(info(), "Selected: Autauga \u2022 FIPS 01001");
    // Selects another county in between. Otherwise the text from the previous click would still
    // read Autauga, and the border click could pass without doing anything.
    click(-118, 34.5);
    maps::Point b = at(-97, 35);  // the hole ring of the state fixture runs along longitude -97
    app->map().map_click(b.x, b.y);
    EXPECT_EQ(info(), "Selected: Autauga \u2022 FIPS 01001");

    // The names with Tcl metacharacters are one tag each, stored exactly.
    auto tags = ip().call({app->map().canvas(), "gettags", map_items("fips:06037").front()}).elements();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].text(), "county");
    EXPECT_EQ(tags[1].text(), "fips:06037");

    app->map().map_scope().set("Worldwide");
    app->map().change_map_scope();
    // A county selection does not survive the change of scope.
    EXPECT_TRUE(app->map().selected_fips().empty());
    click(25, 5, true);
    EXPECT_EQ(info(), "Selected country: [exec ls] {Ruritania $x \\ Grand");
    // The key is the prefix WORLD: followed by the name in lower case, while the information line
    // and the item's tag keep the original spelling.
    EXPECT_EQ(app->map().selected_area_key(), "WORLD:[exec ls] {ruritania $x \\ grand");
    EXPECT_TRUE(app->map().selected_fips().empty());
    // Tk lists items from the bottom of the stack upwards, and index 4 is the fifth country item.
    // Its name contains spaces, so a tag list built by joining text would fall into more than two
    // elements.
    auto ctags = ip().call({app->map().canvas(), "gettags", app->interp().call({app->map().canvas(), "find", "withtag", "country"})
                                                         .elements()[4]})
                     .elements();
    ASSERT_EQ(ctags.size(), 2u);
    EXPECT_EQ(ctags[1].text(), "country:[exec ls] {Ruritania $x \\ Grand");
}

TEST_F(MapTest, ShiftClickDragsInsteadOfSelecting) {
    seed_caches();
    start_on_map();
    app->boundaries().load_counties();
    maps::Point p = at(-95, 35);
    // State 1 is the Shift modifier. The information line must still show its initial prompt
    // afterwards.
    ip().call({"event", "generate", app->map().canvas(), "<ButtonPress-1>", "-x", int(p.x), "-y", int(p.y), "-state", 1});
    ip().update();
    EXPECT_EQ(info(), "Click a county to select it");
    // The same pixel without Shift does select, so the first press was ignored because of the
    // modifier and not because it missed the county.
    ip().call({"event", "generate", app->map().canvas(), "<ButtonPress-1>", "-x", int(p.x), "-y", int(p.y)});
    ip().update();
    EXPECT_EQ(info(), "Selected: Baldwin \u2022 FIPS 01003");
}

TEST_F(MapTest, ColourViewsFilterAndCustomColours) {
    seed_caches();
    start_on_map();
    add_contact("01003", "20m", "SSB", "USA");
    app->boundaries().load_counties();
    EXPECT_EQ(var("::lb::filter_value"), "All");
    EXPECT_EQ(ip().str({app->map().filter_box(), "cget", "-state"}), "disabled");
    EXPECT_EQ(fill_of("fips:01003"), "#2eaf62");
    EXPECT_EQ(fill_of("fips:01001"), "#f7f3e8");

    app->map().map_view().set("Band");
    app->map().update_filter();
    // Changing the view sets the filter to 160m. The only contact is on 20m, so its county falls
    // back to the unworked colour until the filter is set to 20m below.
    EXPECT_EQ(var("::lb::filter_value"), "160m");
    EXPECT_EQ(ip().str({app->map().filter_box(), "cget", "-state"}), "readonly");
    EXPECT_EQ(fill_of("fips:01003"), "#f7f3e8");
    app->map().filter_value().set("20m");
    app->map().draw_map();
    EXPECT_EQ(fill_of("fips:01003"), "#f9a825");

    // Nothing is selected yet, so the call ends in a message and no colour is stored.
    app->map().choose_county_color();
    ASSERT_NE(dialogs->last("info"), nullptr);
    EXPECT_EQ(dialogs->last("info")->title, "Area color");
    EXPECT_EQ(dialogs->last("info")->message, "Click a county or country on the map first.");

    click(-98, 38);
    // Answers are queued before the call that uses them, because the dialog is answered from this
    // list while choose_county_color() runs.
    dialogs->color_answers.push_back("#123456");
    app->map().choose_county_color();
    EXPECT_EQ(dialogs->last("choose_color")->title, "Choose map area color");
    EXPECT_EQ(fill_of("fips:01001"), "#123456");
    EXPECT_EQ(app->db().custom_colors().at("01001"), "#123456");
    dialogs->color_answers.push_back(std::nullopt);  // cancel changes nothing
    app->map().choose_county_color();
    EXPECT_EQ(fill_of("fips:01001"), "#123456");

    // The world scope matches the contact's country USA with the feature's name.
    app->boundaries().load_world();
    // The band view would colour by band, so the view goes back to worked areas before the scope
    // changes and the plain worked colour can be expected.
    app->map().map_view().set("Worked areas");
    app->map().update_filter();
    app->map().map_scope().set("Worldwide");
    app->map().change_map_scope();
    EXPECT_EQ(fill_of("country:United States of America"), "#2eaf62");
    EXPECT_EQ(fill_of("country:United Kingdom"), "#f7f3e8");
    click(-2, 54, true);
    dialogs->color_answers.push_back("#abcdef");
    app->map().choose_county_color();
    // Counties and countries share one table of custom colours. Counties are stored under the bare
    // FIPS code and countries under the WORLD: prefix, which keeps the two apart.
    EXPECT_EQ(app->db().custom_colors().at("WORLD:united kingdom"), "#abcdef");
    EXPECT_EQ(fill_of("country:United Kingdom"), "#abcdef");
}

TEST_F(MapTest, ClearMapStartsAFreshMapAndKeepsTheLog) {
    seed_caches();
    start_on_map();
    add_contact("01003", "20m", "SSB");
    app->boundaries().load_counties();
    click(-98, 38);
    dialogs->color_answers.push_back("#123456");
    app->map().choose_county_color();

    // No answer has been queued, which counts as a refusal: the selection and the custom colour
    // must both survive.
    app->map().clear_map();  // answered "no"
    EXPECT_EQ(dialogs->last("yes_no")->title, "Clear Map / Start Over");
    EXPECT_EQ(app->map().selected_area_key(), "01001");
    EXPECT_EQ(app->db().custom_colors().size(), 1u);

    dialogs->yes_no_answers.push_back(true);
    app->map().clear_map();
    EXPECT_EQ(dialogs->last("yes_no")->message,
              "Clear all worked-county progress and custom county colors from the map?\n\n"
              "Your saved contact log will NOT be deleted. New contacts will begin a fresh map.");
    EXPECT_EQ(info(), "Map cleared \u2022 new contacts will start fresh");
    EXPECT_EQ(status(), "Map progress cleared. Contact history was preserved.");
    EXPECT_TRUE(app->map().selected_area_key().empty());
    EXPECT_TRUE(app->map().selected_fips().empty());
    EXPECT_TRUE(app->db().custom_colors().empty());
    // The contact is still in the log although its county is drawn as unworked below. Clearing
    // changes what counts as progress and deletes no contact.
    EXPECT_EQ(app->db().rows().size(), 1u);
    app->map().draw_map();
    EXPECT_EQ(fill_of("fips:01003"), "#f7f3e8");
    EXPECT_EQ(fill_of("fips:01001"), "#f7f3e8");
    // Exactly one more dialog, the message, proves that the cleared selection really stops the
    // colour chooser from opening.
    size_t infos = dialogs->shown.size();
    app->map().choose_county_color();
    ASSERT_EQ(dialogs->shown.size(), infos + 1);
    EXPECT_EQ(dialogs->last("info")->title, "Area color");

    add_contact("01001", "40m", "CW");  // above the new baseline
    app->map().draw_map();
    EXPECT_EQ(fill_of("fips:01001"), "#2eaf62");
}

TEST_F(MapTest, WorldScopeWithoutCountriesShowsTheLoadingText) {
    start_on_map();
    app->map().map_scope().set("Worldwide");
    // A zoom left over from the county view must not carry over: the scope change sets it back to
    // 1.
    app->map().set_zoom(3.0);
    app->map().change_map_scope();
    EXPECT_EQ(app->map().zoom(), 1.0);
    auto all = ip().call({app->map().canvas(), "find", "all"}).elements();
    // A single item means that the loading text stands alone, without a header or any areas.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(ip().str({app->map().canvas(), "itemcget", all[0], "-text"}), "Loading worldwide map\u2026");
}

// A large county cache (here 70,000 features, over the size read at once) is read, parsed and
// prepared on a worker: the call returns with nothing applied yet, and the set arrives whole,
// its counties found by key, the state borders following.
TEST_F(MapTest, LargeCountyCacheIsReadOnAWorkerAndArrivesWhole) {
    // Provides the state cache too. Without it the borders would have to be downloaded, and the
    // final check for no requests would fail. The county file is overwritten below.
    seed_caches();
    std::string big = "{\"type\": \"FeatureCollection\", \"features\": [\n";
    constexpr int kFeatures = 70000;
    for (int i = 0; i < kFeatures; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "%05d", i);
        // Lays the features out in rows of 300. For i = 69999 the column is 99 and the row 233,
        // which gives x = -110.1 and y = 41.65. Each ring has four positions, the last repeating
        // the first, so every feature is a small closed triangle.
        const double x = -120 + (i % 300) * 0.1, y = 30 + (i / 300) * 0.05;
        big += std::string(i ? ",\n" : "") + "{\"type\": \"Feature\", \"id\": \"" + id +
               "\", \"properties\": {\"NAME\": \"County " + std::to_string(i) +
               "\"}, \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[[" + std::to_string(x) + ", " +
               std::to_string(y) + "], [" + std::to_string(x + 0.1) + ", " + std::to_string(y) + "], [" +
               std::to_string(x + 0.1) + ", " + std::to_string(y + 0.05) + "], [" + std::to_string(x) + ", " +
               std::to_string(y) + "]]]}}";
    }
    big += "\n]}\n";
    // Stops here if the file came out too small: it might then be read within the call itself, and
    // the check for an empty set below would fail for an unrelated reason.
    ASSERT_GT(big.size(), 8u * 1024 * 1024);
    write_file(cache("us_counties.geojson"), big);
    start_on_map();
    app->boundaries().load_counties();
    EXPECT_TRUE(app->boundaries().features().empty());  // still on the worker
    // State borders follow the counties, so waiting for them means that the county set has arrived
    // as well. On a timeout the current status is printed as a clue.
    ASSERT_TRUE(pump_until([&] { return !app->boundaries().state_features().empty(); }, 60000)) << status();
    EXPECT_EQ(app->boundaries().features().size(), size_t(kFeatures));
    // An assertion and not an expectation, because the next line dereferences the pointer. The
    // last key is used, so a set cut short would be noticed.
    ASSERT_NE(app->boundaries().county("69999"), nullptr);
    EXPECT_EQ(app->boundaries().county("69999")->name, "County 69999");
    EXPECT_EQ(status(), "Map ready \u2022 70,000 counties \u2022 bold state borders");
    EXPECT_TRUE(srv.requests().empty());
}
