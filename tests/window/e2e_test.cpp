// The road of one contact through the real window, with local HTTPS servers standing in for
// every outside service: start-up loads the maps and the solar feed, the operator types a
// callsign and presses Return, picks the other station's park, saves; the contact then shows in
// the log list, colours its county, marks its grid square, leaves through both exports and
// becomes a QSL card. A second start finds every cache and downloads nothing again.
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/adif_reader.h"
#include "maps/colors.h"
#include "qsl/imaging.h"
#include "support/app_fixture.h"
#include "tools/fake_services.h"

namespace fs = std::filesystem;

class EndToEndTest : public AppTest {
protected:
    fake::Services svc;

    bool maps_and_feed_ready() {
        return app->boundaries().features().size() == 5 && app->boundaries().state_features().size() == 2 && app->boundaries().world_features().size() == 3 &&
               app->propagation().latest().has_value();
    }
    // Canvas items carrying a tag.
    std::vector<std::string> items(const std::string& tag) {
        std::vector<std::string> out;
        for (const tk::Obj& o : ip().call({app->map().canvas(), "find", "withtag", tag}).elements()) out.push_back(o.text());
        return out;
    }
    std::string fill_of(const std::string& item) { return ip().str({app->map().canvas(), "itemcget", item, "-fill"}); }
    // Width and height from a PNG file's header.
    static std::pair<unsigned, unsigned> png_size(const std::string& bytes) {
        auto be32 = [&](size_t at) {
            return (unsigned(static_cast<unsigned char>(bytes[at])) << 24) |
                   (unsigned(static_cast<unsigned char>(bytes[at + 1])) << 16) |
                   (unsigned(static_cast<unsigned char>(bytes[at + 2])) << 8) | unsigned(static_cast<unsigned char>(bytes[at + 3]));
        };
        if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
        return {be32(16), be32(20)};
    }
};

