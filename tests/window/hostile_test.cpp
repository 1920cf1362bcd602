// Hostile text through every path that reaches Tk or SQL, served by the stand-in services as a
// real reply would carry it: names in the boundary files (they become canvas tags and labels),
// callsign-service replies, park names and locations, feed values, form fields and card
// settings. Nothing is executed (a trap command counts any evaluation) and nothing is mangled.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/adif_reader.h"
#include "maps/colors.h"
#include "qsl/card_render.h"
#include "qsl/imaging.h"
#include "support/app_fixture.h"
#include "tools/fake_services.h"

namespace fs = std::filesystem;

namespace {

// Each would do something if it were ever pasted into a Tcl script, a list, a bind script,
// a tag search or SQL text.
const std::vector<std::string> kHostile = {
    "[incr ::hostile_hits]",
    "$::hostile_hits(x) {",
    "} ; incr ::hostile_hits ; {",
    "\\\" \\u0041 \\",
    "Mc'Kay'); DROP TABLE qsos; --",
    "%W %x all && !current || ^x",
    "-text {unbalanced",
    "\xc3\x86r\xc3\xb8 \xe2\x9c\x93 \xf0\x9d\x84\x9e",
};

// JSON string literal of text (quotes and backslashes escaped).
std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string box(double lon0, double lat0, double lon1, double lat1) {
    auto n = [](double v) { return std::to_string(v); };
    return "[[[" + n(lon0) + "," + n(lat0) + "],[" + n(lon1) + "," + n(lat0) + "],[" + n(lon1) + "," + n(lat1) +
           "],[" + n(lon0) + "," + n(lat1) + "],[" + n(lon0) + "," + n(lat0) + "]]]";
}

// One country per hostile name, side by side along the equator.
std::string hostile_world() {
    std::string out = R"({"type":"FeatureCollection","features":[)";
    for (size_t i = 0; i < kHostile.size(); ++i) {
        double lon = -170 + 40.0 * static_cast<double>(i);
        if (i) out += ",";
        out += R"({"type":"Feature","properties":{"ADMIN":)" + json_string(kHostile[i]) +
               R"(},"geometry":{"type":"Polygon","coordinates":)" + box(lon, -15, lon + 30, 15) + "}}";
    }
    return out + "]}";
}

// Counties of Connecticut side by side, each named by a hostile text.
std::string hostile_counties() {
    std::string out = R"({"type":"FeatureCollection","features":[)";
    for (size_t i = 0; i < kHostile.size(); ++i) {
        double lon = -100 + 3.0 * static_cast<double>(i);
        if (i) out += ",";
        out += R"({"type":"Feature","id":")" + std::string("0900") + std::to_string(i + 1) +
               R"(","properties":{"NAME":)" + json_string(kHostile[i]) +
               R"(},"geometry":{"type":"Polygon","coordinates":)" + box(lon, 38, lon + 2, 40) + "}}";
    }
    return out + "]}";
}

}  // namespace

class HostileTest : public AppTest {
protected:
    std::unique_ptr<fake::Services> svc;

    void start_with_trap() {
        start();
        ip().set_var("::hostile_hits", "0");
    }
    void expect_nothing_ran() { EXPECT_EQ(ip().get_var("::hostile_hits"), "0"); }

    std::vector<std::string> tags_of(const std::string& item) {
        std::vector<std::string> out;
        for (const tk::Obj& o : ip().call({app->map().canvas(), "gettags", item}).elements()) out.push_back(o.text());
        return out;
    }
    // The item's tag that starts with prefix, without the prefix.
    std::string tag_value(const std::string& item, const std::string& prefix) {
        for (const std::string& t : tags_of(item))
            if (t.rfind(prefix, 0) == 0) return t.substr(prefix.size());
        return "<none>";
    }
    // Clicks the middle of the item's bounding box.
    void click_item(const std::string& item) {
        std::vector<tk::Obj> bb = ip().call({app->map().canvas(), "bbox", item}).elements();
        ASSERT_EQ(bb.size(), 4u);
        app->map().map_click((bb[0].as_double() + bb[2].as_double()) / 2, (bb[1].as_double() + bb[3].as_double()) / 2);
    }
    std::string info_text() { return ip().str({app->map().map_info(), "cget", "-text"}); }
};

