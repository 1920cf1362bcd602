// The Spots window in the real program: a stand-in cluster node on the loopback (login, DX lines,
// a WWV line, hostile text) and a stand-in park spot list over HTTPS; the need of each spot
// against the log, the filters, a click into the form, and the spots on the world map.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>

#include "domain/settings_keys.h"
#include "maps/canvas_tags.h"
#include "maps/geodata.h"
#include "spots/spot_overlay.h"
#include "spots/spots_window.h"
#include "support/app_fixture.h"
#include "support/https_server.h"
#include "station/station_test_util.h"
#include "station/station_window.h"
#include "support/stand_in_node.h"

namespace {

// 2026-03-14 15:09:26 UTC is the fixture's instant: spots of 15:05 and 14:59 are current.
const char* const kParkList = R"([
  {"activator": "K1ABC", "frequency": "14062", "mode": "CW", "reference": "US-1234", "name": "Sample State Park",
   "spotTime": "2026-03-14T15:01:00", "spotter": "W1XYZ", "comments": "", "grid6": "FN42ab"},
  {"activator": "N0CALL", "frequency": "7074", "mode": "FT8", "reference": "US-0001", "name": "Gone Park",
   "spotTime": "2026-03-14T15:00:00", "comments": "QRT"}
])";

class SpotsWindowTest : public AppTest {
protected:
    TestHttpsServer web;
    CaBundleEnv ca;
    EnvGuard spots_env{"HALVORAN_POTA_SPOTS_URL", web.url("/spots")};
    std::atomic<bool> logged_in{false};
    StandInNode node{[this](int fd, StandInNode&) {
        StandInNode::say(fd, "Test node\r\nlogin: ");
        if (StandInNode::hear(fd) == "W1AW-2") logged_in = true;
        StandInNode::say(fd, "DX de W3LPL:     14025.0  DL1ABC       CW 599                          1505Z JO62\r\n"
                             "DX de VE7CC:     21074.0  JA1XYZ       FT8 -10                         1459Z\r\n"
                             "DX de K9XX:      7030.0  G4ABC        [exit 1]; DROP TABLE qsos;       1502Z\r\n"
                             "WWV de W0MU <15>:   SFI=150, A=8, K=2, No Storms -> No Storms\r\n");
        StandInNode::hear(fd);  // until the program closes the link
    }};

    void SetUp() override { web.reply("/spots", 200, kParkList); }
    // The program's link ends before the stand-in node, whose connection waits for that end.
    void TearDown() override { stop(); }
    void start_with_cluster() {
        start();
        app->db().set_setting(settings_keys::cluster_node, node.address());
        app->db().set_setting(settings_keys::cluster_call, "W1AW-2");
        app->db().set_setting(settings_keys::cluster_connect, "1");
        stop();
        start();
    }
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const std::string& item : tree_items(app->spots().table())) out.push_back(tree_values(app->spots().table(), item)[2]);
        return out;
    }
};

}  // namespace

