// The log list model updated in place against a full rebuild from the store, with and without a
// search, over random saves, edits and deletes on a real SQLite file; and the store's update.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "log/log_list_model.h"
#include "store/database.h"
#include "support/temp_dir.h"
#include "support/write_batch.h"

namespace {

Contact random_contact(std::mt19937& rng) {
    // Few distinct times, so many contacts tie and their order depends on more than the time. The
    // blank, the cut-off time and the one ending in non-ASCII bytes test that the model sorts
    // texts as the store does.
    static const char* times[] = {"2026-03-01 12:00", "2026-03-01 12:01", "2025-12-31 23:59", "",
                                  "2026-03-01 12:00\xc3\xa9", "2024-07-04 00:00", "2026-03-01 12:0"};
    static const char* calls[] = {"K1ABC", "W1AW", "W1AW/P", "JA1XYZ", "G4ABC", "VE3% _x", "[exec]"};
    static const char* bands[] = {"20m", "40m", "2m", "Other"};
    static const char* modes[] = {"FT8", "SSB", "CW"};
    Contact c;
    c.qso_utc = times[rng() % std::size(times)];
    c.callsign = calls[rng() % std::size(calls)];
    c.band = bands[rng() % std::size(bands)];
    c.mode = modes[rng() % std::size(modes)];
    c.frequency = "14.074";
    c.state = rng() % 2 ? "CT" : "";
    c.fips = rng() % 3 ? "09003" : "";
    // Notes are filled in about one contact of four and the park below in one of five, so searches
    // for them show some rows and hide the rest.
    c.notes = rng() % 4 ? "" : "hartford net";
    c.my_pota_ref = rng() % 5 ? "" : "US-1234";
    c.country = "United States of America";
    return c;
}

// Every shown row: id and every column, in order.
std::vector<std::vector<std::string>> contents(const LogListModel& m) {
    // Cells are copied into strings, so the result stays good when the model changes afterwards.
    // Comparing these lists checks order, ids and text at once.
    std::vector<std::vector<std::string>> out;
    for (size_t i = 0; i < m.shown(); ++i) {
        std::vector<std::string> row{std::to_string(m.id_at(i))};
        for (size_t c = 0; c < LogListing::kColumns; ++c) row.emplace_back(m.cell(i, c));
        out.push_back(std::move(row));
    }
    return out;
}

long long random_id(std::mt19937& rng, Database& db) {
    auto rows = db.rows();
    if (rows.empty()) return -1;
    return rows[rng() % rows.size()].integer("id");
}

TEST(LogListModel, InPlaceUpdatesEqualARebuild) {
    // Each search gets a new database and the same seed, so all of them see the same sequence of
    // writes. "%" is an ordinary character in a search and finds only the call VE3% _x.
    for (const char* search : {"", "band:20m", "hartford", "call:W1*", "park:US-1234 mode:ft8", "%"}) {
        SCOPED_TRACE(search);
        TempDir dir;
        Database db((dir / "logbook.db").string());
        std::mt19937 rng(11);
        WriteBatch batch(db);
        for (int i = 0; i < 30; ++i) db.add(random_contact(rng));
        LogListModel live;
        // The search is set before any contact is there, so reset() has to filter what it is
        // given.
        live.set_search(search);
        live.reset(db.log_listing());
        for (int step = 0; step < 600; ++step) {
            const unsigned what = rng() % 10;
            if (what < 4) {
                db.add(random_contact(rng));
                live.insert(db.log_listing_of(db.last_insert_id()));
            } else if (what < 7) {
                const long long id = random_id(rng, db);
                if (id < 0) continue;
                ASSERT_TRUE(db.update(id, random_contact(rng)));
                // The same insert() serves for an edit. The id is already in the model, so the old
                // row must be replaced, not joined by a second one. A changed time may move the
                // row, and changed values may bring it into the search or out of it.
                live.insert(db.log_listing_of(id));
            } else {
                const long long id = random_id(rng, db);
                if (id < 0) continue;
                db.remove(id);
                // Must report true for a contact the search hides as well, since the id is picked
                // from the whole log.
                EXPECT_TRUE(live.remove(id));
            }
            // Compares every 50 steps and after each of the last nine, 591 to 599. The long gaps
            // let errors pile up, and the close checks at the end show which write caused one.
            if (step % 50 == 0 || step > 590) {
                LogListModel rebuilt;
                rebuilt.set_search(search);
                rebuilt.reset(db.log_listing());
                ASSERT_EQ(contents(live), contents(rebuilt)) << "after step " << step;
                ASSERT_EQ(live.total(), rebuilt.total());
                ASSERT_EQ(live.count_text(), rebuilt.count_text());
            }
        }
    }
}

// The changes noted while the whole log was read (some before the read saw them, some after),
// applied together to what was read: the list a rebuild gives, with no contact twice.
TEST(LogListModel, ChangesNotedDuringAReadAppliedTogetherEqualARebuild) {
    for (const char* search : {"", "band:20m", "hartford", "call:W1*"}) {
        SCOPED_TRACE(search);
        TempDir dir;
        Database db((dir / "logbook.db").string());
        std::mt19937 rng(5);
        WriteBatch batch(db);
        for (int i = 0; i < 40; ++i) db.add(random_contact(rng));
        // An empty listing stands for a deleted contact. As the map keeps one entry per id, a
        // contact edited and then deleted is noted only as deleted.
        std::map<long long, LogListing> noted;  // as the list notes them: the last state of each
        auto change = [&] {
            const unsigned what = rng() % 10;
            if (what < 4) {
                db.add(random_contact(rng));
                noted[db.last_insert_id()] = db.log_listing_of(db.last_insert_id());
                return;
            }
            const long long id = random_id(rng, db);
            if (id < 0) return;
            if (what < 7) {
                ASSERT_TRUE(db.update(id, random_contact(rng)));
                noted[id] = db.log_listing_of(id);
            } else {
                db.remove(id);
                noted[id] = LogListing{};
            }
        };
        LogListModel live;
        live.set_search(search);
        for (int round = 0; round < 12; ++round) {
            noted.clear();
            for (int i = 0; i < 15; ++i) change();
            // The read falls between two groups of 15 changes. What was noted before it is already
            // in the listing, what follows is not, and apply() is not told which is which. A
            // contact added earlier must not show twice, and one deleted later must vanish though
            // the listing still holds it.
            LogListing read = db.log_listing();
            for (int i = 0; i < 15; ++i) change();
            // 1 << 30 is 1073741824, far above any id this log reaches. A deletion noted for an id
            // the model does not hold must change nothing.
            if (round == 5) noted[1 << 30] = LogListing{};  // gone before the read began
            live.reset(std::move(read));
            live.apply(noted);
            LogListModel rebuilt;
            rebuilt.set_search(search);
            rebuilt.reset(db.log_listing());
            ASSERT_EQ(contents(live), contents(rebuilt)) << "round " << round;
            ASSERT_EQ(live.total(), rebuilt.total());
            // Clearing the search brings the hidden rows into the comparison, so an error the
            // filter covered is found too. The search is put back for the next round, which reuses
            // this model.
            live.set_search("");
            rebuilt.set_search("");
            ASSERT_EQ(contents(live), contents(rebuilt)) << "round " << round;
            live.set_search(search);
        }
    }
}

// Thousands of removals make the model drop dead cells; the list stays what a rebuild gives.
TEST(LogListModel, CompactionKeepsTheList) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    std::mt19937 rng(3);
    WriteBatch batch(db);
    for (int i = 0; i < 6000; ++i) db.add(random_contact(rng));
    LogListModel live;
    live.set_search("band:20m");
    live.reset(db.log_listing());
    std::vector<long long> ids;
    for (const Row& r : db.rows()) ids.push_back(r.integer("id"));
    // The ids come from the whole log, so contacts hidden by the band search are removed as well.
    // 5000 of 6000 go, which leaves the 1000 counted at the end.
    for (size_t i = 0; i < 5000; ++i) {
        db.remove(ids[i]);
        live.remove(ids[i]);
    }
    LogListModel rebuilt;
    rebuilt.set_search("band:20m");
    rebuilt.reset(db.log_listing());
    EXPECT_EQ(contents(live), contents(rebuilt));
    live.set_search("");
    rebuilt.set_search("");
    EXPECT_EQ(contents(live), contents(rebuilt));
    EXPECT_EQ(live.count_text(), "1000 contacts");
}