TEST_F(HostileTest, CountryNamesFromTheBoundaryFileBecomeExactTagsColoursAndLabels) {
    svc = std::make_unique<fake::Services>();
    svc->server().reply(fake::kWorldPath, 200, hostile_world(), "application/geo+json");
    start_with_trap();
    // A contact with each hostile country goes in through the form.
    for (size_t i = 0; i < kHostile.size(); i += 2) {
        const std::string call = "K1AB" + std::string(1, static_cast<char>('A' + i));  // not the same contact again
        set_field("callsign", call);
        set_field("frequency", "14.074");
        set_field("country", kHostile[i]);
        app->log().save_qso();
        ASSERT_EQ(app->status().text(), "Saved contact with " + call);
    }
    app->boundaries().load_world();
    ASSERT_TRUE(pump_until([&] { return app->boundaries().world_features().size() == kHostile.size(); }, 10000)) << app->status().text();
    show_page(app->pages().map_tab);
    app->map().map_scope().set("Worldwide");
    app->map().change_map_scope();
    pump(50);

    std::vector<std::string> areas = map_items("country");
    ASSERT_EQ(areas.size(), kHostile.size());
    for (size_t i = 0; i < areas.size(); ++i) {
        std::string name = tag_value(areas[i], "country:");
        SCOPED_TRACE(name);
        auto at = std::find(kHostile.begin(), kHostile.end(), name);
        ASSERT_NE(at, kHostile.end()) << "mangled tag " << name;
        size_t k = static_cast<size_t>(at - kHostile.begin());
        EXPECT_EQ(ip().str({app->map().canvas(), "itemcget", areas[i], "-fill"}),
                  k % 2 == 0 ? std::string(maps::WORKED_COLOR) : std::string(maps::UNWORKED_COLOR));
        click_item(areas[i]);
        EXPECT_EQ(info_text(), "Selected country: " + name);
        // A custom colour keyed by the hostile name comes back on the same area.
        dialogs->color_answers.push_back("#abcdef");
        app->map().choose_county_color();
        EXPECT_EQ(app->db().custom_colors().count(maps::country_area_key(name)), 1u);
    }
    for (const std::string& item : map_items("country"))
        EXPECT_EQ(ip().str({app->map().canvas(), "itemcget", item, "-fill"}), "#abcdef");
    expect_nothing_ran();
}

TEST_F(HostileTest, CountyNamesFromTheBoundaryFileAreShownExactly) {
    svc = std::make_unique<fake::Services>();
    svc->server().reply(fake::kCountyPath, 200, hostile_counties(), "application/geo+json");
    start_with_trap();
    app->boundaries().load_counties();
    ASSERT_TRUE(pump_until([&] { return !app->boundaries().state_features().empty(); }, 10000)) << app->status().text();
    show_page(app->pages().map_tab);
    pump(50);
    std::vector<std::string> areas = map_items("county");
    ASSERT_EQ(areas.size(), kHostile.size());
    for (const std::string& item : areas) {
        std::string fips = tag_value(item, "fips:");
        size_t k = static_cast<size_t>(std::stoi(fips.substr(4))) - 1;
        ASSERT_LT(k, kHostile.size());
        click_item(item);
        EXPECT_EQ(info_text(), "Selected: " + kHostile[k] + " \u2022 FIPS " + fips);
    }
    expect_nothing_ran();
}