TEST_F(SpotsWindowTest, ClusterAndParkSpotsListedNewestFirstWithTheirNeed) {
    start_with_cluster();
    Contact dl;  // Germany on 20m CW: DL1ABC's spot needs only a confirmation
    dl.qso_utc = "2026-03-01 10:00";
    dl.callsign = "DL2XYZ";
    dl.frequency = "14.020";
    dl.band = "20m";
    dl.mode = "CW";
    app->log().fill_entity(dl);
    app->db().add(dl);
    app->log().contacts_changed.emit();

    ip().call({"event", "generate", ".", "<F3>"});
    ip().update();
    ASSERT_TRUE(app->spots().is_open());
    EXPECT_EQ(ip().str({"wm", "title", app->spots().window()}), "Spots");
    ASSERT_TRUE(pump_until([&] { return calls().size() == 4; }, 10000)) << calls().size();
    EXPECT_TRUE(logged_in.load());
    // Newest first: 15:05 DL1ABC, 15:02 G4ABC, 15:01 K1ABC (park), 14:59 JA1XYZ; the QRT spot is gone.
    EXPECT_EQ(calls(), (std::vector<std::string>{"DL1ABC", "G4ABC", "K1ABC", "JA1XYZ"}));
    const auto rows = tree_items(app->spots().table());
    auto row = [&](size_t i) { return tree_values(app->spots().table(), rows[i]); };
    EXPECT_EQ(row(0)[1], "14025.0");
    EXPECT_EQ(row(0)[3], "Fed. Rep. of Germany");
    EXPECT_EQ(row(0)[8], "unconfirmed");
    // A confirmation by card makes the worked entity on that band need nothing.
    Contact card = dl;
    card.qso_utc = "2026-03-02 10:00";
    card.callsign = "DL3XYZ";
    card.qsl_rcvd = "Y";
    app->db().add(card);
    app->log().contacts_changed.emit();
    ASSERT_TRUE(pump_until([&] { return row(0)[8].empty(); })) << row(0)[8];
    EXPECT_EQ(row(1)[5], "[exit 1]; DROP TABLE qsos;");  // shown as text
    EXPECT_EQ(row(1)[8], "new entity");
    EXPECT_EQ(row(2)[6], "POTA");
    EXPECT_EQ(row(3)[8], "new entity");
    EXPECT_EQ(ip().str({app->spots().table(), "item", rows[3], "-tags"}), "need_entity");
    EXPECT_NE(app->spots().cluster_status().find("Cluster: connected to"), std::string::npos);
    EXPECT_EQ(var(app->status().var().name()), "WWV de W0MU <15>:   SFI=150, A=8, K=2, No Storms -> No Storms");

    // Filters: 20m only, then needed only on every band.
    ip().set_var("::lb::spot_band", "20m");
    ip().call({"::lb::spot_filter"});
    EXPECT_EQ(calls(), (std::vector<std::string>{"DL1ABC", "K1ABC"}));
    ip().set_var("::lb::spot_band", "All bands");
    ip().set_var("::lb::spot_mode", "Data");
    ip().call({"::lb::spot_filter"});
    EXPECT_EQ(calls(), (std::vector<std::string>{"JA1XYZ"}));
    // Needed only, as the check box sets it: DL1ABC, worked and confirmed, leaves the list.
    ip().set_var("::lb::spot_mode", "All modes");
    ip().call({app->spots().window() + ".body.filters.needed", "invoke"});
    EXPECT_EQ(calls(), (std::vector<std::string>{"G4ABC", "K1ABC", "JA1XYZ"}));
    ip().call({app->spots().window() + ".body.filters.needed", "invoke"});

    // A new spot is a new row above; the rows shown stay the same items, and a spot replaced by a
    // newer report of the same station moves up as the new one.
    ip().set_var("::lb::spot_mode", "All modes");
    ip().call({"::lb::spot_filter"});
    const std::vector<std::string> before = tree_items(app->spots().table());
    app->spots().add_cluster_line("DX de K9XX:  14074.0  VK2ABC  FT8 -5  1508Z QF56");
    app->spots().add_cluster_line("DX de K9XX:  21075.0  JA1XYZ  FT8 -3  1508Z");
    ASSERT_TRUE(pump_until([&] { return calls().size() == 5 && calls()[0] == "JA1XYZ"; })) << calls().size();
    EXPECT_EQ(calls(), (std::vector<std::string>{"JA1XYZ", "VK2ABC", "DL1ABC", "G4ABC", "K1ABC"}));
    const std::vector<std::string> after = tree_items(app->spots().table());
    EXPECT_EQ(std::vector<std::string>(after.begin() + 2, after.end()),
              std::vector<std::string>(before.begin(), before.begin() + 3));
}

TEST_F(SpotsWindowTest, AClickFillsTheFormAndAParkSpotMakesAHunter) {
    start();
    app->spots().open_spots();
    ASSERT_TRUE(pump_until([&] { return calls().size() == 1; }));
    const std::string item = tree_items(app->spots().table())[0];
    ip().call({"::lb::spot_click", item});
    EXPECT_EQ(field("callsign"), "K1ABC");
    EXPECT_EQ(field("pota_role"), "Hunter");
    EXPECT_EQ(field("their_pota_ref"), "US-1234");
    ip().call({"::lb::spot_double", item});
    EXPECT_EQ(var(app->status().var().name()), "Rig control off");
}