TEST(LogListModel, SearchCountsAndPositions) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    std::mt19937 rng(5);
    WriteBatch batch(db);
    for (int i = 0; i < 40; ++i) db.add(random_contact(rng));
    LogListModel m;
    m.reset(db.log_listing());
    EXPECT_EQ(m.count_text(), "40 contacts");
    m.set_search("call:W1AW");
    size_t want = 0;
    // The comparison adds 0 or 1. W1AW/P is not counted, as a call: term must match the whole
    // value.
    for (const Row& r : db.rows()) want += r.str("callsign") == "W1AW";
    EXPECT_EQ(m.shown(), want);
    EXPECT_EQ(m.count_text(), std::to_string(want) + " of 40 contacts");
    for (size_t i = 0; i < m.shown(); ++i) {
        EXPECT_EQ(m.cell(i, 2), "W1AW");
        // shown_position() has to be the inverse of id_at() within the filtered list, not within
        // all 40 contacts.
        EXPECT_EQ(m.shown_position(m.id_at(i)), i);
    }
    // Blanks alone count as no search, so the text goes back to the plain count without "of 40".
    m.set_search("  ");
    EXPECT_FALSE(m.searching());
    EXPECT_EQ(m.count_text(), "40 contacts");
}

// A search typed key by key and taken back key by key, with a save in between, shows at each key
// what a fresh search of that text shows (the model reuses earlier results where it can).
TEST(LogListModel, TypedSearchEqualsAFreshOne) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    std::mt19937 rng(7);
    WriteBatch batch(db);
    for (int i = 0; i < 60; ++i) db.add(random_contact(rng));
    LogListModel live;
    live.reset(db.log_listing());
    // The fresh model loads first and searches afterwards, so it has no earlier result to reuse.
    // ASSERT_EQ returns from the lambda only, and the loops go on with the next key.
    auto check = [&](const std::string& text) {
        live.set_search(text);
        LogListModel fresh;
        fresh.reset(db.log_listing());
        fresh.set_search(text);
        ASSERT_EQ(contents(live), contents(fresh)) << text;
    };
    // Longer text does not always mean fewer rows. "call" is a plain word, while "call:" is an
    // unfinished field term that shows every contact, so a result kept from the shorter text
    // cannot serve there.
    for (const std::string word : {"hartford net", "call:W1AW/P", "2026-03-01 12:0", "VE3% _x"}) {
        for (size_t n = 0; n <= word.size(); ++n) check(word.substr(0, n));
        // Saved while the full word is typed, so results kept for the shorter texts lack this
        // contact. Taking the keys back shows whether they are brought up to date.
        db.add(random_contact(rng));
        live.insert(db.log_listing_of(db.last_insert_id()));
        // Starting at size + 1 with the decrement in the condition runs from the full word down to
        // the empty text without the unsigned counter passing below zero inside the loop.
        for (size_t n = word.size() + 1; n-- > 0;) check(word.substr(0, n));
    }
}