TEST_F(HostileTest, FeedValuesReachTheStatusAndPanelExactly) {
    svc = std::make_unique<fake::Services>();
    // A figure must be a number: a hostile one fails the update, and its text reaches the status
    // exactly, executing nothing.
    svc->server().reply(fake::kSolarPath, 200,
                        "<solar><solardata><solarflux>[incr ::hostile_hits]</solarflux></solardata></solar>",
                        "application/xml");
    start_with_trap();
    app->propagation().refresh_propagation();
    ASSERT_TRUE(pump_until([&] { return app->status().text().rfind("Live propagation unavailable", 0) == 0; }, 10000))
        << app->status().text();
    EXPECT_NE(app->status().text().find("The solar feed's solarflux is not a number: \"[incr ::hostile_hits]\""),
              std::string::npos)
        << app->status().text();
    EXPECT_FALSE(app->propagation().latest().has_value());
    // The texts of the feed reach the status and the panel exactly.
    std::string feed = "<solar><solardata><solarflux>152</solarflux><aindex>7</aindex>"
                       "<kindex>2</kindex><sunspots>99</sunspots>"
                       "<updated>-text {unbalanced [incr ::hostile_hits] $::hostile_hits(x) {</updated><calculatedconditions>"
                       "<band name=\"30m-20m\" time=\"day\">\\\" \\u0041 \\</band>"
                       "<band name=\"80m-40m\" time=\"night\">Mc'Kay'); DROP TABLE qsos; --</band>"
                       "</calculatedconditions></solardata></solar>";
    svc->server().reply(fake::kSolarPath, 200, feed, "application/xml");
    app->propagation().refresh_propagation();
    ASSERT_TRUE(pump_until([&] { return app->propagation().latest().has_value(); }, 10000)) << app->status().text();
    EXPECT_EQ(app->status().text(), "Propagation updated \u2022 SFI 152 \u2022 A 7 \u2022 K 2");
    EXPECT_EQ(app->propagation().latest()->updated, "-text {unbalanced [incr ::hostile_hits] $::hostile_hits(x) {");
    EXPECT_EQ(app->propagation().latest()->conditions.size(), 2u);
    ip().call({app->pages().tabs, "select", app->pages().map_tab});
    app->boundaries().load_counties();
    ASSERT_TRUE(pump_until([&] { return !app->boundaries().state_features().empty(); }, 10000)) << app->status().text();
    app->map().draw_map();
    std::string all;
    for (const tk::Obj& o : ip().call({app->map().canvas(), "find", "all"}).elements())
        if (ip().str({app->map().canvas(), "type", o.text()}) == "text") all += ip().str({app->map().canvas(), "itemcget", o.text(), "-text"}) + "\n";
    EXPECT_NE(all.find("\\\" \\u0041 \\"), std::string::npos) << all;
    EXPECT_NE(all.find("Mc'Kay'); DROP TABLE qsos; --"), std::string::npos) << all;
    expect_nothing_ran();
}

namespace {

std::string csv_field(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

TEST_F(HostileTest, ParkNamesAndLocationsFromTheParkListReachTheSelectorAndFormExactly) {
    svc = std::make_unique<fake::Services>();
    // Park numbers are stored trimmed and upper-cased; names and locations exactly as listed.
    std::string csv = "\"reference\",\"name\",\"active\",\"entityId\",\"locationDesc\",\"latitude\",\"longitude\",\"grid\"\n";
    std::vector<std::array<std::string, 3>> parks;  // reference as stored, name, location
    for (size_t i = 0; i < kHostile.size(); ++i) {
        std::string ref = "US-" + std::to_string(9000 + i) + (i % 2 ? " [1] {" : "$x");
        std::string stored_ref = ref;
        for (char& ch : stored_ref)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        const std::string& name = kHostile[i];
        const std::string& location = kHostile[(i + 3) % kHostile.size()];
        csv += csv_field(ref) + "," + csv_field(name) + ",\"1\",\"291\"," + csv_field(location) + ",\"41.9\",\"-72.9\"," +
               csv_field(kHostile[(i + 5) % kHostile.size()]) + "\n";
        parks.push_back({stored_ref, name, location});
    }
    svc->server().reply(fake::kParksPath, 200, csv, "text/csv");
    start_with_trap();
    dialogs->yes_no_answers.push_back(true);  // the empty directory offers the download
    app->log().select_park_asked.emit(ParkField::Theirs);
    ASSERT_TRUE(pump_until([&] { return app->status().text().rfind("POTA park database updated", 0) == 0; }, 10000))
        << app->status().text();
    std::vector<std::string> items = tree_items(app->parks().pota_tree());
    ASSERT_EQ(items.size(), parks.size());
    std::sort(parks.begin(), parks.end());
    for (size_t i = 0; i < items.size(); ++i) {
        std::vector<std::string> v = tree_values(app->parks().pota_tree(), items[i]);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0], parks[i][0]);
        EXPECT_EQ(v[1], parks[i][1]);
        EXPECT_EQ(v[2], parks[i][2]);
    }
    // A hostile search term is a plain search term.
    app->parks().pota_search_var().set("[incr ::hostile");
    app->parks().refresh_pota_results();
    EXPECT_GE(tree_items(app->parks().pota_tree()).size(), 1u);
    app->parks().pota_search_var().set("");
    app->parks().refresh_pota_results();
    // Taking a park writes its number into the form exactly.
    items = tree_items(app->parks().pota_tree());
    ip().call({app->parks().pota_tree(), "selection", "set", items[1]});
    app->parks().select_pota_park();
    EXPECT_EQ(field("their_pota_ref"), parks[1][0]);
    EXPECT_EQ(app->status().text(), "Selected Their POTA Number " + parks[1][0] + " \u2022 " + parks[1][1]);
    expect_nothing_ran();
}

