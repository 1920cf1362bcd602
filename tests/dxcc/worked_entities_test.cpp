// The worked-before note's in-memory tally against the store's own entity queries, on a real
// SQLite file: over random saves, edits and deletes through the program's connection, and after
// a write by another connection.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "dxcc/worked_entities.h"
#include "store/database.h"
#include "support/temp_dir.h"
#include "support/write_batch.h"

namespace {

// The values come from short lists, so many contacts share a band, state or county. Removing one
// of them must then leave the value in the tally until the last contact holding it is gone. The
// generator is seeded by the caller, so a failing run repeats exactly.
Contact random_contact(std::mt19937& rng) {
    struct Entity {
        int dxcc;
        const char* name;
    };
    // Two rows have number 0 but different names, one of them blank. Such contacts can only be
    // told apart by name, so a tally keyed by number alone would mix them up.
    static const Entity entities[] = {{291, "United States of America"}, {339, "Japan"}, {230, "Fed. Rep. of Germany"},
                                      {0, "Unnumbered Isle"},            {0, ""},        {6, "Alaska"}};
    static const char* bands[] = {"20m", "40m", "", "2m"};
    // Odd case, blanks around a value, and codes that are too short or too long are deliberate:
    // the tally has to clean or refuse them just as the store's queries do.
    static const char* states[] = {"CT", " ct ", "", "MA", "xx"};
    static const char* fips[] = {"09003", "", "9003", " 25017 ", "090030"};
    const Entity& e = entities[rng() % std::size(entities)];
    Contact c;
    c.qso_utc = "2026-03-01 12:00";
    c.callsign = "K1ABC";
    c.band = bands[rng() % std::size(bands)];
    c.state = states[rng() % std::size(states)];
    c.fips = fips[rng() % std::size(fips)];
    c.dxcc = e.dxcc;
    c.entity = e.name;
    return c;
}

// What the note would be told, from the store's queries and from the tally.
struct Answer {
    long long contacts;
    std::set<std::string> bands, states, counties;
    bool operator==(const Answer&) const = default;
};

// States and counties are asked for the whole log, not for the entity. Copying into sets makes the
// comparison independent of the order in which the queries return rows.
Answer from_store(Database& db, int dxcc, const std::string& name) {
    EntityWorked w = db.entity_worked(dxcc, name);
    UsAreasWorked a = db.us_areas_worked();
    return {w.contacts, {w.bands.begin(), w.bands.end()}, {a.states.begin(), a.states.end()},
            {a.counties.begin(), a.counties.end()}};
}

Answer from_tally(dxcc::WorkedEntities& worked, int dxcc, const std::string& name) {
    dxcc::EntityHistory h = worked.history(dxcc, name, true);
    return {h.contacts, h.bands, h.states, h.counties};
}

void expect_same(Database& db, dxcc::WorkedEntities& worked, const std::string& when) {
    // 999 is carried by no contact here, so an entity without history is compared as well.
    const std::pair<int, const char*> asked[] = {
        {291, "United States of America"}, {339, "Japan"}, {6, "Alaska"}, {0, "Unnumbered Isle"}, {0, ""}, {999, "None"}};
    for (auto [dxcc, name] : asked)
        EXPECT_EQ(from_tally(worked, dxcc, name), from_store(db, dxcc, name)) << when << ": " << dxcc << " " << name;
}

// Reads the ids afresh on each call, so a removed contact is not picked again. An empty log gives
// -1, which callers must check before using it.
long long random_id(std::mt19937& rng, Database& db) {
    auto rows = db.rows();
    return rows.empty() ? -1 : rows[rng() % rows.size()].integer("id");
}

TEST(WorkedEntities, FollowsEveryWriteLikeTheStore) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    std::mt19937 rng(17);
    WriteBatch batch(db);
    for (int i = 0; i < 40; ++i) db.add(random_contact(rng));
    // Built after 40 contacts are stored, so its first answers must come from reading the log; the
    // loop below then tests following single writes.
    dxcc::WorkedEntities worked(db);
    expect_same(db, worked, "first read");
    for (int step = 0; step < 300; ++step) {
        // Of ten values, four add, three edit and three delete, so the log grows by about 30
        // contacts over the 300 steps and is unlikely to run empty.
        const unsigned what = rng() % 10;
        if (what < 4) {
            db.add(random_contact(rng));
        } else if (what < 7) {
            const long long id = random_id(rng, db);
            if (id >= 0) {
                ASSERT_TRUE(db.update(id, random_contact(rng)));
            }
        } else {
            const long long id = random_id(rng, db);
            if (id >= 0) db.remove(id);
        }
        if (step % 25 == 0) expect_same(db, worked, "step " + std::to_string(step));
    }
    expect_same(db, worked, "end");
    // Committed before the second connection writes: SQLite lets one connection write at a time,
    // and the other would not see uncommitted rows.
    batch.commit();

    // Another connection's write is not told row by row; the tally reads the log again.
    {
        Database other((dir / "logbook.db").string());
        // The result is not checked here. The comparison after the block could pass even if this
        // statement failed, as nothing would have changed for either side. The last expectation
        // settles it, since 15m is a band random_contact does not produce.
        sqlite3_exec(other.conn(), "UPDATE qsos SET dxcc=339, entity='Japan', band='15m'", nullptr, nullptr, nullptr);
    }
    expect_same(db, worked, "after another connection");
    EXPECT_EQ(from_tally(worked, 339, "Japan").bands, std::set<std::string>{"15m"});
}

}  // namespace