// update() writes the form's values into the same row and keeps lookup_source, created_at and
// the import extras; an id that no longer exists writes nothing.
TEST(DatabaseUpdate, SameRowKeepsOrigin) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    Contact c;
    c.qso_utc = "2026-03-01 12:00";
    c.callsign = "K1ABC";
    c.lookup_source = "callook.info";
    c.adif_extra = "<SRX:3>001";
    db.add(c);
    const long long id = db.last_insert_id();
    // Taken before the update, so the later comparison shows that the time of creation was not
    // written anew.
    const std::string created = db.get_qso(id)->str("created_at");
    Contact e;
    e.qso_utc = "2026-03-02 13:00";
    // Quotes, SQL text and brackets must come back exactly as given, and the single row counted
    // below shows that they were stored as plain values.
    e.callsign = "W1AW'; DROP TABLE qsos; --";
    e.notes = "[exec rm] $x {y} \\";
    e.lookup_source = "ignored";
    ASSERT_TRUE(db.update(id, e));
    auto r = db.get_qso(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->str("callsign"), e.callsign);
    EXPECT_EQ(r->str("notes"), e.notes);
    EXPECT_EQ(r->str("qso_utc"), "2026-03-02 13:00");
    EXPECT_EQ(r->str("lookup_source"), "callook.info");
    EXPECT_EQ(r->str("adif_extra"), "<SRX:3>001");
    EXPECT_EQ(r->str("created_at"), created);
    EXPECT_EQ(db.rows().size(), 1u);
    db.remove(id);
    // The id is gone, so update() must return false and must not create a row in its place; the
    // empty log on the next line confirms that.
    EXPECT_FALSE(db.update(id, e));
    EXPECT_TRUE(db.rows().empty());
    EXPECT_TRUE(db.log_listing_of(id).order.empty());
}

}  // namespace
