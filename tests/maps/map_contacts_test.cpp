// The map's in-memory copy of the log against the store's own map queries, on a real SQLite
// file: over random saves, edits and deletes through the program's connection, a map baseline
// set and cleared, and a write by another connection.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <sqlite3.h>

#include "maps/map_contacts.h"
#include "store/database.h"
#include "support/temp_dir.h"
#include "support/write_batch.h"

namespace {

// The odd values exercise how keys are checked and trimmed: codes that are too short or too long,
// blanks at either end, a tab, and "0900" plus a two-byte letter, which is five characters but six
// bytes. Each contact carries the same qso_utc, so time alone cannot settle the order of the
// plotted rows.
Contact random_contact(std::mt19937& rng) {
    static const char* fips[] = {"09003", "", "9003", " 2501", "090030", "0900\xc3\xa9"};
    static const char* countries[] = {"United States", "  ", "", "Japan", " Germany ", "\t"};
    static const char* grids[] = {"FN31pr", "FN3", " FN3 ", "", "JO62", "PM95", "ab\xc3\xa9\xc3\xa9"};
    static const char* calls[] = {"K1ABC", "W1AW/P", "JA1XYZ"};
    // The empty string is listed twice, so half of the draws give a contact without a park.
    static const char* parks[] = {"", "", "US-1234", "US-0001,US-0002"};
    static const char* bands[] = {"20m", "40m", ""};
    static const char* modes[] = {"FT8", "SSB"};
    Contact c;
    c.qso_utc = "2026-03-01 12:00";
    c.callsign = calls[rng() % std::size(calls)];
    c.fips = fips[rng() % std::size(fips)];
    c.country = countries[rng() % std::size(countries)];
    c.grid = grids[rng() % std::size(grids)];
    c.band = bands[rng() % std::size(bands)];
    c.mode = modes[rng() % std::size(modes)];
    c.my_pota_ref = parks[rng() % std::size(parks)];
    c.their_pota_ref = parks[rng() % std::size(parks)];
    return c;
}

using Triple = std::tuple<std::string, std::string, std::string>;

// A set drops order and repeats, so the county and country checks compare which triples exist, not
// how often or in what sequence.
std::set<Triple> triples(const std::vector<WorkedArea>& rows) {
    std::set<Triple> out;
    for (const WorkedArea& r : rows) out.insert({r.key, r.band, r.mode});
    return out;
}

// Refreshes the copy first, since the writes since the last call reach it only there as far as
// this test relies on, then reads both sides at the same state of the log.
void expect_same(Database& db, maps::MapContacts& m, const std::string& when) {
    m.refresh();
    std::set<Triple> counties, countries;
    m.each_county_worked([&](const std::string& k, const std::string& b, const std::string& md) { counties.insert({k, b, md}); });
    m.each_country_worked([&](const std::string& k, const std::string& b, const std::string& md) { countries.insert({k, b, md}); });
    EXPECT_EQ(counties, triples(db.worked())) << when;
    EXPECT_EQ(countries, triples(db.countries_worked())) << when;
    // These are vectors and not sets: the plotted contacts must match the store row for row,
    // including order and duplicates.
    std::vector<std::vector<std::string>> plotted, stored;
    for (const DxContact& c : m.dx_contacts())
        plotted.push_back({std::string(c.callsign), std::string(c.grid), std::string(c.my_pota_ref), std::string(c.their_pota_ref)});
    for (const MapQso& q : db.map_qsos()) stored.push_back({q.callsign, q.grid, q.my_pota_ref, q.their_pota_ref});
    EXPECT_EQ(plotted, stored) << when;
}

// Returns -1 for an empty log. The generator is not advanced in that case, because the modulo by
// zero rows must not be evaluated.
long long random_id(std::mt19937& rng, Database& db) {
    auto rows = db.rows();
    return rows.empty() ? -1 : rows[rng() % rows.size()].integer("id");
}

TEST(MapContacts, FollowsEveryWriteAndTheBaselineLikeTheStore) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    // The fixed seed repeats the same sequence of operations, so a failing step number can be
    // reproduced.
    std::mt19937 rng(23);
    WriteBatch batch(db);
    for (int i = 0; i < 50; ++i) db.add(random_contact(rng));
    maps::MapContacts m(db.map_state(), db.contacts());
    expect_same(db, m, "first read");
    const uint64_t unchanged = m.refresh();
    EXPECT_EQ(m.refresh(), unchanged);  // nothing written: the same version
    for (int step = 0; step < 400; ++step) {
        // Of twelve values, five add, three edit, three delete and one moves the baseline, so the
        // log tends to grow and rarely runs empty.
        const unsigned what = rng() % 12;
        if (what < 5) {
            db.add(random_contact(rng));
        } else if (what < 8) {
            const long long id = random_id(rng, db);
            if (id >= 0) {
                ASSERT_TRUE(db.update(id, random_contact(rng)));
            }
        } else if (what < 11) {
            const long long id = random_id(rng, db);
            if (id >= 0) db.remove(id);
        } else {
            const long long id = random_id(rng, db);
            // Two draws in three put the baseline at the id of a present contact; the third clears
            // it with an empty string.
            db.set_setting("map_after_id", rng() % 3 ? std::to_string(id) : std::string());
        }
        // Checking only every twentieth step lets several kinds of write pile up between two
        // refreshes. The last check in the loop is at step 380, so the one after the loop covers
        // 381 to 399.
        if (step % 20 == 0) expect_same(db, m, "step " + std::to_string(step));
    }
    expect_same(db, m, "end");
    // SQLite admits one writer at a time, so the batch has to end before the second connection
    // updates the table.
    batch.commit();

    // Another connection's write is not told row by row; the copy reads the log again.
    {
        Database other((dir / "logbook.db").string());
        // None of these three values occurs in random_contact, so a copy that kept its old rows
        // would differ from the store.
        sqlite3_exec(other.conn(), "UPDATE qsos SET grid='FN42', fips='25017', country='Canada'", nullptr, nullptr,
                     nullptr);
    }
    expect_same(db, m, "after another connection");
}

}  // namespace
