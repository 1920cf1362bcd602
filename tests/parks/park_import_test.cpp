// The park import merge against its plain definition: delete every imported park, then insert
// each record in order (a later record of a reference overwriting an earlier one), beside hand-
// entered parks, whether written at once or in batches (a replace given up half way changes
// nothing). A second database file runs that definition in raw SQL; after every step of
// random imports and manual additions both tables must hold the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <sqlite3.h>

#include "parks/park_csv.h"
#include "store/database.h"
#include "store/park_replace.h"
#include "support/temp_dir.h"

namespace {

class Reference {
public:
    explicit Reference(const std::string& path) : db_(path) {}
    void import(const std::vector<ParkRecord>& records) {
        exec("BEGIN");
        exec("DELETE FROM pota_parks WHERE source='POTA nightly CSV'");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_.conn(),
                           "INSERT INTO pota_parks VALUES (?,?,?,?,?,?,?,'POTA nightly CSV') ON CONFLICT(reference)"
                           " DO UPDATE SET name=excluded.name, location=excluded.location, grid=excluded.grid,"
                           " latitude=excluded.latitude, longitude=excluded.longitude, active=excluded.active,"
                           " source='POTA nightly CSV'",
                           -1, &st, nullptr);
        for (const ParkRecord& r : records) {
            const std::string* v[] = {&r.reference, &r.name, &r.location, &r.grid, &r.latitude, &r.longitude, &r.active};
            for (int i = 0; i < 7; ++i) sqlite3_bind_text(st, i + 1, v[i]->c_str(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec("COMMIT");
    }
    Database& db() { return db_; }

private:
    void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_.conn(), sql, nullptr, nullptr, nullptr), SQLITE_OK); }
    Database db_;
};

// Every row with every column, by reference; null shown as "<null>".
std::vector<std::string> dump(Database& db) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.conn(), "SELECT * FROM pota_parks ORDER BY reference", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string line;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            line += (t ? std::string(reinterpret_cast<const char*>(t)) : "<null>") + "|";
        }
        out.push_back(line);
    }
    sqlite3_finalize(st);
    return out;
}

}  // namespace

TEST(ParkImport, MergeMatchesDeleteThenInsert) {
    TempDir dir;
    Database db((dir / "a.db").string());
    Reference ref((dir / "b.db").string());
    std::mt19937 rng(99);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* names[] = {"Acadia", "Big Bend", "Zion", "Acadia "};
    const char* values[] = {"", "1", "0", "US-ME", "FN54"};
    for (int step = 0; step < 120; ++step) {
        if (pick(4) == 0) {  // a hand-entered park, new or over an existing reference
            const std::string r = "K-" + std::to_string(pick(30));
            const std::string name = std::string("Manual ") + names[pick(4)];
            db.add_manual_pota_park(r, name);
            ref.db().add_manual_pota_park(r, name);
        } else {  // an import: some references repeated, values changing now and then
            std::vector<ParkRecord> list;
            const int count = pick(25);
            for (int i = 0; i < count; ++i)
                list.push_back({"K-" + std::to_string(pick(30)), names[pick(4)], values[pick(5)], values[pick(5)],
                                values[pick(3)], values[pick(3)], values[pick(3)]});
            const int how = pick(3);
            if (how == 0) {
                db.replace_pota_parks(list);
            } else {  // written as the download writes it: in batches, or given up half way
                ParkListReplace replace(db.conn());
                for (size_t at = 0; at < list.size();) {
                    const size_t n = std::min<size_t>(list.size() - at, 1 + static_cast<size_t>(pick(5)));
                    replace.add(std::span<const ParkRecord>(list.data() + at, n));
                    at += n;
                }
                if (how == 1) replace.finish();
            }  // unfinished: rolled back, so the reference imports nothing either
            if (how != 2) ref.import(list);
        }
        ASSERT_EQ(dump(db), dump(ref.db())) << "after step " << step;
    }
}

TEST(ParkImport, ParsedSampleMergesWithManualParks) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    db.add_manual_pota_park("US-0001", "My Acadia");
    db.add_manual_pota_park("ZZ-0001", "Backyard");
    const std::string head =
        "\"reference\",\"name\",\"active\",\"entityId\",\"locationDesc\",\"latitude\",\"longitude\",\"grid\"\n"
        "\"US-0001\",\"Acadia National Park\",\"1\",\"291\",\"US-ME\",\"44.31\",\"-68.2034\",\"FN54vh\"\n"
        "\"us-0005\",\"Big Bend National Park\",\"1\",\"291\",\"US-TX\",\"29.25\",\"-103.25\",\"DL89pf\"\n";
    db.replace_pota_parks(parks::parse_park_list(head));
    EXPECT_EQ(dump(db), (std::vector<std::string>{
                            "US-0001|Acadia National Park|US-ME|FN54vh|44.31|-68.2034|1|POTA nightly CSV|",
                            "US-0005|Big Bend National Park|US-TX|DL89pf|29.25|-103.25|1|POTA nightly CSV|",
                            "ZZ-0001|Backyard|<null>|<null>|<null>|<null>|<null>|Manual|"}));
    // The same list again changes nothing; a list without US-0005 drops it.
    db.replace_pota_parks(parks::parse_park_list(head));
    EXPECT_EQ(db.pota_park_count(), 3);
    db.replace_pota_parks(parks::parse_park_list(head.substr(0, head.rfind("\"us-0005\""))));
    EXPECT_EQ(dump(db).size(), 2u);
    EXPECT_EQ(dump(db)[1], "ZZ-0001|Backyard|<null>|<null>|<null>|<null>|<null>|Manual|");
}