// The park list as the stand-in serves it next: an empty list takes the park spots away; a reply
// that is not JSON, or one of 50 MB, is refused with its reason in the status and the spots shown
// stay. The window answers throughout (the test pumps its events while the worker reads).
TEST_F(SpotsWindowTest, ParkListRepliesEmptyNotJsonAndFiftyMegabytes) {
    std::string huge = "[";
    const std::string record = R"({"activator": "W1AAA", "frequency": "14062", "mode": "CW", "reference": "US-1234",)"
                               R"( "name": "Sample State Park", "spotTime": "2026-03-14T15:01:00", "comments": ""},)";
    huge.reserve(50u * 1024 * 1024 + record.size());
    while (huge.size() < 50u * 1024 * 1024) huge += record;
    huge.back() = ']';
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> calls;
        std::string status;
    } cases[] = {
        {"not JSON", "<html>busy</html>", {"K1ABC"}, "Park spots not read: The park spot list is not JSON."},
        {"50 MB", std::move(huge), {"K1ABC"},
         "Park spots not read: the reply from " + test_host() + " is larger than the limit of 8 MB"},
        {"empty list", "[]", {}, ""},
    };
    start();
    app->spots().open_spots();
    ASSERT_TRUE(pump_until([&] { return calls().size() == 1; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web.reply("/spots", 200, c.body);
        const std::string status = app->status().var().name();
        ip().set_var(status, "");
        app->spots().set_map_wants_spots(true);  // reads the list again at once
        if (c.status.empty()) {
            ASSERT_TRUE(pump_until([&] { return calls() == c.calls; }, 30000));
        } else {
            ASSERT_TRUE(pump_until([&] { return !var(status).empty(); }, 30000));
            EXPECT_EQ(var(status), c.status);
        }
        EXPECT_EQ(calls(), c.calls);
    }
}

// A 50 MB list sent chunked, without a length, so the download runs until the 8 MB limit: while
// the stand-in holds the reply back, a real click in the window still fills the form, and the
// status stays quiet; once the bytes flow, the read stops at the limit with its reason and the
// spots shown stay.
TEST_F(SpotsWindowTest, ParkListOfFiftyMegabytesWithoutALengthLeavesTheWindowAnswering) {
    start();
    app->spots().open_spots();
    ASSERT_TRUE(pump_until([&] { return calls().size() == 1; }));
    std::atomic<bool> arrived{false}, release{false};
    web.route("/spots", [&](const TestRequest&) {
        arrived = true;
        while (!release && web.pause(5)) {
        }
        TestReply r;
        r.generated_bytes = 50u * 1024 * 1024;
        return r;
    });
    const std::string status = app->status().var().name();
    ip().set_var(status, "");
    app->spots().set_map_wants_spots(true);  // reads the list again at once
    ASSERT_TRUE(pump_until([&] { return arrived.load(); }));
    const std::string table = app->spots().table();
    ip().update();
    const auto box = ip().call({table, "bbox", tree_items(table)[0]}).elements();
    ASSERT_EQ(box.size(), 4u);
    const long long x = box[0].as_int() + 20, y = box[1].as_int() + box[3].as_int() / 2;
    ASSERT_EQ(field("callsign"), "");
    ip().call({"event", "generate", table, "<ButtonPress-1>", "-x", x, "-y", y});
    ip().call({"event", "generate", table, "<ButtonRelease-1>", "-x", x, "-y", y});
    ip().update();
    EXPECT_EQ(field("callsign"), "K1ABC");
    EXPECT_EQ(var(status), "");  // the read is still under way
    release = true;
    ASSERT_TRUE(pump_until([&] { return !var(status).empty(); }, 30000));
    EXPECT_EQ(var(status), "Park spots not read: the reply from " + test_host() + " is larger than the limit of 8 MB");
    EXPECT_EQ(calls(), (std::vector<std::string>{"K1ABC"}));
}

TEST_F(SpotsWindowTest, SpotsShowOnTheWorldMapAndAMarkerClickPicks) {
    start();
    app->spots().open_spots();
    ASSERT_TRUE(pump_until([&] { return calls().size() == 1; }));
    app->spots().add_cluster_line("DX de W3LPL: 14025.0 DL1ABC CW 1505Z JO62");
    ip().call({app->pages().tabs, "select", app->pages().map_tab});
    app->boundaries()._set_world_geojson(maps::parse_boundaries(read_file(std::filesystem::path(LOGBOOK_TEST_DATA_DIR) /
                                                                         "world_small.geojson"),
                                                               maps::SetKind::Countries));
    app->map().map_scope().set("Worldwide");
    ip().set_var("::lb::show_spots", "1");
    ip().call({"::lb::spots_switch"});
    ip().update();
    const std::string canvas = app->map().canvas();
    const auto markers = ip().call({canvas, "find", "withtag", spots::kSpotMarkerTag}).elements();
    ASSERT_EQ(markers.size(), 2u);
    const std::string tags = ip().call({canvas, "gettags", markers[0]}).text();
    // A real click on the marker (the pointer moved onto it first, as a hand would).
    const auto box = ip().call({canvas, "bbox", markers[0]}).elements();
    ASSERT_EQ(box.size(), 4u);
    const long long x = (box[0].as_int() + box[2].as_int()) / 2, y = (box[1].as_int() + box[3].as_int()) / 2;
    ip().call({"event", "generate", canvas, "<Motion>", "-x", x, "-y", y});
    ip().call({"event", "generate", canvas, "<ButtonPress-1>", "-x", x, "-y", y});
    ip().call({"event", "generate", canvas, "<ButtonRelease-1>", "-x", x, "-y", y});
    ip().update();
    // The call picked is the one the marker's label shows.
    const std::string id_tag = tags.substr(tags.find("spot:"));
    std::string label;
    for (const tk::Obj& item : ip().call({canvas, "find", "withtag", id_tag}).elements())
        if (ip().str({canvas, "type", item}) == "text") label = ip().str({canvas, "itemcget", item, "-text"});
    EXPECT_FALSE(label.empty());
    EXPECT_EQ(field("callsign"), label);

    // A new spot redraws the markers alone: the header (drawn anew by a complete redraw) is the
    // same items, still on top.
    const std::string header = ip().str({canvas, "find", "withtag", "map-header"});
    app->spots().add_cluster_line("DX de W3LPL: 21074.0 JA1XYZ FT8 1506Z PM95");
    app->map().redraw_overlay(maps::OverlaySlot::Spots);
    ASSERT_TRUE(pump_until([&] { return !app->spot_overlay().settling(); }));
    const auto now_markers = ip().call({canvas, "find", "withtag", spots::kSpotMarkerTag}).elements();
    ASSERT_EQ(now_markers.size(), 3u);
    for (const tk::Obj& m : markers)  // the markers that still show the same stay the same items
        EXPECT_NE(std::find_if(now_markers.begin(), now_markers.end(), [&](const tk::Obj& n) { return n.text() == m.text(); }),
                  now_markers.end());
    EXPECT_EQ(ip().str({canvas, "find", "withtag", "map-header"}), header);
    const auto all = ip().call({canvas, "find", "all"}).elements();
    EXPECT_EQ(all.back().text(), ip().call({canvas, "find", "withtag", "map-header"}).elements().back().text());

    // A WCY line of the cluster: in the status whole, and as the propagation panel's footer, cut
    // to fit inside the panel's box.
    const std::string wcy = "WCY de DK0WCY-1 <14> : K=3 expK=2 A=10 R=85 SFI=160 SA=qui GMF=qui Au=no";
    app->spots().add_cluster_line(wcy);
    EXPECT_EQ(var(app->status().var().name()), wcy);
    auto footer = [&]() -> std::string {
        for (const tk::Obj& item : ip().call({canvas, "find", "withtag", maps::tags::kPropagationPanel}).elements())
            if (ip().str({canvas, "type", item}) == "text" &&
                ip().str({canvas, "itemcget", item, "-text"}).rfind("WCY de", 0) == 0)
                return item.text();
        return "";
    };
    ASSERT_TRUE(pump_until([&] { return !footer().empty(); }));
    const std::string text = ip().str({canvas, "itemcget", footer(), "-text"});
    EXPECT_EQ(text.rfind("WCY de DK0WCY-1 <14> : K=3", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "\u2026");
    std::vector<tk::Obj> panel_box;
    for (const tk::Obj& item : ip().call({canvas, "find", "withtag", maps::tags::kPropagationPanel}).elements())
        if (ip().str({canvas, "type", item}) == "rectangle") panel_box = ip().call({canvas, "coords", item}).elements();
    ASSERT_EQ(panel_box.size(), 4u);
    const auto text_box = ip().call({canvas, "bbox", footer()}).elements();
    ASSERT_EQ(text_box.size(), 4u);
    EXPECT_LE(text_box[2].as_double(), panel_box[2].as_double()) << text;
}

TEST_F(SpotsWindowTest, ADoubleClickTunesTheRealDummyRig) {
    station_test::DummyRig rig;
    if (!rig.available()) GTEST_SKIP() << station_test::DummyRig::missing();
    const int ctl = station_test::connect_tcp(rig.port());
    ASSERT_GE(ctl, 0) << "rigctld did not start";
    EnvGuard rig_env{"HALVORAN_RIGCTLD", rig.address()};
    start();
    // The CW passband from Station Settings; a width that is not a number is refused there.
    app->station_window().open_station_settings();
    app->station_window().var("passband_cw").set("wide");
    app->station_window().save();
    EXPECT_EQ(ip().str({app->station_window().problem_label(), "cget", "-text"}),
              "CW passband must be a number of Hz from 0 to 20000 (0: the rig's normal width)");
    app->station_window().var("passband_cw").set("500");
    app->station_window().var("passband_data").set("3000");
    app->station_window().save();
    ASSERT_FALSE(app->station_window().is_open());
    app->spots().open_spots();
    ASSERT_TRUE(pump_until([&] { return calls().size() == 1; }));
    ip().call({"::lb::spot_double", tree_items(app->spots().table())[0]});
    ASSERT_TRUE(pump_until([&] { return var(app->status().var().name()).rfind("Rig tuned", 0) == 0; }))
        << var(app->status().var().name());
    EXPECT_EQ(var(app->status().var().name()), "Rig tuned to K1ABC: 14062.0 kHz CW");
    const std::string f = "f\n";
    test_net::send_text(ctl, f);
    std::atomic<bool> never{false};
    EXPECT_EQ(station_test::read_line(ctl, never), "14062000");
    const std::string m = "m\n";
    test_net::send_text(ctl, m);
    EXPECT_EQ(station_test::read_line(ctl, never), "CW");
    EXPECT_EQ(station_test::read_line(ctl, never), "500");
    EXPECT_EQ(field("callsign"), "K1ABC");
    EXPECT_EQ(field("mode"), "CW");

    // An FT8 spot goes to USB with the data passband; the form says FT8, not the SSB the rig's
    // USB reads as, until the rig leaves USB.
    app->spots().add_cluster_line("DX de VE7CC: 21074.0 JA1XYZ FT8 -10 1508Z");
    ASSERT_TRUE(pump_until([&] { return calls().size() == 2; }));
    ip().set_var(app->status().var().name(), "");
    ip().call({"::lb::spot_double", tree_items(app->spots().table())[0]});
    ASSERT_TRUE(pump_until([&] { return var(app->status().var().name()).rfind("Rig tuned", 0) == 0; }))
        << var(app->status().var().name());
    EXPECT_EQ(var(app->status().var().name()), "Rig tuned to JA1XYZ: 21074.0 kHz USB");
    test_net::send_text(ctl, f);
    EXPECT_EQ(station_test::read_line(ctl, never), "21074000");
    test_net::send_text(ctl, m);
    EXPECT_EQ(station_test::read_line(ctl, never), "USB");
    EXPECT_EQ(station_test::read_line(ctl, never), "3000");
    EXPECT_EQ(field("mode"), "FT8");
    app->log().follow_station(FormFollow{"21.074", std::string("SSB"), false});  // the rig read on USB
    EXPECT_EQ(field("mode"), "FT8");
    app->log().follow_station(FormFollow{"21.025", std::string("CW"), false});  // the operator turned to CW
    EXPECT_EQ(field("mode"), "CW");
    app->log().follow_station(FormFollow{"21.300", std::string("SSB"), false});
    EXPECT_EQ(field("mode"), "SSB");
    test_net::close_socket(ctl);
}
