// The schema's numbered migrations and the map baseline they keep: a log written by the program
// before the numbering opens, keeps every row, id and setting, and a contact saved after
// "Clear Map / Start Over" is above the baseline whatever was deleted before.
#include <gtest/gtest.h>

#include <algorithm>

#include <sqlite3.h>

#include "store/database.h"
#include "store/schema.h"
#include "support/temp_dir.h"

namespace {

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// The schema the program wrote before its migrations were numbered (user_version 0).
constexpr const char* kUnnumberedSchema = R"SQL(
CREATE TABLE qsos (
    id INTEGER PRIMARY KEY, qso_utc TEXT NOT NULL, callsign TEXT NOT NULL, frequency TEXT, band TEXT,
    mode TEXT, rst_sent TEXT, rst_received TEXT, grid TEXT, state TEXT, county TEXT, fips TEXT, notes TEXT,
    lookup_source TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP, pota_role TEXT DEFAULT '',
    my_pota_ref TEXT DEFAULT '', their_pota_ref TEXT DEFAULT '', country TEXT DEFAULT '',
    adif_extra TEXT DEFAULT '', dxcc INTEGER, entity TEXT DEFAULT '', continent TEXT DEFAULT '',
    cq_zone INTEGER, itu_zone INTEGER);
CREATE TABLE county_colors (fips TEXT PRIMARY KEY, color TEXT NOT NULL);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE pota_parks (reference TEXT PRIMARY KEY, name TEXT NOT NULL, location TEXT, grid TEXT,
    latitude TEXT, longitude TEXT, active TEXT, source TEXT);
CREATE INDEX qsos_callsign_upper ON qsos(UPPER(callsign));
CREATE INDEX qsos_qso_utc ON qsos(qso_utc);
)SQL";

Contact contact(const std::string& call, const std::string& fips) {
    Contact c;
    c.qso_utc = "2026-03-14 12:00";
    c.callsign = call;
    c.band = "20m";
    c.mode = "SSB";
    c.fips = fips;
    c.grid = "FN20";
    return c;
}

std::vector<std::string> keys(const std::vector<WorkedArea>& areas) {
    std::vector<std::string> out;
    for (const WorkedArea& a : areas) out.push_back(a.key);
    return out;
}

// Every row of every column of qsos, as text, in id order.
std::vector<std::vector<std::string>> table(Database& db) {
    std::vector<std::vector<std::string>> out;
    std::vector<Row> rows = db.rows();
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.integer("id") < b.integer("id"); });
    for (const Row& r : rows) {
        std::vector<std::string> cells = r.columns();
        for (size_t i = 0; i < r.size(); ++i) cells.push_back(r.at(i).value_or("NULL"));
        out.push_back(cells);
    }
    return out;
}

}  // namespace

TEST(MapBaseline, ContactSavedAfterClearIsAboveItWhateverWasDeleted) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    db.add(contact("K1A", "06037"));
    db.add(contact("K1B", "06038"));
    db.clear_map_progress();
    db.remove(db.last_insert_id());  // the newest, whose id is the baseline
    db.add(contact("K1C", "06039"));
    EXPECT_GT(db.last_insert_id(), std::stoll(db.get_setting("map_after_id")));
    EXPECT_EQ(keys(db.worked()), std::vector<std::string>{"06039"});
    ASSERT_EQ(db.map_qsos().size(), 1u);
    EXPECT_EQ(db.map_qsos()[0].callsign, "K1C");
}

TEST(Schema, UnnumberedLogOpensWithEveryRowIdAndItsBaseline) {
    TempDir dir;
    const std::string path = (dir / "logbook.db").string();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        exec(raw, kUnnumberedSchema);
        // Three contacts, the map cleared after the third, the third deleted, a colour since.
        exec(raw,
             "INSERT INTO qsos (id, qso_utc, callsign, band, mode, fips, grid, created_at, dxcc) VALUES"
             " (1, '2026-03-01 10:00', 'K1A', '20m', 'SSB', '06037', 'FN20', '2026-03-01 10:00:05', 291),"
             " (2, '2026-03-02 10:00', 'K1B', '40m', 'CW', '06038', 'FN21', '2026-03-02 10:00:05', NULL),"
             " (7, '2026-03-03 10:00', 'K1C', '40m', 'CW', '06039', 'FN22', '2026-03-03 10:00:05', NULL);"
             "INSERT INTO settings VALUES ('map_after_id', '8'), ('station_call', 'N0CALL');"
             "INSERT INTO county_colors VALUES ('06037', '#112233');"
             "INSERT INTO pota_parks (reference, name, source) VALUES ('US-0001', 'Acadia', 'Manual');");
        sqlite3_close(raw);
    }
    std::vector<std::vector<std::string>> before;
    {
        // The rows as the old file holds them, read without migrating.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT * FROM qsos ORDER BY id", -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> cells;
            for (int i = 0; i < sqlite3_column_count(st); ++i) cells.push_back(sqlite3_column_name(st, i));
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                cells.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            before.push_back(cells);
        }
        sqlite3_finalize(st);
        sqlite3_close(raw);
    }

    {
        Database db(path);
        EXPECT_EQ(schema::version_of(db.conn()), schema::current_version());
        EXPECT_EQ(table(db), before);
        EXPECT_EQ(db.get_setting("station_call"), "N0CALL");
        EXPECT_EQ(db.pota_park_count(), 1);
        // The same map: everything logged is below the baseline; the colour stays.
        EXPECT_EQ(db.get_setting("map_after_id"), "8");
        EXPECT_TRUE(db.worked().empty());
        EXPECT_TRUE(db.map_qsos().empty());
        EXPECT_EQ(db.custom_colors().at("06037"), "#112233");
        // Id 8 was given before the file was deleted down to 7: the next contact is above it.
        db.add(contact("K1D", "06040"));
        EXPECT_EQ(db.last_insert_id(), 9);
        EXPECT_EQ(keys(db.worked()), std::vector<std::string>{"06040"});
    }
    // Opened again, the file is as it was left.
    Database again(path);
    EXPECT_EQ(table(again).size(), 4u);
    EXPECT_EQ(keys(again.worked()), std::vector<std::string>{"06040"});
}

TEST(Schema, UnnumberedLogWithoutBaselineShowsEveryContactAndContinuesItsIds) {
    TempDir dir;
    const std::string path = (dir / "logbook.db").string();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        exec(raw, kUnnumberedSchema);
        exec(raw, "INSERT INTO qsos (id, qso_utc, callsign, fips) VALUES (1, 't', 'K1A', '06037'), (5, 't', 'K1B', '06038')");
        sqlite3_close(raw);
    }
    Database db(path);
    EXPECT_EQ(keys(db.worked()), (std::vector<std::string>{"06037", "06038"}));
    db.remove(5);
    db.add(contact("K1C", "06039"));
    EXPECT_EQ(db.last_insert_id(), 6);
}
