/*
 * Exercises the log store on real SQLite files: schema and migration, order and filters of the
 * contact queries, colours and settings, the park list, odd input, change notices and the patched
 * award log. A test gets its own temp folder from the fixture, opens a Database there, adds
 * contacts built by the helpers and compares whole result lists, so order is checked along with
 * content. raw_exec reaches the same file over a second connection, to lay down an old schema,
 * plant a trigger or write from outside the open Database. Many expectations count on ids running
 * 1, 2, 3 in insertion order, so a contact added or moved early in a test shifts the values
 * expected later.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <sqlite3.h>

#include "store/database.h"
#include "support/temp_dir.h"

namespace {

// Tests that don't depend on the time pass "t" as utc. The fixed band, mode and frequency are
// expected by name in the history and POTA tests, so changing them here breaks those.
Contact contact(const std::string& utc, const std::string& call, const std::string& fips = "",
                const std::string& country = "", const std::string& grid = "") {
    Contact c;
    c.qso_utc = utc;
    c.callsign = call;
    c.frequency = "14.074";
    c.band = "20m";
    c.mode = "FT8";
    c.fips = fips;
    c.country = country;
    c.grid = grid;
    c.lookup_source = "automatic/manual";
    c.pota_role = "Not POTA";
    return c;
}

// Keeps the order of the rows, so a comparison with a list also checks the query's sorting. For
// typed results, field() does the same through a pointer to member.
std::vector<std::string> column(const std::vector<Row>& rows, const char* name) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.str(name));
    return out;
}

// One member of each typed result, in order.
template <class T, class M>
std::vector<std::string> field(const std::vector<T>& rows, M T::*member) {
    std::vector<std::string> out;
    for (const T& r : rows) out.push_back(r.*member);
    return out;
}

// Opens a connection of its own, which SQLite treats as another writer even while a Database has
// the file open. It creates a missing file but not missing folders. The ASSERT macros need a void
// function, and a failed one leaves only this helper, not the calling test.
void raw_exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// GoogleTest builds a new fixture for each test, so no log file is shared between them.
class DatabaseTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in order of
    // declaration. The two nested folders don't exist yet, so opening a Database here also checks
    // that it makes them.
    std::string path = (dir / "nested" / "folder" / "logbook.db").string();
};

// The column names are read from a row, so one contact has to be stored before they can be
// compared.
TEST_F(DatabaseTest, NewFileHasAllTablesAndColumnsInOrder) {
    Database db(path);
    db.add(contact("2026-01-01 10:00", "K1ABC"));
    auto rows = db.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].columns(),
              (std::vector<std::string>{"id", "qso_utc", "callsign", "frequency", "band", "mode", "rst_sent",
                                        "rst_received", "grid", "state", "county", "fips", "notes", "lookup_source",
                                        "created_at", "pota_role", "my_pota_ref", "their_pota_ref", "country",
                                        "adif_extra", "dxcc", "entity", "continent", "cq_zone", "itu_zone"}));
    EXPECT_EQ(rows[0].str("id"), "1");
    EXPECT_FALSE(rows[0].str("created_at").empty());
    EXPECT_EQ(db.pota_park_count(), 0);
    EXPECT_TRUE(db.custom_colors().empty());
    EXPECT_EQ(db.get_setting("missing", "fallback"), "fallback");
}

// The old table has 16 columns, and 9 are missing from it. Old columns keep their places and the
// new ones follow, so my_pota_ref stays at index 15 and pota_role lands at 16, the reverse of a
// new file. Code that reads by position would therefore differ between the two; names hold for
// both.
TEST_F(DatabaseTest, MigrationAddsOnlyMissingColumnsAtTheEnd) {
    // raw_exec runs before any Database has made the folders, and SQLite doesn't make them itself.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    raw_exec(path,
             "CREATE TABLE qsos (id INTEGER PRIMARY KEY, qso_utc TEXT NOT NULL, callsign TEXT NOT NULL,"
             " frequency TEXT, band TEXT, mode TEXT, rst_sent TEXT, rst_received TEXT, grid TEXT, state TEXT,"
             " county TEXT, fips TEXT, notes TEXT, lookup_source TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
             " my_pota_ref TEXT DEFAULT '');"
             "INSERT INTO qsos (qso_utc, callsign) VALUES ('2020-05-05 12:00', 'W1OLD');");
    // The second pass opens the file already migrated. Adding a column that exists is an error in
    // SQLite, so the migration has to look at what is there first; 25 columns both times shows
    // that it does.
    for (int open = 0; open < 2; ++open) {
        Database db(path);
        auto rows = db.rows();
        ASSERT_EQ(rows.size(), 1u);
        const auto& cols = rows[0].columns();
        ASSERT_EQ(cols.size(), 25u);
        EXPECT_EQ(cols[15], "my_pota_ref");
        EXPECT_EQ(cols[16], "pota_role");
        EXPECT_EQ(cols[17], "their_pota_ref");
        EXPECT_EQ(cols[18], "country");
        EXPECT_EQ(cols[19], "adif_extra");
        EXPECT_EQ(cols[24], "itu_zone");
        // The old row gets no entity number, which must read as null and not as 0, while the text
        // column pota_role gets a value that isn't null.
        EXPECT_TRUE(rows[0].is_null("dxcc"));
        EXPECT_EQ(rows[0].str("country"), "");
        EXPECT_FALSE(rows[0].is_null("pota_role"));
    }
}

// A1 and C3 share a time, so the higher id, C3, comes first. An empty time sorts below any other
// text and ends up last.
TEST_F(DatabaseTest, RowsOrderNewestFirstTiesByHigherId) {
    Database db(path);
    db.add(contact("2026-01-02 10:00", "A1"));
    db.add(contact("2026-01-03 10:00", "B2"));
    db.add(contact("2026-01-02 10:00", "C3"));
    db.add(contact("", "D4"));
    EXPECT_EQ(column(db.rows(), "callsign"), (std::vector<std::string>{"B2", "C3", "A1", "D4"}));
}

// Each query has its own filter. worked() takes the five-character fips 06037 and leaves out
// 123456, the empty one and 1234. countries_worked() leaves out blank names. map_qsos() measures
// the grid without its outer spaces: "  FN2  " has three characters left and is dropped, " PM95 "
// has four and stays.
TEST_F(DatabaseTest, MapQueriesFilterAndHonourTheBaseline) {
    Database db(path);
    db.add(contact("t", "A", "06037", "Canada", "FN20"));
    db.add(contact("t", "B", "123456", "   ", "FN"));
    db.add(contact("t", "C", "", "", "  FN2  "));
    db.add(contact("t", "D", "1234", "Japan", " PM95 "));
    EXPECT_EQ(field(db.worked(), &WorkedArea::key), (std::vector<std::string>{"06037"}));
    EXPECT_EQ(field(db.countries_worked(), &WorkedArea::key), (std::vector<std::string>{"Canada", "Japan"}));
    EXPECT_EQ(field(db.map_qsos(), &MapQso::callsign), (std::vector<std::string>{"A", "D"}));

    db.set_color("06037", "#112233");
    db.set_color("WORLD:CANADA", "#445566");
    // Clearing deletes no contact. It stores the highest id, 4, as the baseline, and the map
    // queries then pass over contacts up to that id; the custom colours of counties and countries
    // do go. The next contact, E with id 5, counts again, and rows() still returns all five.
    db.clear_map_progress();
    EXPECT_EQ(db.get_setting("map_after_id"), "4");
    EXPECT_TRUE(db.worked().empty());
    EXPECT_TRUE(db.countries_worked().empty());
    EXPECT_TRUE(db.map_qsos().empty());
    EXPECT_TRUE(db.custom_colors().empty());
    db.add(contact("t", "E", "01001", "Chile", "FF46"));
    EXPECT_EQ(field(db.worked(), &WorkedArea::key), (std::vector<std::string>{"01001"}));
    EXPECT_EQ(db.rows().size(), 5u);

    // Ids are never given again: after the top contact is deleted the next one gets a new id,
    // above the baseline.
    db.remove(5);
    // F gets id 6 although 5 is free again. If ids were reused, a new contact could take one at or
    // below a stored baseline and never show on the map.
    db.add(contact("t", "F", "02020"));
    EXPECT_EQ(db.rows().front().str("id"), "6");
    EXPECT_EQ(field(db.worked(), &WorkedArea::key), (std::vector<std::string>{"02020"}));
}

// With no contacts there is no highest id, and the baseline must become 0 rather than an empty
// value. The first contact has id 1, which is above it.
TEST_F(DatabaseTest, ClearOnEmptyLogStoresZero) {
    Database db(path);
    db.clear_map_progress();
    EXPECT_EQ(db.get_setting("map_after_id"), "0");
    db.add(contact("t", "A", "06037"));
    EXPECT_EQ(db.worked().size(), 1u);
}

TEST_F(DatabaseTest, ColorsAndSettingsUpsert) {
    Database db(path);
    db.set_color("06037", "#000000");
    db.set_color("06037", "#ffffff");
    EXPECT_EQ(db.custom_colors(), (std::map<std::string, std::string>{{"06037", "#ffffff"}}));
    db.set_setting("k", "1");
    db.set_setting("k", "2");
    EXPECT_EQ(db.get_setting("k"), "2");
}

// A callsign never worked gives zero and empty texts, not an error. Matching ignores case on both
// sides: "K1abc" finds the stored "k1abc" and "K1ABC".
TEST_F(DatabaseTest, CallsignHistory) {
    Database db(path);
    auto none = db.callsign_history("N0NE");
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(none.last_qso, "");
    EXPECT_EQ(none.bands, "");
    EXPECT_EQ(none.modes, "");

    db.add(contact("2026-01-01 10:00", "k1abc"));  // stored in lower case by hand
    Contact c = contact("2026-02-01 10:00", "K1ABC");
    c.band = "40m";
    c.mode = "SSB";
    db.add(c);
    // Added last but dated earliest, so last_qso has to come from the greatest time and not from
    // the newest id. It also repeats 20m and FT8, which must be listed once.
    db.add(contact("2025-12-01 10:00", "K1ABC"));
    auto h = db.callsign_history("K1abc");
    EXPECT_EQ(h.total, 3);
    EXPECT_EQ(h.last_qso, "2026-02-01 10:00");
    EXPECT_EQ(h.bands, "20m,40m");
    EXPECT_EQ(h.modes, "FT8,SSB");
}

TEST_F(DatabaseTest, ParkImportMergesWithManualParks) {
    Database db(path);
    db.add_manual_pota_park("US-0001", "Hand Park");
    db.add_manual_pota_park("US-9999", "Only Manual");
    // US-0001 exists as a manual park and takes the imported name. US-0002 is in the list twice
    // and the later entry replaces the earlier, so two manual parks and three entries make 3
    // parks, not 5.
    db.replace_pota_parks({{"US-0001", "Imported One", "US-CA", "CM87", "37.1", "-122.1", "1"},
                           {"US-0002", "Imported Two", "US-OR", "CN85", "45", "-122", "1"},
                           {"US-0002", "Later Wins", "US-OR", "CN85", "45", "-122", "0"}});
    EXPECT_EQ(db.pota_park_count(), 3);
    auto all = db.search_pota_parks("");
    EXPECT_EQ(column(all, "reference"), (std::vector<std::string>{"US-0001", "US-0002", "US-9999"}));
    EXPECT_EQ(column(all, "name"), (std::vector<std::string>{"Imported One", "Later Wins", "Only Manual"}));

    // A manual name change on an imported park keeps its other values.
    db.add_manual_pota_park("US-0001", "Renamed");
    auto one = db.search_pota_parks("us-0001");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].str("name"), "Renamed");
    EXPECT_EQ(one[0].str("location"), "US-CA");

    // A shorter list removes imported parks no longer listed; manual ones stay.
    db.replace_pota_parks({{"US-0003", "Three", "", "", "", "", ""}});
    // US-0002 was purely imported and is gone. US-0001 stays though the new list lacks it, because
    // the manual rename made it count as a manual park.
    EXPECT_EQ(column(db.search_pota_parks(""), "reference"),
              (std::vector<std::string>{"US-0001", "US-0003", "US-9999"}));
}

// The import has to be one transaction. US-0002 goes in before BAD is refused, so without a
// rollback the list would be left with part of the new import, or without the old park.
TEST_F(DatabaseTest, FailedImportLeavesParksUntouched) {
    Database db(path);
    db.replace_pota_parks({{"US-0001", "Kept", "", "", "", "", ""}});
    // A trigger makes the second insert fail mid-import.
    raw_exec(path,
             "CREATE TRIGGER refuse BEFORE INSERT ON pota_parks WHEN NEW.reference='BAD'"
             " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_THROW(db.replace_pota_parks({{"US-0002", "New", "", "", "", "", ""}, {"BAD", "x", "", "", "", "", ""}}),
                 StoreError);
    EXPECT_EQ(column(db.search_pota_parks(""), "name"), (std::vector<std::string>{"Kept"}));
}

TEST_F(DatabaseTest, SearchPatternsAndLimit) {
    Database db(path);
    std::vector<ParkRecord> parks;
    for (int i = 0; i < 250; ++i) {
        char ref[16];
        std::snprintf(ref, sizeof ref, "US-%04d", i);
        parks.push_back({ref, "Park " + std::to_string(i), "US-TX", "EM10", "", "", "1"});
    }
    parks.push_back({"K-1X2", "Odd", "", "", "", "", ""});
    db.replace_pota_parks(parks);
    // Blank text matches all 251 parks, and the default limit cuts the result to 200. The last
    // search passes 1000, so the limit doesn't hide any of its 250 matches.
    EXPECT_EQ(db.search_pota_parks("   ").size(), 200u);
    EXPECT_EQ(db.search_pota_parks("  us-0001 ").size(), 1u);
    EXPECT_EQ(db.search_pota_parks("K-1_2").size(), 1u);  // "_" matches any one character
    // Found through the grid and in any case; the odd park has an empty grid and is left out.
    EXPECT_EQ(db.search_pota_parks("em10", 1000).size(), 250u);
}

// Quotes, a comment mark, brackets, a dollar sign and a backslash must come back unchanged from
// storing, searching and the history, which holds only if the text is passed as a value and not
// pasted into the SQL.
TEST_F(DatabaseTest, HostileTextIsStoredAsIs) {
    Database db(path);
    const std::string evil = "'); DROP TABLE qsos; -- [exec ls] $x {\\\"";
    Contact c = contact("2026-01-01 00:00", evil);
    c.notes = evil;
    db.add(c);
    db.add_manual_pota_park(evil, evil);
    auto rows = db.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].str("callsign"), evil);
    EXPECT_EQ(rows[0].str("notes"), evil);
    EXPECT_EQ(db.search_pota_parks(evil).size(), 1u);
    EXPECT_EQ(db.callsign_history(evil).total, 1);
}

TEST_F(DatabaseTest, GetAndDeleteMissingIds) {
    Database db(path);
    db.add(contact("t", "A"));
    EXPECT_FALSE(db.get_qso(42).has_value());
    // Deleting an id that isn't there is not an error; contact 1 and last_insert_id() stay as they
    // were.
    db.remove(42);
    ASSERT_TRUE(db.get_qso(1).has_value());
    EXPECT_EQ(db.get_qso(1)->str("callsign"), "A");
    EXPECT_EQ(db.last_insert_id(), 1);
}

TEST_F(DatabaseTest, UnopenablePathThrows) {
    write_file(dir / "blocker", "not a folder");
    EXPECT_THROW(Database((dir / "blocker" / "logbook.db").string()), StoreError);
    // SQLite opens a file without reading it, so content that is no database shows up only at the
    // first statement. The constructor must get that far and throw, rather than leave the failure
    // to a later call.
    write_file(dir / "garbage.db", std::string(4096, 'x'));
    EXPECT_THROW(Database((dir / "garbage.db").string()), StoreError);
}

// The range includes its start and excludes its end, compared as text. "2026-03-14 00:00" is
// longer than "2026-03-14" and so sorts after it and is in, while "2026-03-15 00:00" sorts after
// "2026-03-15" and is out. Seconds in a time, as in 23:59:59, don't disturb this.
TEST_F(DatabaseTest, PotaContactsOfOneUtcDayOldestFirstWithTheirParkColumns) {
    Database db(path);
    Contact a = contact("2026-03-14 23:59:59", "K1LATE");
    a.pota_role = "Park-to-Park";
    a.my_pota_ref = "US-1234,US-5678";
    a.their_pota_ref = "VE-0001";
    db.add(contact("2026-03-13 23:59", "K0BEFORE"));
    db.add(a);
    db.add(contact("2026-03-14 00:00", "K2FIRST"));
    db.add(contact("2026-03-14 12:00", "K3NOON"));
    db.add(contact("2026-03-14 12:00", "K4NOON"));
    db.add(contact("2026-03-15 00:00", "K5AFTER"));
    const std::vector<PotaContact> rows = db.pota_contacts_between("2026-03-14", "2026-03-15");
    // K1LATE was added second but is last by time; the two noon contacts keep the order of their
    // ids. The first three have the role "Not POTA", so the query picks by time alone and leaves
    // the role to its caller.
    EXPECT_EQ(field(rows, &PotaContact::callsign),
              (std::vector<std::string>{"K2FIRST", "K3NOON", "K4NOON", "K1LATE"}));
    ASSERT_EQ(rows.size(), 4u);
    const PotaContact& late = rows[3];
    EXPECT_EQ(late.id, 2);
    EXPECT_EQ(late.qso_utc, "2026-03-14 23:59:59");
    EXPECT_EQ(late.frequency, "14.074");
    EXPECT_EQ(late.band, "20m");
    EXPECT_EQ(late.mode, "FT8");
    EXPECT_EQ(late.pota_role, "Park-to-Park");
    EXPECT_EQ(late.my_pota_ref, "US-1234,US-5678");
    EXPECT_EQ(late.their_pota_ref, "VE-0001");
    // Values are bound: text that is SQL selects nothing and breaks nothing.
    EXPECT_TRUE(db.pota_contacts_between("' OR 1=1 --", "'").empty());
    EXPECT_EQ(db.pota_contacts_between("2026-03-13", "2026-03-16").size(), 6u);
    // The day read goes through the qso_utc index.
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.conn(),
                                 "EXPLAIN QUERY PLAN SELECT id FROM qsos WHERE qso_utc >= ? AND qso_utc < ? ORDER BY qso_utc, id",
                                 -1, &st, nullptr),
              SQLITE_OK);
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail, which names the index a step uses.
    std::string plan;
    while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    EXPECT_NE(plan.find("qsos_qso_utc"), std::string::npos) << plan;
}

}  // namespace

namespace {

using RowChanges = std::vector<std::pair<int, long long>>;

std::vector<long long> award_ids(const AwardLog& log) {
    std::vector<long long> out;
    for (size_t i = 0; i < log.size(); ++i) out.push_back(log.id(i));
    return out;
}

// Every field of every entry, to compare two logs exactly.
std::vector<std::string> award_texts(const AwardLog& log) {
    // The bars keep the fields apart, so a value that slips into the neighbouring field changes
    // the text even when that neighbour was empty. The views are copied into strings, which stay
    // valid after the log is patched.
    std::vector<std::string> out;
    for (size_t i = 0; i < log.size(); ++i) {
        const AwardFieldsView v = log[i];
        out.push_back(std::to_string(log.id(i)) + "|" + std::string(v.band) + "|" + std::string(v.state) + "|" +
                      std::string(v.fips) + "|" + std::string(v.grid) + "|" + std::string(v.my_pota_ref) + "|" +
                      std::string(v.their_pota_ref) + "|" + std::to_string(v.dxcc));
    }
    return out;
}

// Two listeners are registered to show that both hear the same changes in the same order, and that
// removing one leaves the other at work. The operation codes are SQLite's own. add_contacts
// reports its rows one by one, not as a single change.
TEST_F(DatabaseTest, RowChangesOfThisConnectionAreToldAndOthersMoveTheDataVersion) {
    Database db(path);
    RowChanges seen, second;
    const size_t token = db.on_row_change([&](int op, long long id) { seen.emplace_back(op, id); });
    const size_t other = db.on_row_change([&](int op, long long id) { second.emplace_back(op, id); });
    db.add(contact("2026-01-01 10:00", "K1ABC"));
    const long long a = db.last_insert_id();
    db.add_contacts({contact("2026-01-01 11:00", "K2ABC"), contact("2026-01-01 12:00", "K3ABC")});
    Contact edited = contact("2026-01-01 10:00", "K1ABC");
    edited.band = "40m";
    ASSERT_TRUE(db.update(a, edited));
    db.remove(a + 1);
    db.remove(999);                  // no row: nothing told
    db.set_setting("theme", "dark");  // another table: nothing told
    EXPECT_EQ(seen, (RowChanges{{SQLITE_INSERT, a},
                                {SQLITE_INSERT, a + 1},
                                {SQLITE_INSERT, a + 2},
                                {SQLITE_UPDATE, a},
                                {SQLITE_DELETE, a + 1}}));
    EXPECT_EQ(second, seen);

    // Another connection's write is not told; the data version moves instead (and not for ours).
    db.remove_row_listener(other);
    seen.clear();
    const uint64_t version = db.data_version();
    db.add(contact("2026-01-02 10:00", "K4ABC"));
    // Our own insert reached the listener but must leave the version alone. A caller can thus
    // patch what it was told about and reread the whole log only when the version moves.
    EXPECT_EQ(db.data_version(), version);
    EXPECT_EQ(seen.size(), 1u);
    // Changes every row of the table from the other connection, yet seen stays at the one insert
    // made since it was cleared.
    raw_exec(path, "UPDATE qsos SET band='15m'");
    EXPECT_NE(db.data_version(), version);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(second.size(), 5u);
    db.remove_row_listener(token);
    db.remove(a);
    EXPECT_EQ(seen.size(), 1u);
}

// Patching the log read once with the rows changed since gives exactly the log read again,
// through random inserts, edits and deletes (and the buffer compacted on the way).
TEST_F(DatabaseTest, AwardLogPatchedWithTheChangedRowsEqualsANewRead) {
    // Listening starts before the first read of the log, so no change can fall between the two and
    // be missed.
    Database db(path);
    // The fixed start value makes a failing round come back on the next run of the same build.
    std::mt19937 rng(20260314);
    // Returns a copy, since a lambda's plain return type drops the reference; options itself ends
    // with the call.
    auto pick = [&](std::vector<std::string> options) { return options[rng() % options.size()]; };
    // The choices mix empty values, lower case, a trailing space, a six-character grid and a list
    // of two parks, so the texts differ in length and a patched entry often doesn't fit the space
    // of the old one.
    auto random_contact = [&] {
        Contact c = contact("2026-01-01 10:00", "K1ABC", pick({"", "09003", "34021"}), "", pick({"", "FN31", "jo62qm"}));
        c.band = pick({"20m", "40m", "", "15m"});
        c.state = pick({"", "CT", "nj "});
        c.their_pota_ref = pick({"", "US-0001", "us-1, US-2"});
        c.my_pota_ref = pick({"", "US-1234"});
        c.dxcc = static_cast<int>(rng() % 4);
        return c;
    };
    for (int i = 0; i < 60; ++i) db.add(random_contact());
    std::vector<long long> dirty;
    db.on_row_change([&](int, long long id) { dirty.push_back(id); });
    AwardLog log = db.award_log();
    for (int round = 0; round < 40; ++round) {
        const int ops = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < ops; ++k) {
            // Read again before each step, because the step before may have removed an id; edits
            // and deletes then hit contacts that exist. An empty log falls back to an insert.
            const std::vector<long long> ids = award_ids(db.award_log());
            const unsigned what = rng() % 3;
            if (what == 0 || ids.empty()) {
                db.add(random_contact());
            } else if (what == 1) {
                ASSERT_TRUE(db.update(ids[rng() % ids.size()], random_contact()));
            } else {
                db.remove(ids[rng() % ids.size()]);
            }
        }
        // A contact changed several times in a round is noted once per change, so the ids are
        // sorted and made unique before the patch. They can include contacts added and deleted
        // again within the round.
        std::sort(dirty.begin(), dirty.end());
        dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
        // The ids say which entries are out of date and the second argument brings their present
        // state. A deleted contact has only its id to give, so patch() needs both to know that the
        // entry must go.
        log.patch(dirty, db.award_log_of(dirty));
        // Without this the next round would carry old ids along, and a change the listener missed
        // could be covered up by an earlier note of the same id.
        dirty.clear();
        ASSERT_EQ(award_texts(log), award_texts(db.award_log())) << "round " << round;
    }
}

}  // namespace
