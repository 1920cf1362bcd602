// The DXCC entity in the real window: the worked-before line with its entity note, the country
// field filled from the entity until the operator types one, the entities of older contacts
// filled at start-up, a damaged prefix file, and the Award Progress window with its drill-down.
// The prefix table is the test copy of cty.dat placed in the data folder as the newest one.
#include <random>

#include <sqlite3.h>

#include "dxcc/award_window.h"
#include "dxcc/prefix_table.h"
#include "maps/geodata.h"
#include "store/statement.h"
#include "support/app_fixture.h"

namespace {

// Feeds callsigns, contacts and confirmations to the running app and compares the texts, form
// fields, stored rows and award counts that come out. The prefix files must be in the data folder
// before start(), since start-up reads them and fills older contacts from them. log_contact()
// writes straight to the store and sends no signal, so a test with an open award window emits
// contacts_changed, or calls refresh(), before it reads the counts again. AwardWindowTest builds
// on the same fixture and follows a count from the table to the list of what it counts, and from
// there to the contacts.
std::string fixture_path(const std::string& name) { return std::string(LOGBOOK_TEST_DATA_DIR) + "/" + name; }

// The entity part of the worked-before line for a US call, with its leading bullet; a test adds
// the note, such as ": worked 1 time".
const std::string kUsa = " \u2022 United States of America";

// Does not start the app by itself, because some tests first put a damaged prefix file or a
// ready-made log into the data folder.
class DxccWindow : public AppTest {
protected:
    // The test table as the data folder's cty.dat, newer than any packaged one.
    void install_cty() {
        // The app has not started yet, so the folder may not exist; a folder that is already there
        // is no error.
        std::filesystem::create_directories(data_dir());
        std::string dat = read_file(fixture_path("cty_small.dat"));
        const std::string ver = "=VER20230101";
        // Only the version mark changes. The fixture must contain it: otherwise find() gives npos
        // and replace() throws std::out_of_range.
        dat.replace(dat.find(ver), ver.size(), "=VER29990101");
        write_file(std::filesystem::path(data_dir()) / "cty.dat", dat);
        write_file(std::filesystem::path(data_dir()) / "cty.csv", read_file(fixture_path("cty_small.csv")));
    }
    void start_with_cty() {
        install_cty();
        start();
    }
    // Gives the text alone; the colour is read from the label itself through worked_label().
    std::string line() { return var(app->log().worked_before().name()); }
    // A contact logged the way the form stores it (entity from the callsign).
    long long log_contact(const std::string& call, const std::string& band, const std::string& state = "",
                          const std::string& fips = "", const std::string& grid = "", const std::string& my = "",
                          const std::string& their = "") {
        Contact c;
        // All contacts made here share one time, so "Last:" is predictable and the order in a
        // contact list rests on which was added later.
        c.qso_utc = "2026-01-01 10:00";
        c.callsign = call;
        c.band = band;
        c.mode = "SSB";
        c.state = state;
        c.fips = fips;
        c.grid = grid;
        c.my_pota_ref = my;
        c.their_pota_ref = their;
        // Must come before add(), because the entity, its number, continent and zones are stored
        // with the row.
        app->log().fill_entity(c);
        app->db().add(c);
        // The id lets a test edit, delete or confirm this very contact later.
        return app->db().last_insert_id();
    }
    // Focus into the callsign entry and out again, as the operator tabs past it.
    void leave_callsign(const std::string& call) {
        // The entry has to hold the focus first, or moving on to the notes would not be a focus
        // change and the check of the callsign would not run. -force takes the focus even if
        // another application has it.
        ip().call({"focus", "-force", app->log().callsign_entry()});
        ip().update();
        set_field("callsign", call);
        ip().call({"focus", "-force", app->log().notes()});
        // Lets Tk deliver the focus change, so the line and the country are up to date when the
        // caller reads them.
        ip().update();
    }
    // Real key presses into an entry that has the focus.
    void type_into(const std::string& entry, const std::string& keys) {
        ip().call({"focus", "-force", entry});
        // The focus must have arrived before the first key, as Tk sends key events to the focus
        // window.
        ip().update();
        for (char ch : keys) {
            // Tk names the blank "space" and '\b' becomes "BackSpace", so a '\b' in keys erases
            // one character. Letters are their own key names; other punctuation would need its Tk
            // name added here.
            std::string keysym = ch == ' ' ? "space" : std::string(1, ch);
            if (ch == '\b') keysym = "BackSpace";
            ip().call({"event", "generate", entry, "<KeyPress>", "-keysym", keysym});
        }
        ip().update();
    }
};

TEST_F(DxccWindow, WorkedBeforeLineNamesTheEntityAndWhatIsNew) {
    start_with_cty();
    // Typed in lower case, while the line shows the call in capitals.
    leave_callsign("ja1xyz");
    EXPECT_EQ(line(), "NEW STATION: No previous contacts with JA1XYZ. \u2022 Japan (AS, CQ 25) \u2014 new DXCC entity");
    EXPECT_EQ(ip().str({app->log().worked_label(), "cget", "-foreground"}), "#9a5a00");  // the first part's colour

    // i = 0 gives JA1XYZ; i = 1 to 13 give JA2AB to JA9AB and then JA1AB to JA5AB. So the entity
    // has 14 contacts, but the station itself just 1, and the line below must tell the two apart.
    for (int i = 0; i < 14; ++i) log_contact(i == 0 ? "JA1XYZ" : "JA" + std::to_string(i % 9 + 1) + "AB", "20m");
    // 21.074 lies in the 15m band and all 14 contacts are on 20m, hence "new on 15m". With 14.074
    // further down the band note goes away.
    set_field("frequency", "21.074");
    leave_callsign("JA1XYZ");
    EXPECT_EQ(line(), "WORKED BEFORE: 1 QSO \u2022 Last: 2026-01-01 10:00 \u2022 Bands: 20m \u2022 Modes: SSB"
                      " \u2022 Japan: worked 14 times, new on 15m");
    EXPECT_EQ(ip().str({app->log().worked_label(), "cget", "-foreground"}), "#16713a");
    set_field("frequency", "14.074");
    leave_callsign("JA2QQ");
    EXPECT_EQ(line(), "NEW STATION: No previous contacts with JA2QQ. \u2022 Japan: worked 14 times");

    // US areas: new state and county notes against every US contact of the log.
    log_contact("W1AW", "20m", "CT", "09003");
    // Each case is measured against the single CT/09003 contact above. An empty FIPS gives no
    // county note, so "oh" gets "new state" alone, and DC gets no state note although the log has
    // no contact there. The frequency is still 14.074, so no band note joins in.
    const struct {
        const char* state;
        const char* fips;
        const char* note;
    } us[] = {{"CT", "09003", ": worked 1 time"},
              {"oh", "", ": worked 1 time \u2014 new state"},
              {"CT", "9001", ": worked 1 time \u2014 new county"},
              {"OH", "39049", ": worked 1 time \u2014 new state, new county"},
              {"DC", "", ": worked 1 time"}};
    for (const auto& c : us) {
        SCOPED_TRACE(c.state);
        set_field("state", c.state);
        set_field("fips", c.fips);
        leave_callsign("K8ABC");
        EXPECT_EQ(line(), "NEW STATION: No previous contacts with K8ABC." + kUsa + c.note);
    }

    // After a lookup the line is checked again (the lookup fills the state and county).
    set_field("callsign", "N9ZZ");
    // The answer is made by hand and applied directly, without a server. The focus does not move
    // either, so the new line can come only from the lookup path.
    lookup::LookupResult found;
    found.state = "WI";
    found.fips = "55025";
    app->log()._apply_lookup(found, "Callook");
    EXPECT_EQ(line(), "NEW STATION: No previous contacts with N9ZZ." + kUsa + ": worked 1 time \u2014 new state, new county");

    // The Worked Before? button shows the same line.
    set_field("callsign", "VP8ABC");
    // With true the check also puts its line into an info box, which the fake dialogs record.
    app->log().check_worked_before(true);
    ASSERT_NE(dialogs->last("info"), nullptr);
    EXPECT_EQ(dialogs->last("info")->message,
              "NEW STATION: No previous contacts with VP8ABC. \u2022 Falkland Islands (SA, CQ 13) \u2014 new DXCC entity");
}

TEST_F(DxccWindow, HostileAndUnknownCallsignsGiveOnlyTheFirstPart) {
    start_with_cty();
    // If a callsign were evaluated as Tcl, the first entry of the list would overwrite this
    // variable; its value is checked at the end.
    ip().set_var("::x", "untouched");
    // Brackets, a dollar sign, an open brace and a trailing backslash all mean something to Tcl.
    // The others are calls that must yield no entity, such as a station at sea (/MM), an unknown
    // prefix or a letter outside ASCII.
    const char* calls[] = {"[set ::x pwned]", "JA1\u00c4BC", "$x", "{JA1", "W1AW/MM", "ZZ9ZZZ", "JA1ABC\\",
                           "//", "JA1ABC/\u00e9"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        // Set anew for each call, so that either a wrong fill or a clearing of the field would
        // show.
        set_field("country", "kept");
        leave_callsign(call);
        EXPECT_EQ(line().find("\u2022 Japan"), std::string::npos) << line();
        // rfind() with position 0 matches at the start of the text only, so this is a "begins
        // with" test.
        EXPECT_EQ(line().rfind("NEW STATION: No previous contacts with ", 0), 0u) << line();
        EXPECT_EQ(field("country"), "kept");
    }
    // Lower case, blanks and portable marks still resolve.
    leave_callsign("  ja1abc/p ");
    EXPECT_NE(line().find("\u2022 Japan (AS, CQ 25)"), std::string::npos) << line();
    EXPECT_EQ(ip().get_var("::x"), "untouched");
}

TEST_F(DxccWindow, CountryFollowsTheEntityUntilTheOperatorTypesOne) {
    start_with_cty();
    // The country is not simply the entity's name: G4ABC counts as England but fills in United
    // Kingdom. The field is not cleared between rows, so each fill must replace the one before it,
    // and the last row still finds the Falkland Islands of the row above.
    const struct {
        const char* call;
        const char* country;
    } fills[] = {{"JA1XYZ", "Japan"},       {"G4ABC", "United Kingdom"}, {"DL1ABC", "Germany"},
                 {"UA9ABC", "Russia"},      {"K1ABC", "United States of America"},
                 {"VP8ABC", "Falkland Islands"}, {"ZZ9ZZZ", "Falkland Islands"}};  // no entity: unchanged
    for (const auto& f : fills) {
        SCOPED_TRACE(f.call);
        leave_callsign(f.call);
        EXPECT_EQ(field("country"), f.country);
    }

    // Typed by the operator: kept through further checks, until the next save.
    set_field("country", "");
    // Sent as key presses because the form must learn that the operator wrote this value; the mark
    // is what protects it from the next fill.
    type_into(app->log().country_entry(), "Scotland");
    EXPECT_TRUE(app->log().country_typed());
    EXPECT_EQ(field("country"), "Scotland");
    leave_callsign("G4ABC");
    EXPECT_EQ(field("country"), "Scotland");
    // With a frequency the saved message carries no "(no frequency: band Other)" note, so the
    // exact text can be compared.
    set_field("frequency", "14.074");
    app->log().save_qso();
    ASSERT_EQ(app->status().text(), "Saved contact with G4ABC");
    EXPECT_EQ(app->db().rows().at(0).str("country"), "Scotland");
    // The save ends the protection, so the next call, DL1ABC, may fill the country again.
    EXPECT_FALSE(app->log().country_typed());
    leave_callsign("DL1ABC");
    EXPECT_EQ(field("country"), "Germany");

    // An entry the operator emptied by typing is filled again.
    type_into(app->log().country_entry(), std::string(7, '\b'));
    EXPECT_TRUE(app->log().country_typed());
    EXPECT_EQ(field("country"), "");
    leave_callsign("JA1XYZ");
    EXPECT_EQ(field("country"), "Japan");
}

TEST_F(DxccWindow, SavedContactsKeepTheirEntity) {
    start_with_cty();
    // JD1ABC has Japan's number 339 but zones 27 and 90 instead of 25 and 45. For W1AW/KH6 the
    // part after the slash decides, giving Hawaii. A call with /MM belongs to no entity: its
    // numbers must be stored as NULL and its texts as empty.
    const struct {
        const char* call;
        std::optional<int> dxcc;
        const char* entity;
        const char* continent;
        std::optional<int> cq, itu;
    } cases[] = {{"JA1ABC", 339, "Japan", "AS", 25, 45},
                 {"JD1ABC", 339, "Japan", "AS", 27, 90},  // zone override of the prefix
                 {"W1AW/KH6", 110, "Hawaii", "OC", 31, 61},
                 {"IT9ABC", 248, "Italy", "EU", 15, 28},
                 {"N2NL/MM", std::nullopt, "", "", std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        set_field("callsign", c.call);
        set_field("frequency", "14.074");
        app->log().save_qso();
        ASSERT_EQ(app->status().text(), std::string("Saved contact with ") + c.call);
        // The contact just saved is the first row.
        Row r = app->db().rows().at(0);
        // Keeps NULL apart from a number, so a contact without an entity cannot pass by holding 0.
        auto number = [&](const char* col) -> std::optional<int> {
            if (r.is_null(col)) return std::nullopt;
            return static_cast<int>(r.integer(col));
        };
        EXPECT_EQ(number("dxcc"), c.dxcc);
        EXPECT_EQ(r.str("entity"), c.entity);
        EXPECT_EQ(r.str("continent"), c.continent);
        EXPECT_EQ(number("cq_zone"), c.cq);
        EXPECT_EQ(number("itu_zone"), c.itu);
    }
}

TEST_F(DxccWindow, StartUpFillsTheEntityOfOlderContactsOnce) {
    install_cty();
    {
        // These contacts go in without fill_entity(), so their entity is empty as in an older log.
        // The inner scope closes this connection before the app opens the same file.
        Database db((std::filesystem::path(data_dir()) / "logbook.db").string());
        for (const char* call : {"JA1ABC", "g4abc/p", "W1AW/MM", "[exec rm]", "KH6XX"}) {
            Contact c;
            c.qso_utc = "2025-05-05 05:05";
            c.callsign = call;
            db.add(c);
        }
        // Its call begins like the Japanese ones, so the fill would turn it into Japan if it did
        // not pass over contacts that already have an entity.
        Contact kept;
        kept.qso_utc = "2025-05-05 05:05";
        kept.callsign = "JA9KEPT";
        kept.dxcc = 999;
        kept.entity = "Imported entity";
        db.add(kept);
    }
    start();
    std::map<std::string, std::pair<std::string, std::string>> got;  // call -> (dxcc, entity)
    std::map<std::string, std::string> countries;                    // call -> country
    for (const Row& r : app->db().rows()) {
        // The word "NULL" keeps an unset number apart from an empty or zero one when the maps are
        // compared.
        got[r.str("callsign")] = {r.is_null("dxcc") ? "NULL" : r.str("dxcc"), r.str("entity")};
        countries[r.str("callsign")] = r.str("country");
    }
    const std::map<std::string, std::pair<std::string, std::string>> want{
        {"JA1ABC", {"339", "Japan"}},    {"g4abc/p", {"223", "England"}}, {"W1AW/MM", {"NULL", ""}},
        {"[exec rm]", {"NULL", ""}},     {"KH6XX", {"110", "Hawaii"}},    {"JA9KEPT", {"999", "Imported entity"}}};
    EXPECT_EQ(got, want);
    // The country follows the entity, as the world map names it.
    const std::map<std::string, std::string> want_countries{
        {"JA1ABC", "Japan"},  {"g4abc/p", "United Kingdom"},          {"W1AW/MM", ""},
        {"[exec rm]", ""},    {"KH6XX", "United States of America"}, {"JA9KEPT", "Imported entity"}};
    EXPECT_EQ(countries, want_countries);
    EXPECT_EQ(app->status().text(), "Ready");
    // Nothing left that a second pass could fill.
    EXPECT_EQ(app->db().fill_missing_entities([&](Contact& c) { app->log().fill_entity(c); }), 0);
}

TEST_F(DxccWindow, DamagedPrefixFileIsReportedOnceAndSavingGoesOn) {
    std::filesystem::create_directories(data_dir());
    // The header has "xx" where the format wants the ITU zone, a number, so the file cannot be
    // read.
    write_file(std::filesystem::path(data_dir()) / "cty.dat", "Japan:  25:  xx:  AS:  36.40:  -138.38:  -9.0:  JA:\n    JA;\n");
    start();
    EXPECT_EQ(app->status().text().rfind("Country-prefix file unreadable: ", 0), 0u) << app->status().text();

    // Without any table (none could ever be read), contacts are saved with the entity empty.
    dxcc::PrefixTable none("/nonexistent/cty.dat", "/nonexistent/cty.csv");
    EXPECT_EQ(none.reload(data_dir()).rfind("Country-prefix file unreadable: ", 0), 0u);
    // The same failure gives an empty string the second time, so a repeated reload does not repeat
    // the message.
    EXPECT_EQ(none.reload(data_dir()), "");  // said once
    app->log().set_prefix_table(&none);
    set_field("callsign", "JA1ABC");
    // Set by hand, because without a table nothing can fill it; the check that follows must leave
    // it alone.
    set_field("country", "Japan");
    leave_callsign("JA1ABC");
    EXPECT_EQ(line(), "NEW STATION: No previous contacts with JA1ABC.");
    EXPECT_EQ(field("country"), "Japan");
    app->log().save_qso();
    ASSERT_EQ(app->status().text(), "Saved contact with JA1ABC (no frequency: band Other)");
    Row r = app->db().rows().at(0);
    EXPECT_TRUE(r.is_null("dxcc"));
    EXPECT_EQ(r.str("entity"), "");
    EXPECT_TRUE(r.is_null("cq_zone"));
    // The log was given the address of the local table, which ends with this test body while the
    // app lives on in the fixture. The app's own table therefore goes back first.
    app->log().set_prefix_table(&app->prefixes());
}

// The helpers take their text from the Tk trees rather than from the window's data, so the
// formatting of the cells is tested along with the counts.
class AwardWindowTest : public DxccWindow {
protected:
    dxcc::AwardWindow& awards() { return app->awards(); }
    std::string cell(const std::string& band, dxcc::AwardCategory c) {
        std::string row = awards().row_of(band);
        // A band without a row gives this marker, which no count can be mistaken for, instead of a
        // Tk error about an unknown item.
        if (row.empty()) return "<no row>";
        return ip().str({awards().table(), "set", row, dxcc::AwardWindow::column_of(c)});
    }
    // One row of worked counts: DXCC, states, counties, grids, hunted, activated (each cell's
    // " (n confirmed)" left out; confirmed_counts() reads those).
    std::vector<std::string> counts(const std::string& band) {
        std::vector<std::string> out;
        for (dxcc::AwardCategory c : dxcc::AWARD_CATEGORIES) {
            std::string t = cell(band, c);
            // "2 / 50 (1 confirmed)" gives "2 / 50". A cell without the bracket gives npos and so
            // stays whole.
            out.push_back(t.substr(0, t.find(" (")));
        }
        return out;
    }
    std::vector<std::string> confirmed_counts(const std::string& band) {
        std::vector<std::string> out;
        for (dxcc::AwardCategory c : dxcc::AWARD_CATEGORIES) {
            std::string t = cell(band, c);
            size_t open = t.find(" (");
            // Cuts out the number after the bracket. In "1 / 50 (1 confirmed)" the " (" is at 6,
            // the number starts at 8 and the next blank is at 9, so 9 - 6 - 2 = 1 character is
            // taken.
            out.push_back(open == std::string::npos ? "<none>" : t.substr(open + 2, t.find(' ', open + 2) - open - 2));
        }
        return out;
    }
    std::vector<std::string> bands() {
        std::vector<std::string> out;
        for (const std::string& item : tree_items(awards().table())) out.push_back(tree_values(awards().table(), item)[0]);
        return out;
    }
    // A real double-click in the middle of a tree's cell.
    void double_click_in(const std::string& t, const std::string& item, const std::string& column) {
        // The tree must be laid out before bbox can answer. For a cell that is not visible bbox
        // returns an empty list, which the size check catches.
        ip().update();
        std::vector<tk::Obj> bb = ip().call({t, "bbox", item, column}).elements();
        ASSERT_EQ(bb.size(), 4u) << item;
        // bbox gives x, y, width and height, so the middle is the start plus half the size.
        const long long x = bb[0].as_int() + bb[2].as_int() / 2, y = bb[1].as_int() + bb[3].as_int() / 2;
        // Two presses at the same spot are what Tk recognises as a double-click, so the window's
        // own binding runs.
        for (int i = 0; i < 2; ++i) {
            ip().call({"event", "generate", t, "<ButtonPress-1>", "-x", x, "-y", y});
            ip().call({"event", "generate", t, "<ButtonRelease-1>", "-x", x, "-y", y});
        }
        ip().update();
    }
    void double_click(const std::string& band, dxcc::AwardCategory c) {
        double_click_in(awards().table(), awards().row_of(band), dxcc::AwardWindow::column_of(c));
    }
    // The drill-down's rows: (name, contacts, confirmed).
    std::vector<std::vector<std::string>> items() {
        std::vector<std::vector<std::string>> out;
        for (const std::string& item : tree_items(awards().items_table()))
            out.push_back(tree_values(awards().items_table(), item));
        return out;
    }
    // A double-click on the drill-down's row of that name.
    void double_click_item(const std::string& name) {
        // Stops at the first row with that name. A missing name is recorded as a failure, but the
        // calling test goes on.
        for (const std::string& item : tree_items(awards().items_table()))
            if (tree_values(awards().items_table(), item)[0] == name)
                return double_click_in(awards().items_table(), item, "#1");
        ADD_FAILURE() << "no row " << name;
    }
    // The listed contacts: (callsign, band, key column).
    std::vector<std::vector<std::string>> listed() {
        std::vector<std::vector<std::string>> out;
        const std::string t = awards().contacts_table();
        for (const std::string& item : tree_items(t)) {
            auto v = tree_values(t, item);
            out.push_back({v[1], v[2], v[4]});
        }
        return out;
    }
};

using dxcc::AwardCategory;
using Lines = std::vector<std::vector<std::string>>;

TEST_F(AwardWindowTest, CountsFollowSavesEditsAndDeletes) {
    start_with_cty();
    // The expected totals follow from these six contacts. Japan, the US, Germany and England make
    // 4 entities. Grids count by their first four characters in capitals: PM95, PM96, FN31, FN20
    // and JO31 make 5. US-0001 is hunted twice but counts once, so with US-0002 there are 2 parks.
    log_contact("JA1ABC", "20m", "", "", "PM95", "", "");
    log_contact("JA1DEF", "15m", "", "", "pm96ab", "", "");
    log_contact("W1AW", "20m", "ct", "09003", "FN31pr", "", "US-0001, us-0002");
    log_contact("K2ABC", "40m", "NJ", "34021", "FN20", "US-1234", "");
    const long long dl = log_contact("DL1ABC", "20m", "", "", "JO31", "", "");
    const long long g = log_contact("G4ABC", "40m", "", "", "", "", "US-0001");
    // The contacts went past the form, so the log list has to be read again before the delete
    // below can select one of them.
    app->log().refresh_log();
    // The county set gives the county total.
    app->boundaries()._set_geojson(maps::load_boundary_file(fixture_path("counties_small.geojson"), maps::SetKind::Counties));
    // The total is taken from the loaded set, so the expected text follows the fixture. Without a
    // county set the cell shows the bare count, as the confirmation test at the end expects.
    const std::string counties_of = " / " + std::to_string(app->boundaries().features().size());

    show_page(app->pages().map_tab);
    ip().call({app->pages().map_tab + ".colors.awards", "invoke"});
    ASSERT_TRUE(awards().is_open());
    EXPECT_EQ(ip().str({"wm", "title", awards().window()}), "Award Progress");
    // After the total come the bands that have contacts, longest wavelength first.
    EXPECT_EQ(bands(), (std::vector<std::string>{"All bands", "40m", "20m", "15m"}));
    EXPECT_EQ(counts("All bands"), (std::vector<std::string>{"4", "2 / 50", "2" + counties_of, "5", "2", "1"}));
    EXPECT_EQ(counts("20m"), (std::vector<std::string>{"3", "1 / 50", "1" + counties_of, "3", "2", "0"}));
    EXPECT_EQ(counts("40m"), (std::vector<std::string>{"2", "1 / 50", "1" + counties_of, "1", "1", "1"}));

    // An edit (the row changed in the store, then announced as every edit path does).
    ASSERT_EQ(sqlite3_exec(app->db().conn(),
                           ("UPDATE qsos SET band='20m', grid='IO91' WHERE id=" + std::to_string(g)).c_str(), nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // The raw UPDATE tells nobody; this signal is what makes the open window count again.
    app->log().contacts_changed.emit();
    // G4ABC moved here from 40m with grid IO91, so entities and grids go from 3 to 4. Its park
    // US-0001 was already hunted on 20m by way of W1AW, so that count stays 2, while on 40m it
    // drops to 0.
    EXPECT_EQ(counts("20m"), (std::vector<std::string>{"4", "1 / 50", "1" + counties_of, "4", "2", "0"}));
    EXPECT_EQ(counts("40m"), (std::vector<std::string>{"1", "1 / 50", "1" + counties_of, "1", "0", "1"}));

    // A delete through the log list.
    ip().call({app->log().tree(), "selection", "set", std::to_string(dl)});
    // The delete asks for confirmation, so the answer must be waiting before it is called.
    dialogs->yes_no_answers.push_back(true);
    app->log().delete_selected();
    // Germany leaves, so 4 entities become 3. The grids stay at 5, because JO31 goes but IO91 came
    // in with the edit.
    EXPECT_EQ(counts("All bands"), (std::vector<std::string>{"3", "2 / 50", "2" + counties_of, "5", "2", "1"}));
    EXPECT_EQ(counts("20m"), (std::vector<std::string>{"3", "1 / 50", "1" + counties_of, "3", "2", "0"}));

    // A save through the form.
    set_field("callsign", "VE3ABC");
    set_field("frequency", "7.074");
    set_field("grid", "FN03");
    set_field("state", "ON");  // a province: no US state
    app->log().save_qso();
    ASSERT_EQ(app->status().text(), "Saved contact with VE3ABC");
    EXPECT_EQ(counts("40m"), (std::vector<std::string>{"2", "1 / 50", "1" + counties_of, "2", "0", "1"}));
    // Six contacts at first, one deleted and one saved, make six again.
    EXPECT_EQ(ip().str({awards().window() + ".body.summary", "cget", "-text"}),
              "Counted from 6 contacts \u2022 Double-click a count to list what it counts.");

    // Closed, it reads nothing; opened again it is current.
    ip().call({"destroy", awards().window()});
    EXPECT_FALSE(awards().is_open());
    // With the window closed the signal must neither open it nor fail. VP8ABC is then logged
    // without any signal, so the 4 below (Japan, the US, England and the Falkland Islands) proves
    // that opening reads the log afresh.
    app->log().contacts_changed.emit();
    log_contact("VP8ABC", "20m");
    app->map().award_progress_asked.emit();
    EXPECT_EQ(cell("20m", AwardCategory::Dxcc), "4 (0 confirmed)");
}

// A count's double-click lists what it counts, each with its contacts and confirmed ones; a
// double-click on one of those lists its contacts.
TEST_F(AwardWindowTest, DoubleClickListsWhatACountCountsThenItsContacts) {
    start_with_cty();
    log_contact("JA1ABC", "20m", "", "", "PM95");
    const long long w1aw = log_contact("W1AW", "20m", "CT", "09003", "FN31", "", "US-0001,US-0002");
    log_contact("W1XX", "20m", "CT", "09003", "FN31");
    log_contact("DL1ABC", "40m", "", "", "JO31");
    log_contact("G4ABC", "40m", "", "", "", "us-5555");
    // Only W1AW has a card, so each confirmed count of 1 below comes from this contact.
    app->db().confirmations().set_cards(w1aw, false, true);
    app->map().award_progress_asked.emit();
    ASSERT_TRUE(awards().is_open());
    EXPECT_EQ(ip().str({awards().window() + ".body.summary", "cget", "-text"}),
              "Counted from 5 contacts \u2022 Double-click a count to list what it counts.");

    double_click("20m", AwardCategory::Dxcc);
    ASSERT_FALSE(awards().items_window().empty());
    EXPECT_EQ(ip().str({"wm", "title", awards().items_window()}), "DXCC entities \u2014 20m");
    EXPECT_EQ(ip().str({awards().items_table(), "heading", "key", "-text"}), "Entity");
    EXPECT_EQ(items(), (Lines{{"Japan", "1", "0"}, {"United States of America", "2", "1"}}));
    EXPECT_EQ(ip().str({awards().items_window() + ".body.summary", "cget", "-text"}),
              "DXCC entities on 20m: 2 worked (1 confirmed) \u2022 Double-click one to list its contacts.");
    EXPECT_FALSE(ip().call({"winfo", "exists", ".award_contacts"}).as_bool()) << "no contact list before a pick";

    double_click_item("United States of America");
    ASSERT_TRUE(ip().call({"winfo", "exists", awards().contacts_window()}).as_bool());
    // Newest first; equal times: the later contact first.
    EXPECT_EQ(listed(), (Lines{{"W1XX", "20m", "United States of America"}, {"W1AW", "20m", "United States of America"}}));
    EXPECT_EQ(ip().str({awards().contacts_window() + ".body.summary", "cget", "-text"}),
              "DXCC entities on 20m, United States of America: 2 contacts (1 confirmed)");

    // The list window is still open from the first pick and must switch to the new count.
    double_click("All bands", AwardCategory::Counties);
    EXPECT_EQ(items(), (Lines{{"09003", "2", "1"}}));
    double_click_item("09003");
    EXPECT_EQ(listed(), (Lines{{"W1XX", "20m", "09003"}, {"W1AW", "20m", "09003"}}));
    double_click("All bands", AwardCategory::ParksHunted);
    EXPECT_EQ(ip().str({awards().items_table(), "heading", "key", "-text"}), "Their POTA #");
    // One contact that names two parks counts for both, and its single card confirms both.
    EXPECT_EQ(items(), (Lines{{"US-0001", "1", "1"}, {"US-0002", "1", "1"}}));
    double_click_item("US-0002");
    EXPECT_EQ(listed(), (Lines{{"W1AW", "20m", "US-0001, US-0002"}}));
    EXPECT_EQ(ip().str({awards().contacts_window() + ".body.summary", "cget", "-text"}),
              "POTA parks hunted on all bands, US-0002: 1 contact (1 confirmed)");
    // The reference was logged as us-5555 and is listed in capitals. With a single entry the hint
    // says "click it" instead of "click one".
    double_click("40m", AwardCategory::ParksActivated);
    EXPECT_EQ(items(), (Lines{{"US-5555", "1", "0"}}));
    EXPECT_EQ(ip().str({awards().items_window() + ".body.summary", "cget", "-text"}),
              "POTA parks activated on 40m: 1 worked (0 confirmed) \u2022 Double-click it to list its contacts.");
    double_click("40m", AwardCategory::Grids);
    EXPECT_EQ(items(), (Lines{{"JO31", "1", "0"}}));
    double_click_item("JO31");
    EXPECT_EQ(listed(), (Lines{{"DL1ABC", "40m", "JO31"}}));

    // The whole cell's contacts, as the window's own call lists them.
    awards().show_award_contacts("20m", AwardCategory::Dxcc);
    EXPECT_EQ(listed(), (Lines{{"W1XX", "20m", "United States of America"},
                              {"W1AW", "20m", "United States of America"},
                              {"JA1ABC", "20m", "Japan"}}));
    // The whole cell is counted both ways: two entities, but three contacts, as W1AW and W1XX
    // share one.
    EXPECT_EQ(ip().str({awards().contacts_window() + ".body.summary", "cget", "-text"}),
              "DXCC entities on 20m: 2 worked in 3 contacts");
    // The item list still shows the 40m grids, so this brings the contact list back from the whole
    // cell to one grid for the check that follows.
    double_click_item("JO31");

    // Both open lists follow the log.
    log_contact("DL2ABC", "40m", "", "", "jo31qm");
    app->log().contacts_changed.emit();
    EXPECT_EQ(items(), (Lines{{"JO31", "2", "0"}}));
    EXPECT_EQ(listed(), (Lines{{"DL2ABC", "40m", "JO31"}, {"DL1ABC", "40m", "JO31"}}));
    // The band column is no cell of a count.
    ip().call({"destroy", awards().items_window()});
    const std::string t = awards().table();
    std::vector<tk::Obj> bb = ip().call({t, "bbox", awards().row_of("20m"), "#1"}).elements();
    ASSERT_EQ(bb.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        ip().call({"event", "generate", t, "<ButtonPress-1>", "-x", bb[0].as_int() + 5, "-y", bb[1].as_int() + 5});
        ip().call({"event", "generate", t, "<ButtonRelease-1>", "-x", bb[0].as_int() + 5, "-y", bb[1].as_int() + 5});
    }
    ip().update();
    EXPECT_FALSE(ip().call({"winfo", "exists", awards().items_window()}).as_bool());
}

// The window patched with the rows written since it read the log shows exactly what a window
// reading the whole log shows: counts, summary and the lists behind cells, through random saves,
// edits and deletes (window open and closed), many rows written at once, and an import's write
// through another connection.
TEST_F(AwardWindowTest, PatchedCountsAndListsEqualAWholeRead) {
    start_with_cty();
    app->boundaries()._set_geojson(maps::load_boundary_file(fixture_path("counties_small.geojson"), maps::SetKind::Counties));
    // The fixed seed makes a failing round come back when the same build is run again.
    std::mt19937 rng(7);
    auto pick = [&](std::vector<std::string> options) { return options[rng() % options.size()]; };
    const std::vector<std::string> calls{"JA1ABC", "W1AW", "K2ABC", "DL1ABC", "G4ABC", "VE3ABC", "VP8ABC", "ZZ9ZZ"};
    // Mixes values that count with awkward ones: empty fields, lower case, a Canadian province, a
    // three-digit FIPS, a grid whose letters lie beyond R and a call with no entity.
    auto add_random = [&] {
        log_contact(pick(calls), pick({"20m", "40m", "15m", "", "11m"}), pick({"", "CT", "nj", "ON"}),
                    pick({"", "09003", "34021", "123"}), pick({"", "FN31pr", "jo62", "XX99"}), pick({"", "US-1234"}),
                    pick({"", "US-0001", "us-0002, US-0001"}));
    };
    for (int i = 0; i < 30; ++i) add_random();
    auto ids = [&] {
        std::vector<long long> out;
        Statement st(app->db().conn(), "SELECT id FROM qsos ORDER BY id");
        while (st.step()) out.push_back(st.column_int(0));
        return out;
    };
    auto edit_random = [&] {
        // Read anew for each edit, as earlier steps add and delete rows. The log must hold at
        // least one contact, because the index is taken modulo their number.
        const std::vector<long long> all = ids();
        Statement st(app->db().conn(), "UPDATE qsos SET band=?, state=?, fips=?, grid=?, their_pota_ref=?, dxcc=? WHERE id=?");
        st.bind(1, pick({"20m", "40m", "10m"})).bind(2, pick({"", "OH", "CT"})).bind(3, pick({"", "09003", "39035"}));
        // The number becomes 0, 145 or 290 while the entity's name stays as it was, so the two can
        // disagree; the patched and the whole read must still treat such a row alike.
        st.bind(4, pick({"", "EM79", "FN31"})).bind(5, pick({"", "US-0002"})).bind(6, static_cast<long long>(rng() % 3 * 145));
        st.bind(7, all[rng() % all.size()]);
        st.run();
    };
    // What a window shows: every row of the table, the summary, and the list behind each cell of
    // all bands and of one band.
    auto shown = [&](dxcc::AwardWindow& w, const std::string& band) {
        std::vector<std::vector<std::string>> out;
        for (const std::string& item : tree_items(w.table())) out.push_back(tree_values(w.table(), item));
        out.push_back({ip().str({w.window() + ".body.summary", "cget", "-text"})});
        for (const std::string& b : {std::string("All bands"), band})
            for (AwardCategory c : dxcc::AWARD_CATEGORIES) {
                w.show_award_contacts(b, c);
                out.push_back({ip().str({w.contacts_window() + ".body.summary", "cget", "-text"})});
                for (const std::string& item : tree_items(w.contacts_table()))
                    out.push_back(tree_values(w.contacts_table(), item));
                w.show_award_items(b, c);
                out.push_back({ip().str({w.items_window() + ".body.summary", "cget", "-text"})});
                for (const std::string& item : tree_items(w.items_table()))
                    out.push_back(tree_values(w.items_table(), item));
            }
        // The lists are closed again, so the next window compared does not start with lists left
        // open by this one.
        ip().call({"destroy", w.contacts_window()});
        ip().call({"destroy", w.items_window()});
        return out;
    };
    app->map().award_progress_asked.emit();
    for (int round = 0; round < 24; ++round) {
        // Rounds 1, 4, 7 and so on write while the window is closed. Bulk writes come in rounds 2,
        // 6, 10 and so on, so rounds 10 and 22 test both together.
        const bool closed = round % 3 == 1;
        if (closed) ip().call({"destroy", awards().window()});
        if (round % 4 == 2) {
            // Many rows at once (the entity fill, say): read whole again.
            Statement begin(app->db().conn(), "BEGIN");
            begin.run();
            // The log holds at most a few hundred contacts, so the same rows are written many
            // times over; the number of writes is what is large here. The transaction spares a
            // disk commit for each of them.
            for (int i = 0; i < 5001; ++i) edit_random();
            Statement commit(app->db().conn(), "COMMIT");
            commit.run();
        } else if (round == 9) {
            // An import's write through its own connection.
            sqlite3* other = nullptr;
            // SQLite's update hooks and change counters work per connection, so the app's own
            // connection learns nothing of these rows through them. The window has to notice the
            // change in another way.
            ASSERT_EQ(sqlite3_open(sqlite3_db_filename(app->db().conn(), "main"), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "UPDATE qsos SET band='17m' WHERE id%2=0", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);
        } else {
            const int ops = 1 + static_cast<int>(rng() % 6);
            // A few changes at a time, up to six, are the case in which the window can patch its
            // counts.
            for (int k = 0; k < ops; ++k) {
                const unsigned what = rng() % 3;
                if (what == 0) {
                    add_random();
                } else if (what == 1) {
                    edit_random();
                } else {
                    const std::vector<long long> all = ids();
                    app->db().remove(all[rng() % all.size()]);
                }
            }
        }
        // Sent with the window closed as well; it is then opened afterwards and must have missed
        // nothing.
        app->log().contacts_changed.emit();
        if (closed) app->map().award_progress_asked.emit();
        ASSERT_TRUE(awards().is_open());
        // The band may have no contacts, such as 17m, which first appears with the write in round
        // 9. Its empty lists must agree too.
        const std::string band = pick({"20m", "40m", "10m", "17m"});
        const auto patched = shown(awards(), band);
        // The app's window is closed before the second one opens, and that one before the app's
        // opens again, so the two never share the screen or their list windows.
        ip().call({"destroy", awards().window()});
        {
            // A newly made window has no earlier counts to patch and so must read the whole log.
            // It gets the same county total as the app's own, or the county cells would differ.
            dxcc::AwardWindow whole(app->ui(), app->db(),
                                    [this] { return static_cast<long long>(app->boundaries().features().size()); });
            whole.open_award_progress();
            EXPECT_EQ(shown(whole, band), patched) << "round " << round;
            ip().call({"destroy", whole.window()});
        }
        // Opened again so that the next round's writes meet a window that has already read the
        // log.
        app->map().award_progress_asked.emit();
    }
}

}  // namespace

namespace {

TEST_F(DxccWindow, EveryWayIntoTheLogStoresTheEntity) {
    start_with_cty();
    // Returns the name and number together, such as "Japan/339", or "none" while no contact with
    // that call exists; the wait for the import relies on "none".
    auto entity_of = [&](const std::string& call) {
        Statement st(app->db().conn(), "SELECT entity, dxcc FROM qsos WHERE callsign=?");
        st.bind(1, call);
        return st.step() ? st.column_text(0).value_or("") + "/" + std::to_string(st.column_int(1)) : std::string("none");
    };
    // An edit that changes the callsign moves the contact to the new call's entity.
    set_field("callsign", "JA1XYZ");
    ip().call({"::lb::save_qso"});
    const std::string japan = entity_of("JA1XYZ");
    ASSERT_NE(japan.rfind("Japan/", 0), std::string::npos) << japan;
    const long long id = app->db().last_insert_id();
    app->log().list().select(id);
    ip().call({app->pages().log_tab + ".toolbar.edit", "invoke"});
    ASSERT_TRUE(app->log().editing());
    // The same contact is saved under another call. If saving an edit did not work out the entity
    // anew, K1ABC would still carry Japan's.
    set_field("callsign", "K1ABC");
    ip().call({"::lb::save_qso"});
    EXPECT_EQ(entity_of("K1ABC").rfind("United States of America/", 0), 0u) << entity_of("K1ABC");

    // An imported contact gets its entity on the import's own thread.
    const auto file = std::filesystem::path(data_dir()) / "one.adi";
    // The record has no entity or country field, so what is stored must come from the callsign.
    write_file(file, "<EOH>\n<CALL:6>JA2ABC<QSO_DATE:8>20260102<TIME_ON:4>1200<BAND:3>20m<MODE:3>SSB<EOR>\n");
    dialogs->file_answers.push_back(file.string());
    ip().call({app->pages().log_tab + ".toolbar.import_adif", "invoke"});
    // The button returns before the import is done, so the store is polled, with Tk events
    // running, until the contact is there.
    ASSERT_TRUE(pump_until([&] { return entity_of("JA2ABC") != "none"; }, 10000));
    EXPECT_EQ(entity_of("JA2ABC"), japan);
}

}  // namespace

namespace {

TEST_F(DxccWindow, SavedStraightFromTheCallsignTheCountryIsTheEntitysUnlessSomethingElseSetIt) {
    start_with_cty();
    auto stored_country = [&](const std::string& call) {
        Statement st(app->db().conn(), "SELECT country FROM qsos WHERE callsign=?");
        st.bind(1, call);
        return st.step() ? st.column_text(0).value_or("") : std::string("none");
    };
    set_field("callsign", "JA1XYZ");  // no focus change: saved at once
    ip().call({"::lb::save_qso"});
    EXPECT_EQ(stored_country("JA1XYZ"), "Japan");
    // The country filled in for JA1XYZ must not carry over into the next contact.
    set_field("callsign", "K1ABC");
    ip().call({"::lb::save_qso"});
    EXPECT_EQ(stored_country("K1ABC"), "United States of America");
    // A country put there by other means than this form's fill is kept.
    set_field("country", "Atlantis [x]");
    set_field("callsign", "JA2ABC");
    ip().call({"::lb::save_qso"});
    EXPECT_EQ(stored_country("JA2ABC"), "Atlantis [x]");
}

}  // namespace

TEST_F(AwardWindowTest, CountsShowWhatLotwAndPaperCardsConfirm) {
    start_with_cty();
    const long long ja = log_contact("JA1ABC", "20m", "", "", "PM95", "", "");
    log_contact("JA1DEF", "15m", "", "", "PM96", "", "");
    const long long w1 = log_contact("W1AW", "20m", "CT", "09003", "FN31", "", "US-0001");
    const long long dl = log_contact("DL1ABC", "20m", "", "", "JO31", "", "");
    // LoTW confirms JA1ABC; a paper card confirms W1AW; eQSL alone does not count.
    app->db().confirmations().apply(QslService::lotw, {{ja, "20260101"}});
    app->db().confirmations().set_cards(w1, false, true);
    app->db().confirmations().apply(QslService::eqsl, {{dl, "20260101"}});
    show_page(app->pages().map_tab);
    ip().call({app->pages().map_tab + ".colors.awards", "invoke"});
    ASSERT_TRUE(awards().is_open());
    EXPECT_EQ(counts("All bands"), (std::vector<std::string>{"3", "1 / 50", "1", "4", "1", "0"}));
    // Japan and the US are the 2 confirmed entities, PM95 and FN31 the 2 confirmed grids. Germany
    // and JO31 stay out, as eQSL is their only confirmation so far.
    EXPECT_EQ(confirmed_counts("All bands"), (std::vector<std::string>{"2", "1", "1", "2", "1", "0"}));
    // Japan is confirmed by the 20m contact alone, so the 15m row shows 0: a confirmation counts
    // on the band of its own contact.
    EXPECT_EQ(confirmed_counts("15m"), (std::vector<std::string>{"0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(cell("20m", AwardCategory::Dxcc), "3 (2 confirmed)");
    // A confirmation written later reaches the open window.
    app->db().confirmations().apply(QslService::lotw, {{dl, "20260102"}});
    // Confirmations are stored apart from any save or edit of a contact, so the window is told to
    // count again directly.
    app->awards().refresh();
    EXPECT_EQ(cell("20m", AwardCategory::Dxcc), "3 (3 confirmed)");
}