TEST_F(EndToEndTest, OneContactFromCallsignToCardAndASecondStartFromTheCaches) {
    start(true);
    ASSERT_TRUE(pump_until([&] { return maps_and_feed_ready(); }, 15000)) << app->status().text();
    EXPECT_EQ(app->propagation().latest()->sfi, "152");
    EXPECT_TRUE(fs::exists(fs::path(data_dir()) / "us_counties.geojson"));
    EXPECT_TRUE(fs::exists(fs::path(data_dir()) / "us_states.geojson"));
    EXPECT_TRUE(fs::exists(fs::path(data_dir()) / "world_countries.geojson"));

    // 1-2. Type the callsign and press Return: the lookup fills the location.
    set_field("callsign", " w1xyz ");
    set_field("frequency", "14.074");
    set_field("mode", "ft8");
    ip().call({"focus", "-force", app->log().callsign_entry()});
    ip().update();
    ip().call({"event", "generate", app->log().callsign_entry(), "<Return>"});
    ASSERT_TRUE(pump_until([&] { return app->status().text().rfind("Lookup complete", 0) == 0; }, 10000))
        << app->status().text();
    EXPECT_EQ(app->status().text(), "Lookup complete via Callook + FCC Census. Verify county and FIPS before saving.");
    EXPECT_EQ(field("callsign"), "W1XYZ");
    EXPECT_EQ(field("grid"), "FN31pr");
    EXPECT_EQ(field("state"), "CT");
    EXPECT_EQ(field("county"), "Hartford County");
    EXPECT_EQ(field("fips"), "09003");
    EXPECT_EQ(field("country"), "United States of America");
    EXPECT_EQ(svc.callook_count(), 1);
    EXPECT_EQ(svc.count(fake::kCensusPath), 1);

    // 3. Pick the other station's park: the empty directory offers the download first.
    set_field("pota_role", "Hunter");
    dialogs->yes_no_answers.push_back(true);
    app->log().select_park_asked.emit(ParkField::Theirs);
    ASSERT_TRUE(pump_until([&] { return app->status().text().rfind("POTA park database updated", 0) == 0; }, 10000))
        << app->status().text();
    app->parks().pota_search_var().set("us-1234");
    app->parks().refresh_pota_results();
    std::vector<std::string> found = tree_items(app->parks().pota_tree());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(tree_values(app->parks().pota_tree(), found[0])[1], "Example Trail, \"North\" Section");
    ip().call({app->parks().pota_tree(), "selection", "set", found[0]});
    app->parks().select_pota_park();
    EXPECT_EQ(field("their_pota_ref"), "US-1234");

    // 4. Save through the button.
    ip().call({app->pages().log_tab + ".form.save", "invoke"});
    ASSERT_EQ(app->status().text(), "Saved contact with W1XYZ");

    // 5. The log list, the county colour and the DX marker.
    std::vector<std::string> rows = tree_items(app->log().tree());
    ASSERT_EQ(rows.size(), 1u);
    std::vector<std::string> cells = tree_values(app->log().tree(), rows[0]);
    const std::vector<std::string> want_cells = {"2026-03-14 15:09", "W1XYZ", "14.074", "20m",  "FT8",
                                                 "59", "59", "FN31PR", "CT", "Hartford County",
                                                 "United States of America", "", "US-1234", ""};
    EXPECT_EQ(cells, want_cells);
    ip().call({app->pages().tabs, "select", app->pages().map_tab});
    pump(100);
    app->map().draw_map();
    std::vector<std::string> hartford = items("fips:09003"), fairfield = items("fips:09001");
    ASSERT_FALSE(hartford.empty());
    ASSERT_FALSE(fairfield.empty());
    EXPECT_EQ(fill_of(hartford[0]), std::string(maps::WORKED_COLOR));
    EXPECT_EQ(fill_of(fairfield[0]), std::string(maps::UNWORKED_COLOR));
    // The park contact's marker is amber, stands inside its county, and is labelled at any zoom.
    std::vector<std::string> markers = items("pota-marker"), labels = items("dx-label");
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(fill_of(markers[0]), "#ffc107");
    std::vector<tk::Obj> mb = ip().call({app->map().canvas(), "bbox", markers[0]}).elements();
    std::vector<tk::Obj> cb = ip().call({app->map().canvas(), "bbox", hartford[0]}).elements();
    ASSERT_EQ(mb.size(), 4u);
    ASSERT_EQ(cb.size(), 4u);
    double mx = (mb[0].as_double() + mb[2].as_double()) / 2, my = (mb[1].as_double() + mb[3].as_double()) / 2;
    EXPECT_TRUE(mx > cb[0].as_double() && mx < cb[2].as_double() && my > cb[1].as_double() && my < cb[3].as_double());
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(ip().str({app->map().canvas(), "itemcget", labels[0], "-text"}), "W1XYZ\nPOTA US-1234");

    // 6. Both exports.
    fs::path adi = home / "log.adi", csv = home / "log.csv";
    dialogs->file_answers.push_back(adi.string());
    app->log().export_adif();
    ASSERT_TRUE(ip().pump_until([&] { return !app->log().exporting(); }, 20000));  // the export worker
    EXPECT_EQ(app->status().text(), "ADIF export complete");
    auto doc = adif_test::read(read_file(adi));
    ASSERT_TRUE(doc.has_value());
    ASSERT_EQ(doc->records.size(), 1u);
    const auto& rec = doc->records[0];
    EXPECT_EQ(rec.at("CALL"), "W1XYZ");
    EXPECT_EQ(rec.at("QSO_DATE"), "20260314");
    EXPECT_EQ(rec.at("TIME_ON"), "1509");
    EXPECT_EQ(rec.at("BAND"), "20m");
    EXPECT_EQ(rec.at("MODE"), "FT8");
    EXPECT_EQ(rec.at("GRIDSQUARE"), "FN31PR");
    EXPECT_EQ(rec.at("CNTY"), "CT,Hartford");  // the ADIF county form: state, then the name
    EXPECT_EQ(rec.at("POTA_REF"), "US-1234");
    EXPECT_EQ(rec.at("SIG_INFO"), "US-1234");
    dialogs->file_answers.push_back(csv.string());
    app->log().export_csv();
    ASSERT_TRUE(ip().pump_until([&] { return !app->log().exporting(); }, 20000));  // the export worker
    EXPECT_EQ(app->status().text(), "Exported 1 contacts to CSV");
    std::string csv_text = read_file(csv);
    EXPECT_NE(csv_text.find("W1XYZ"), std::string::npos);
    EXPECT_NE(csv_text.find("09003"), std::string::npos);
    EXPECT_NE(csv_text.find("Hunter"), std::string::npos);

    // 7. The QSL card from the contact.
    ip().call({app->pages().tabs, "select", app->pages().log_tab});
    ip().call({app->log().tree(), "selection", "set", rows[0]});
    app->qsl().load_qsl_from_selected();
    EXPECT_EQ(app->status().text(), "Loaded W1XYZ into QSL Card Maker");
    EXPECT_EQ(app->qsl().qsl_vars().by_key("to_call").get(), "W1XYZ");
    EXPECT_EQ(app->qsl().qsl_vars().by_key("frequency").get(), "14.074 MHz / 20m");
    EXPECT_EQ(app->qsl().qsl_vars().by_key("county").get(), "Hartford County, CT");
    EXPECT_EQ(app->qsl().qsl_vars().by_key("pota").get(), "US-1234");
    if (qsl::IMAGING_AVAILABLE()) {
        fs::path card = home / "card.png";
        dialogs->file_answers.push_back(card.string());
        app->qsl().save_qsl_card();
        EXPECT_EQ(app->status().text(), "Saved high-resolution QSL card: " + card.string());
        EXPECT_EQ(png_size(read_file(card)), std::make_pair(1600u, 1000u));
    }

    // A second start finds every cache and the stored parks: only the solar feed, which has no
    // cache, is asked again.
    stop();
    size_t requests = svc.total_requests();
    int feeds = svc.count(fake::kSolarPath);
    start(true);
    ASSERT_TRUE(pump_until([&] { return maps_and_feed_ready(); }, 15000)) << app->status().text();
    pump(300);
    EXPECT_EQ(svc.total_requests(), requests + 1);
    EXPECT_EQ(svc.count(fake::kSolarPath), feeds + 1);
    EXPECT_EQ(tree_items(app->log().tree()).size(), 1u);
    app->log().select_park_asked.emit(ParkField::Mine);
    EXPECT_EQ(dialogs->last("yes_no"), nullptr);  // no download offer: the parks are stored
    EXPECT_EQ(tree_items(app->parks().pota_tree()).size(), 5u);
}

