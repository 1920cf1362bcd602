// Callsign -> entity: a table of calls against the hand-made fixture (exact calls, zone and
// position overrides, the KG4 rule, portable forms) and against the real package file, and hostile
// text that must resolve to nothing without harm.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dxcc/resolver.h"
#include "support/temp_dir.h"

namespace {

// The fixture is read on the first call and shared by the tests after it. If reading throws, the
// static stays uninitialised, so the next test that asks tries again and fails with the same
// message instead of using a half-made table.
const dxcc::CtyTable& small_table() {
    static const dxcc::CtyTable table = [] {
        std::string dir = LOGBOOK_TEST_DATA_DIR, error;
        auto t = dxcc::read_cty_file(dir + "/cty_small.dat", dir + "/cty_small.csv", &error, &error);
        if (!t) throw std::runtime_error(error);
        // The optional is local and not used again, so the table is moved out of it rather than
        // copied.
        return std::move(*t);
    }();
    return table;
}

// A zero in dxcc, cq or itu means "not checked", so a row may give just the name and number. It
// follows that a row cannot demand that a zone is 0.
struct Expect {
    const char* call;
    const char* entity;  // nullptr: no entity
    int dxcc = 0;
    int cq = 0;
    int itu = 0;
};

// Returns void because ASSERT_TRUE leaves the function with a plain return. That ends only this
// call: the loop over the table goes on with the next row, and one bad call does not hide the
// others.
void check(const dxcc::CtyTable& table, const Expect& c) {
    auto e = dxcc::resolve(table, c.call);
    if (!c.entity) {
        // The text after << is evaluated only when the expectation fails, which is when e holds an
        // entity. On the passing path e is empty and e->name is not touched.
        EXPECT_FALSE(e) << c.call << " -> " << e->name;
        return;
    }
    ASSERT_TRUE(e) << c.call;
    EXPECT_EQ(e->name, c.entity) << c.call;
    if (c.dxcc) {
        EXPECT_EQ(e->dxcc, c.dxcc) << c.call;
    }
    if (c.cq) {
        EXPECT_EQ(e->cq_zone, c.cq) << c.call;
    }
    if (c.itu) {
        EXPECT_EQ(e->itu_zone, c.itu) << c.call;
    }
}

TEST(Resolver, FixtureCalls) {
    // Pairs of rows show which rule wins. K2KW has its own zones 3 and 6, but K2KW/1 gets the 5
    // and 8 of the entity. KG4AB is Guantanamo, while KG4A and KG4ABC are not, having one and
    // three letters after the digit. A trailing newline is trimmed like a blank, but bytes beyond
    // ASCII make the whole call unresolvable. The literal "J\xD0\x90""1ABC" is split because a hex
    // escape takes every hex digit that follows, and 1ABC would be read as part of it.
    const Expect cases[] = {
        // longest prefix, zones of the entity
        {"JA1XYZ", "Japan", 339, 25, 45},
        {"7K1ABC", "Japan", 339, 25, 45},
        {"G4ABC", "England", 223, 14, 27},
        {"M0XYZ", "England", 223},
        {"2E0AAA", "England", 223},
        {"DL1ABC", "Fed. Rep. of Germany", 230},
        {"W1AW", "United States of America", 291, 5, 8},
        {"AA1A", "United States of America", 291},
        {"KH6ABC", "Hawaii", 110, 31, 61},
        {"WH6XYZ", "Hawaii", 110},
        {"KL7ABC", "Alaska", 6, 1, 1},
        {"AL7X", "Alaska", 6},
        {"KP4ABC", "Puerto Rico", 202, 8, 11},
        {"NP4A", "Puerto Rico", 202},
        // prefix with zone overrides
        {"JD1ABC", "Japan", 339, 27, 90},
        {"VE7ABC", "Canada", 1, 3, 2},
        {"VY1AB", "Canada", 1, 1, 2},
        {"VE3ABC", "Canada", 1, 5, 9},
        {"UA0ABC", "Asiatic Russia", 15, 19, 34},
        // exact calls first
        {"K2KW", "United States of America", 291, 3, 6},
        {"AA2TT", "Hawaii", 110, 31, 61},
        {"GB2RN", "England", 223, 15, 27},
        {"3D2AG/P", "Rotuma Island", 460},
        {"3D2AG", "Fiji", 176},
        {"IT9AAK/0", "Italy", 248},
        // Guantanamo: KG4 with a two-letter suffix only
        {"KG4AB", "Guantanamo Bay", 105, 8, 11},
        {"KG4ABC", "United States of America", 291, 5, 8},
        {"KG4A", "United States of America", 291},
        {"W1AW/KG4", "Guantanamo Bay", 105},
        // portable forms
        {"VP8/G4ABC", "Falkland Islands", 141, 13, 16},
        {"G4ABC/VP8", "Falkland Islands", 141},
        {"G4ABC/P", "England", 223},
        {"G4ABC/M", "England", 223},
        {"G4ABC/QRP", "England", 223},
        {"G4ABC/A", "England", 223},
        {"G4ABC/P/QRP", "England", 223},
        {"AA2TT/P", "Hawaii", 110},
        {"W1AW/KH6", "Hawaii", 110, 31, 61},
        {"KH6/W1AW", "Hawaii", 110},
        {"W1AW/KL7", "Alaska", 6},
        {"W1AW/4", "United States of America", 291},
        {"K2KW/1", "United States of America", 291, 5, 8},  // away from home: no home zone override
        {"AA2TT/6", "United States of America", 291},         // Hawaii resident back on the mainland
        {"KH6ABC/6", "Hawaii", 110},                          // a digit never changes the entity
        {"JA1XYZ/2", "Japan", 339},
        {"VP8/G4ABC/P", "Falkland Islands", 141},
        {"W1AW/MM", nullptr},
        {"W1AW/AM", nullptr},
        {"N2NL/MM", nullptr},  // even an exact entry of the file
        {"G4ABC/MM/P", nullptr},
        // WAE-only entities resolve to their DXCC entity
        {"IT9ABC", "Italy", 248, 15, 28},
        {"IW9XYZ/P", "Italy", 248},
        // lower case, blanks, several slashes
        {"ja1xyz", "Japan", 339},
        {" w1aw / kh6 ", "Hawaii", 110},
        {"G4ABC//P", "England", 223},
        {"/G4ABC/", "England", 223},
        // nothing to resolve
        {"", nullptr},
        {"   ", nullptr},
        {"///", nullptr},
        {"QQ1ABC", nullptr},
        {"JAPAN", nullptr},  // no digit: not a callsign
        {"[exec ls]", nullptr},
        {"$x", nullptr},
        {"W1AW;rm", nullptr},
        {"JA1XYZ\xC3\xA9", nullptr},
        {"J\xD0\x90""1ABC", nullptr},
        {"W1AW\n", "United States of America", 291},
    };
    for (const Expect& c : cases) check(small_table(), c);
}

TEST(Resolver, OverridesOfPositionContinentAndOffset) {
    // UA0AA carries position and offset overrides, so all three values are checked on one call.
    // Values read from an override are compared with a small tolerance.
    auto ua0 = dxcc::resolve(small_table(), "UA0AA");
    ASSERT_TRUE(ua0);
    EXPECT_DOUBLE_EQ(ua0->lat, 62.0);
    EXPECT_NEAR(ua0->lon, 129.7, 1e-4);
    EXPECT_NEAR(ua0->utc_offset, 10.0, 1e-6);
    // An override may change the continent without changing the entity: the name stays European
    // Russia while the continent becomes AS.
    auto ua4n = dxcc::resolve(small_table(), "UA4NAB");
    ASSERT_TRUE(ua4n);
    EXPECT_EQ(ua4n->name, "European Russia");
    EXPECT_EQ(ua4n->continent, "AS");
    EXPECT_NEAR(ua4n->utc_offset, 3.0, 1e-6);
    auto ra3x = dxcc::resolve(small_table(), "RA3XYZ");
    ASSERT_TRUE(ra3x);
    EXPECT_NEAR(ra3x->lon, 39.5, 1e-4);
    // A call without overrides keeps the position of its entity. This would fail if an override of
    // an earlier lookup leaked into the shared table.
    auto japan = dxcc::resolve(small_table(), "JA1XYZ");
    ASSERT_TRUE(japan);
    EXPECT_DOUBLE_EQ(japan->lon, 138.38);
    EXPECT_EQ(japan->primary_prefix, "JA");
}

TEST(Resolver, LongAndOddInputNeverCrashes) {
    const dxcc::CtyTable& t = small_table();
    // No digit anywhere, so the text is not a callsign however long it is.
    EXPECT_FALSE(dxcc::resolve(t, std::string(5000, 'W')));
    EXPECT_FALSE(dxcc::resolve(t, "W1AW/" + std::string(100, '/') + "P/P/P/P/P/P/P/P/P"));
    // The explicit length 5 keeps the zero byte and the AW after it. Built from the bare literal,
    // the string would end at "W1" and the test would not reach the embedded zero.
    EXPECT_FALSE(dxcc::resolve(t, std::string("W1\0AW", 5)));
    // Every byte value takes a turn as the fourth character. Values from 128 up are negative where
    // char is signed, which the character functions of the C library must not be given directly.
    // The result is dropped because some of these calls are valid, such as JA1A; only getting
    // through matters.
    for (int c = 0; c < 256; ++c) {
        std::string s = "JA1";
        s.push_back(static_cast<char>(c));
        (void)dxcc::resolve(t, s);
    }
    // A default table has no prefixes and no exact calls, so even a good call finds nothing.
    dxcc::CtyTable empty;
    EXPECT_FALSE(dxcc::resolve(empty, "W1AW"));
}

TEST(Resolver, RealCallsWithThePackageFile) {
    std::string dat(dxcc::PACKAGE_CTY_DAT), csv(dxcc::PACKAGE_CTY_CSV), error;
    // The real file is an optional system package, so its absence skips the test instead of
    // failing it.
    if (!std::filesystem::exists(dat)) GTEST_SKIP() << "hamradio-files not installed";
    auto t = dxcc::read_cty_file(dat, csv, &error, &error);
    // Must stay an ASSERT: the lines below dereference t, which is empty when the file could not
    // be read.
    ASSERT_TRUE(t) << error;
    // Names as the file writes them; the USA's name changed between releases, so by number.
    const Expect cases[] = {
        {"JA1XYZ", "Japan", 339, 25, 45},
        {"G4ABC", "England", 223, 14, 27},
        {"GM3ABC", "Scotland", 279},
        {"MW0ABC", "Wales", 294},
        {"GI4ABC", "Northern Ireland", 265},
        {"DL1ABC", "Fed. Rep. of Germany", 230},
        {"F5ABC", "France", 227},
        {"EA8ABC", "Canary Islands", 29},
        {"UA1ABC", "European Russia", 54},
        {"UA9ABC", "Asiatic Russia", 15},
        {"VE3ABC", "Canada", 1, 4, 4},  // overrides (4)[4] of VE3
        {"VE2ABC", "Canada", 1, 5, 4},  // ITU override [4] of the VE2 prefix
        {"VK2ABC", "Australia", 150},
        {"ZL1ABC", "New Zealand", 170},
        {"PY1ABC", "Brazil", 108},
        {"LU1ABC", "Argentina", 100},
        {"ZS6ABC", "South Africa", 462},
        {"KH6ABC", "Hawaii", 110, 31, 61},
        {"KL7ABC", "Alaska", 6, 1, 1},
        {"KP4ABC", "Puerto Rico", 202, 8, 11},
        {"KG4AB", "Guantanamo Bay", 105},
        {"KG4AC", "Guantanamo Bay", 105},
        {"W1AW/KH6", "Hawaii", 110},
        {"VP8/G4ABC", "Falkland Islands", 141},
        {"G4ABC/P", "England", 223},
        {"4U1UN", "United Nations HQ", 289},
        {"3D2AG/P", "Rotuma Island", 460},
        {"IT9ABC", "Italy", 248},  // Sicily is WAE-only
        {"W1AW/MM", nullptr},
        {"W1AW/AM", nullptr},
    };
    for (const Expect& c : cases) check(*t, c);
    // The KG4 rule has to hold with the real prefixes too: KG4ABC and KG4A stay in the USA, while
    // KG4AB in the table above does not. W1AW/4 shows that a bare digit after the slash keeps the
    // entity.
    for (const char* us : {"W1AW", "K1ABC", "N2XYZ", "AA1A", "KG4ABC", "W1AW/4", "KG4A"}) {
        auto e = dxcc::resolve(*t, us);
        ASSERT_TRUE(e) << us;
        EXPECT_EQ(e->dxcc, dxcc::DXCC_USA) << us << " -> " << e->name;
    }
}

}  // namespace