// A callsign reply and a census reply full of hostile text fill the form; the contact is saved,
// listed, checked as worked before, exported and loaded into the card maker without a change.
TEST_F(HostileTest, LookupRepliesTravelTheWholeRoadExactly) {
    svc = std::make_unique<fake::Services>();
    const std::string grid = "[incr ::hostile_hits]", county = "} ; incr ::hostile_hits ; {", state = "%W $x";
    std::string callook = R"({"status":"VALID","address":{"state":"ignored","county":"ignored"},)"
                          R"("location":{"latitude":"41.7","longitude":"-72.7","gridsquare":)" +
                          json_string(grid) + "}}";
    std::string census = R"({"County":{"FIPS":9003,"name":)" + json_string(county) + R"(},"State":{"code":)" +
                         json_string(state) + "}}";
    svc->server().reply("/callook/W1XYZ/json", 200, callook);
    svc->server().reply(fake::kCensusPath, 200, census);
    start_with_trap();
    set_field("callsign", "w1xyz");
    set_field("frequency", "7.074");
    app->log().lookup_callsign();
    ASSERT_TRUE(pump_until([&] { return app->status().text().rfind("Lookup complete", 0) == 0; }, 10000)) << app->status().text();
    EXPECT_EQ(field("grid"), grid);
    EXPECT_EQ(field("county"), county);
    EXPECT_EQ(field("state"), state);
    EXPECT_EQ(field("fips"), "09003");
    ip().call({app->log().notes(), "insert", 0, kHostile[4]});
    // A grid square that is no locator is not stored: the box says so and the form keeps it.
    app->log().save_qso();
    ASSERT_NE(dialogs->last("warning"), nullptr);
    EXPECT_EQ(dialogs->last("warning")->title, "Grid Square");
    EXPECT_EQ(field("grid"), grid);
    set_field("grid", "fn31pr");
    app->log().save_qso();
    ASSERT_EQ(app->status().text(), "Saved contact with W1XYZ");
    // Grid and state are stored upper-cased (ASCII letters only); everything else as it came.
    std::vector<Row> rows = app->db().rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].str("grid"), "FN31PR");
    EXPECT_EQ(rows[0].str("state"), "%W $X");
    EXPECT_EQ(rows[0].str("county"), county);
    EXPECT_EQ(rows[0].str("notes"), kHostile[4]);
    std::vector<std::string> items = tree_items(app->log().tree());
    ASSERT_EQ(items.size(), 1u);
    std::vector<std::string> cells = tree_values(app->log().tree(), items[0]);
    EXPECT_EQ(cells[7], "FN31PR");
    EXPECT_EQ(cells[9], county);
    set_field("callsign", "W1XYZ");
    app->log().check_worked_before(false);
    EXPECT_NE(app->log().worked_before().get().find("1"), std::string::npos) << app->log().worked_before().get();
    fs::path adi = home / "hostile.adi";
    dialogs->file_answers.push_back(adi.string());
    app->log().export_adif();
    ASSERT_TRUE(ip().pump_until([&] { return !app->log().exporting(); }, 20000));  // the export worker
    auto doc = adif_test::read(read_file(adi));
    ASSERT_TRUE(doc.has_value());
    ASSERT_EQ(doc->records.size(), 1u);
    EXPECT_EQ(doc->records[0].at("CNTY"), county);
    EXPECT_EQ(doc->records[0].at("COMMENT"), kHostile[4]);
    ip().call({app->log().tree(), "selection", "set", items[0]});
    app->qsl().load_qsl_from_selected();
    EXPECT_EQ(app->qsl().qsl_vars().by_key("grid").get(), "FN31PR");
    EXPECT_EQ(app->qsl().qsl_vars().by_key("county").get(), county + ", %W $X");
    expect_nothing_ran();
}