// The DX mark of the contact saved on the road: its grid square inside its county.
TEST_F(EndToEndTest, SavedParkContactIsMarkedInItsGridSquare) {
    start(true);
    ASSERT_TRUE(pump_until([&] { return maps_and_feed_ready(); }, 15000)) << app->status().text();
    app->db().add({"2026-03-14 15:09", "W1XYZ", "14.074", "20m", "FT8", "59", "59", "FN31PR", "CT", "Hartford County",
                  "09003", "", "automatic/manual", "Hunter", "", "US-1234", "United States of America"});
    ip().call({app->pages().tabs, "select", app->pages().map_tab});
    pump(100);
    app->map().draw_map();
    std::vector<std::string> hartford = items("fips:09003");
    ASSERT_FALSE(hartford.empty());
    // The park contact's marker is amber, stands inside its county, and is labelled at any zoom.
    std::vector<std::string> markers = items("pota-marker"), labels = items("dx-label");
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(fill_of(markers[0]), "#ffc107");
    std::vector<tk::Obj> mb = ip().call({app->map().canvas(), "bbox", markers[0]}).elements();
    std::vector<tk::Obj> cb = ip().call({app->map().canvas(), "bbox", hartford[0]}).elements();
    ASSERT_EQ(mb.size(), 4u);
    ASSERT_EQ(cb.size(), 4u);
    double mx = (mb[0].as_double() + mb[2].as_double()) / 2, my = (mb[1].as_double() + mb[3].as_double()) / 2;
    EXPECT_TRUE(mx > cb[0].as_double() && mx < cb[2].as_double() && my > cb[1].as_double() && my < cb[3].as_double());
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(ip().str({app->map().canvas(), "itemcget", labels[0], "-text"}), "W1XYZ\nPOTA US-1234");

}