// Every card setting holding hostile text, characters beyond U+FFFF included, renders a card.
TEST_F(HostileTest, CardSettingsOfHostileTextRenderACard) {
    start_with_trap();
    if (!qsl::IMAGING_AVAILABLE()) GTEST_SKIP() << "no imaging facility";
    size_t i = 0;
    for (const auto& [key, var] : app->qsl().qsl_vars().entries()) {
        if (key == "font_size" || key.find("color") != std::string::npos || key == "background" ||
            key == "clipart" || key == "template" || key == "font" || key == "custom_image_use")
            continue;
        var->set(kHostile[i++ % kHostile.size()]);
    }
    app->qsl().update_qsl_preview();
    pump(100);
    auto card = app->qsl().render_qsl_card();
    ASSERT_NE(card, nullptr);
    fs::path out = home / "hostile-card.png";
    dialogs->file_answers.push_back(out.string());
    app->qsl().save_qsl_card();
    EXPECT_TRUE(fs::exists(out)) << app->status().text();
    expect_nothing_ran();
}

// Characters beyond U+FFFF cross between the program and Tk as standard UTF-8 both ways: an
// emoji typed into the form was stored as a surrogate pair (invalid UTF-8, and a wrong ADIF
// length), and four-byte text handed to Tk crashed Tcl's case conversion of the callsign.
TEST_F(HostileTest, CharactersBeyondTheBasicPlaneCrossTheTkBoundaryAsUtf8) {
    svc = std::make_unique<fake::Services>();
    start_with_trap();
    // As typed: Tk holds the text in Tcl's own form.
    ip().eval_fixed("set ::typed [encoding convertfrom utf-8 [binary format H* 61f09f9880]]");
    ip().call({app->log().notes(), "insert", 0, ip().call({"set", "::typed"})});
    set_field("callsign", "K1ABC");
    set_field("frequency", "14.074");
    set_field("county", "Caf\xc3\xa9 \xf0\x9d\x84\x9e");
    app->log().save_qso();
    ASSERT_EQ(app->status().text(), "Saved contact with K1ABC");
    std::vector<Row> rows = app->db().rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].str("notes"), "a\xf0\x9f\x98\x80");
    EXPECT_EQ(rows[0].str("county"), "Caf\xc3\xa9 \xf0\x9d\x84\x9e");
    fs::path adi = home / "emoji.adi";
    dialogs->file_answers.push_back(adi.string());
    app->log().export_adif();
    ASSERT_TRUE(ip().pump_until([&] { return !app->log().exporting(); }, 20000));  // the export worker
    EXPECT_NE(read_file(adi).find("<COMMENT:2>a\xf0\x9f\x98\x80"), std::string::npos);
    EXPECT_EQ(tree_values(app->log().tree(), tree_items(app->log().tree())[0])[9], "Caf\xc3\xa9 \xf0\x9d\x84\x9e");
    // Four-byte text set by the program goes through Tcl's upper-casing of the callsign; such a
    // callsign cannot be saved, so it is not looked up either.
    set_field("callsign", " w1\xf0\x9f\x98\x80 ");
    app->log().lookup_callsign();
    EXPECT_EQ(field("callsign"), "W1\xf0\x9f\x98\x80");
    ASSERT_NE(dialogs->last("warning"), nullptr);
    EXPECT_EQ(dialogs->last("warning")->title, "Callsign");
    expect_nothing_ran();
}
