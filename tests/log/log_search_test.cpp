#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "log/log_search.h"
#include "store/database.h"
#include "support/temp_dir.h"

namespace {

// qso_utc, callsign, band, mode, grid, state, county, fips, country, my park, their park, notes,
// confirmations (the list's "QSL" cell)
using Fixture = std::array<const char*, kSearchFieldCount>;
const Fixture kRows[] = {
    {"2026-03-01 12:00", "W1AW", "20m", "FT8", "FN31pr", "CT", "Hartford", "09003", "United States of America", "", "", "",
     "LoTW"},
    {"2026-03-15 08:30", "W1AW/P", "40m", "SSB", "FN31", "CT", "Hartford", "09003", "United States of America", "",
     "US-1234,US-5678", "two-fer", "LoTW, eQSL, Card"},
    {"2025-12-31 23:59", "DL1ABC", "20m", "CW", "JO62", "", "", "", "Germany", "", "", "Grüße aus München", "eQSL"},
    {"2026-01-05 10:00", "JA1XYZ", "12m", "FT4", "PM95", "", "", "", "Japan", "US-0001", "",
     "100% sure_ it's [exec rm] $x {y} \"quoted\"", ""},
    {"2026-03-02 00:00", "K1ABC", "2m", "FM", "", "MA", "Middlesex", "25017", "United States of America", "", "",
     "ПРИВЕТ Ζeta", "Card"},
    {"2024-07-04 16:20", "N1XYZ", "20m", "FT8", "FN31", "CT", "New Haven", "09009", "United States of America",
     "us-4321", "", "*star* NEW", ""},
};
constexpr size_t kN = std::size(kRows);

SearchFields fields(const Fixture& r) {
    SearchFields f;
    for (size_t i = 0; i < kSearchFieldCount; ++i) f.values[i] = r[i];
    return f;
}

std::set<size_t> matching(const std::string& text) {
    const LogQuery q = parse_log_query(text);
    std::set<size_t> out;
    for (size_t i = 0; i < kN; ++i)
        if (matches(q, fields(kRows[i]))) out.insert(i);
    return out;
}

const std::set<size_t> kAll = {0, 1, 2, 3, 4, 5};

TEST(LogSearch, QueriesAgainstFixture) {
    struct Case {
        const char* query;
        std::set<size_t> rows;
    };
    const Case cases[] = {
        // Empty and blank searches, wildcard-only terms, field terms still being typed.
        {"", kAll}, {"  \t ", kAll}, {"\u00a0", kAll}, {"*", kAll}, {"band:", kAll}, {"call:*", kAll},
        // Plain words across fields, any case.
        {"w1aw", {0, 1}}, {"HARTFORD", {0, 1}}, {"09009", {5}}, {"germany", {2}}, {"2026-03", {0, 1, 4}},
        {"us-1234", {1}}, {"US-5678", {1}}, {"two-FER", {1}}, {"fn31", {0, 1, 5}}, {"ssb", {1}}, {"12m", {3}},
        {"  japan  ", {3}}, {"12:00", {0}}, {"new", {5}},
        // Letters beyond ASCII fold too.
        {"münchen", {2}}, {"MÜNCHEN", {2}}, {"GRÜSSE", {}}, {"привет", {4}}, {"ζETA", {4}},
        // Field terms match the whole value.
        {"band:20m", {0, 2, 5}}, {"BAND:20M", {0, 2, 5}}, {"band:2m", {4}}, {"band:0m", {}},
        {"mode:ft8", {0, 5}}, {"mode:ft*", {0, 3, 5}}, {"mode:*8", {0, 5}}, {"state:ct", {0, 1, 5}}, {"state:c", {}},
        {"county:hartford", {0, 1}}, {"country:germany", {2}}, {"country:united*", {0, 1, 4, 5}}, {"fips:09003", {0, 1}},
        {"call:W1AW", {0}}, {"call:w1aw", {0}}, {"call:W1*", {0, 1}}, {"call:*/P", {1}}, {"call:w1*aw*", {0, 1}},
        {"call:W1", {}}, {"call:*1*", {0, 1, 2, 3, 4, 5}},
        // Parks: either field, each element of a list, stored case ignored.
        {"park:US-1234", {1}}, {"park:us-5678", {1}}, {"park:US-4321", {5}}, {"park:US-0001", {3}},
        {"park:US-12", {}}, {"park:US-*", {1, 3, 5}}, {"park:*", {1, 3, 5}},
        // Date and grid are prefixes.
        {"date:2026-03", {0, 1, 4}}, {"date:2026-03-1*", {1}}, {"date:2025", {2}}, {"date:03", {}},
        {"date:*-03-*", {0, 1, 4}}, {"grid:FN31", {0, 1, 5}}, {"grid:fn31pr", {0}}, {"grid:N31", {}},
        // Several terms must all hold.
        {"band:20m mode:ft8", {0, 5}}, {"w1aw band:40m", {1}}, {"hartford germany", {}}, {"ct 2026", {0, 1}},
        // Quoted phrases with a blank are one term.
        {"\"New Haven\"", {5}}, {"county:\"new haven\"", {5}}, {"\"aus München\" 2025", {2}}, {"\"haven new\"", {}},
        // Everything but '*' is literal: SQL and Tcl metacharacters, quotes.
        {"100%", {3}}, {"%", {3}}, {"_", {3}}, {"%_", {}}, {"sure_", {3}}, {"[exec", {3}}, {"$x", {3}},
        {"{y}", {3}}, {"\"quoted\"", {3}}, {"'", {3}}, {"it's", {3}}, {"\"hartford", {}}, {"h?rtford", {}},
        {"*star*", {5}}, {"W1*AW", {0, 1}}, {"foo:bar", {}}, {"mode:", kAll}, {"\\", {}},
        // Confirmations: an element of the list's cell, any case; "none" is a contact without
        // any; plain words never read the cell.
        {"qsl:lotw", {0, 1}}, {"QSL:LoTW", {0, 1}}, {"qsl:eqsl", {1, 2}}, {"qsl:card", {1, 4}}, {"qsl:none", {3, 5}},
        {"qsl:NONE", {3, 5}}, {"qsl:lot", {}}, {"qsl:lot*", {0, 1}}, {"qsl:*", kAll}, {"qsl:", kAll},
        {"qsl:none*", {}}, {"qsl:lotw qsl:card", {1}}, {"qsl:none band:20m", {5}}, {"qsl:lotw, eqsl", {}},
        {"lotw", {}}, {"card", {}}, {"qsl:\"lotw, eqsl\"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(matching(c.query), c.rows) << "query: " << c.query;
}

TEST(LogSearch, ParsesTermsAndFolds) {
    const LogQuery q = parse_log_query("  Call:W1*AW   \"a  b\"  date:2026 ");
    ASSERT_EQ(q.terms.size(), 3u);
    EXPECT_EQ(q.terms[0].scope, SearchTerm::Scope::call);
    EXPECT_EQ(q.terms[0].pieces, (std::vector<std::string>{"w1", "aw"}));
    EXPECT_TRUE(q.terms[0].anchored_start && q.terms[0].anchored_end);
    EXPECT_EQ(q.terms[1].scope, SearchTerm::Scope::any_field);
    EXPECT_EQ(q.terms[1].pieces, (std::vector<std::string>{"a  b"}));
    EXPECT_TRUE(q.terms[2].anchored_start && !q.terms[2].anchored_end);

    EXPECT_EQ(fold_case("ÀÉÎÕÜ ŁŚŽ Ÿ ΆΣΩς ЁЖЯ İ ß"), "àéîõü łśž ÿ άσωσ ёжя İ ß");
    EXPECT_EQ(fold_case("a\xff\xc3"), "a\xff\xc3");  // invalid bytes pass through
    EXPECT_EQ(fold_case("\xc1\xad\xe0\x81\x81\xed\xa0\x80"), "\xc1\xad\xe0\x81\x81\xed\xa0\x80");  // overlong, surrogate
    EXPECT_TRUE(matches(parse_log_query("\xff"), fields({"", "A\xff", "", "", "", "", "", "", "", "", "", "", ""})));
}

// A table in a shuffled list order: positions, not row numbers, come back, and columns the
// table lacks read as empty.
TEST(LogSearch, FilterTableReturnsListPositions) {
    std::string data;
    std::vector<uint32_t> bounds;
    for (const Fixture& r : kRows) {
        for (const char* cell : r) {
            bounds.push_back(static_cast<uint32_t>(data.size()));
            data += cell;
        }
        bounds.push_back(static_cast<uint32_t>(data.size()));
    }
    const std::vector<uint32_t> order = {4, 2, 0, 5, 1, 3};
    SearchTable t;
    t.data = data;
    t.bounds = bounds;
    t.columns = kSearchFieldCount;
    t.order = order;
    map_search_columns(t, kSearchFieldColumns);

    // Includes words that span two adjacent cells in the buffer ("hartford09003"), which no
    // single field holds.
    for (const char* text : {"", "band:20m", "w1aw", "park:US-*", "münchen", "_", "ct 2026", "nothing-here",
                             "hartford09003", "ft8fn31", "aw/p", "w1aw 09003 hartford", "GRÜ aus", "qsl:card",
                             "qsl:none", "qsl:eqsl w1aw", "twofer", "fer lotw", "münchen eqsl"}) {
        std::vector<uint32_t> want;
        const LogQuery q = parse_log_query(text);
        for (uint32_t pos = 0; pos < order.size(); ++pos)
            if (matches(q, fields(kRows[order[pos]]))) want.push_back(pos);
        EXPECT_EQ(filter_table(q, t), want) << text;
    }

    // Without notes and FIPS columns those fields are not found.
    const char* const fewer[] = {"qso_utc", "callsign", "band", "mode", "grid", "state", "county", "x", "country",
                                 "my_pota_ref", "their_pota_ref", "y", "z"};
    map_search_columns(t, fewer);
    EXPECT_TRUE(filter_table(parse_log_query("two-fer"), t).empty());
    EXPECT_EQ(filter_table(parse_log_query("w1aw"), t), (std::vector<uint32_t>{2, 4}));
}

Contact contact_of(const Fixture& r) {
    Contact c;
    c.qso_utc = r[0];
    c.callsign = r[1];
    c.band = r[2];
    c.mode = r[3];
    c.grid = r[4];
    c.state = r[5];
    c.county = r[6];
    c.fips = r[7];
    c.country = r[8];
    c.my_pota_ref = r[9];
    c.their_pota_ref = r[10];
    c.notes = r[11];
    const std::string_view qsl = r[12];
    for (auto [name, member] : {std::pair{"LoTW", &Contact::lotw_qsl_rcvd}, std::pair{"eQSL", &Contact::eqsl_qsl_rcvd},
                                std::pair{"Card", &Contact::qsl_rcvd}})
        c.*member = qsl.find(name) != std::string_view::npos ? "Y" : "N";
    return c;
}

// The store's listing: list order as rows() gives it, searched columns found by name (fields the
// listing does not hold read as empty), the confirmations cell made from the received columns.
TEST(LogSearch, FilterListingOverStore) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    std::map<std::string, std::string> qsl_of_call;
    for (const Fixture& r : kRows) {
        db.add(contact_of(r));
        qsl_of_call[r[1]] = r[12];
    }
    const LogListing listing = db.log_listing();
    const auto rows = db.rows();
    const size_t qsl_column = static_cast<size_t>(
        std::find(std::begin(LogListing::kColumnNames), std::end(LogListing::kColumnNames), std::string_view("qsl")) -
        std::begin(LogListing::kColumnNames));
    ASSERT_LT(qsl_column, LogListing::kColumns);
    for (size_t i = 0; i < listing.size(); ++i)
        EXPECT_EQ(listing.cell(i, qsl_column), qsl_of_call[rows[i].str("callsign")]) << rows[i].str("callsign");
    for (const char* text : {"band:20m", "park:us-5678", "hartford", "date:2026-03", "call:W1*", "japan", "mode:fm",
                             "qsl:lotw", "qsl:none", "qsl:card band:2m"}) {
        const LogQuery q = parse_log_query(text);
        std::vector<uint32_t> want;
        for (uint32_t pos = 0; pos < rows.size(); ++pos) {
            SearchFields f;
            std::vector<std::string> keep;
            keep.reserve(kSearchFieldCount);
            for (size_t k = 0; k < kSearchFieldCount; ++k) {
                const bool listed = std::any_of(std::begin(LogListing::kColumnNames), std::end(LogListing::kColumnNames),
                                                [&](const char* n) { return std::string(n) == kSearchFieldColumns[k]; });
                const bool qsl = static_cast<SearchField>(k) == SearchField::qsl;
                keep.push_back(qsl      ? qsl_of_call[rows[pos].str("callsign")]
                               : listed ? rows[pos].str(kSearchFieldColumns[k])
                                        : std::string());
                f.values[k] = keep.back();
            }
            if (matches(q, f)) want.push_back(pos);
        }
        EXPECT_EQ(filter_listing(q, listing), want) << text;
        EXPECT_FALSE(want.empty()) << text;
    }
}

// Which grown searches may look only at what the shorter one showed; and, for every pair of the
// table, a search said to narrow another shows none of the fixture's rows the other hides.
TEST(LogSearch, NarrowingIsSound) {
    struct Case {
        const char* before;
        const char* after;
        bool narrows;
    };
    const Case cases[] = {
        {"w1", "w1a", true},            {"w1a", "1a", false},           {"ger", "germ", true},
        {"ger", "xger", true},          {"hart", "hart ct", true},      {"hart ct", "hart", false},
        {"band:2", "band:20m", false},  {"band:20m", "band:20m", true}, {"date:2026", "date:2026-03", true},
        {"grid:FN", "grid:FN31", true}, {"grid:FN31", "grid:FN3", false}, {"call:W1*", "call:W1A*", true},
        {"call:*AW", "call:*1AW", true}, {"park:US-1", "park:US-12", false}, {"park:US-*", "park:US-1*", true},
        {"*", "w1", true},              {"w1", "w1 *", true},            {"mün", "münchen", true},
        {"k*ab", "k*abc", false},       {"", "w1", true},               {"w", "call:W1AW", false},
        {"new", "\"new haven\"", true}, {"20m", "band:20m", false},
        {"qsl:no*", "qsl:none", false}, {"qsl:*on*", "qsl:none", false}, {"qsl:none", "qsl:none*", false},
        {"qsl:*", "qsl:none", true},    {"qsl:none", "qsl:none band:20m", true}, {"qsl:lot*", "qsl:lotw", true},
    };
    const std::vector<std::string> texts = [&] {
        std::vector<std::string> t;
        for (const Case& c : cases) t.insert(t.end(), {c.before, c.after});
        return t;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        EXPECT_EQ(narrows(parse_log_query(c.after), parse_log_query(c.before)), c.narrows);
    }
    for (const std::string& b : texts)
        for (const std::string& a : texts) {
            if (!narrows(parse_log_query(a), parse_log_query(b))) continue;
            const std::set<size_t> wide = matching(b), narrow = matching(a);
            EXPECT_TRUE(std::includes(wide.begin(), wide.end(), narrow.begin(), narrow.end())) << b << " -> " << a;
        }
}

// Texts pasted whole: thousands of terms, repeated terms, quotes that never close. Each reads as
// the same terms as its short form and filters like it.
TEST(LogSearch, LongTextsReadLikeTheirShortForm) {
    std::string repeated, quotes;
    while (repeated.size() < 10000) repeated += "hartford 20m ";
    while (quotes.size() < 10000) quotes += "\"a ";
    EXPECT_EQ(parse_log_query(repeated).terms.size(), 2u);
    EXPECT_EQ(matching(repeated), matching("hartford 20m"));
    EXPECT_EQ(parse_log_query(quotes).terms.size(), 1u);
    EXPECT_EQ(matching(quotes), matching("\"a"));
    EXPECT_EQ(matching(std::string(10000, 'k')), std::set<size_t>{});
    EXPECT_EQ(matching("*"), kAll);
    EXPECT_EQ(matching("* * *"), kAll);
}

TEST(LogSearch, CounterText) {
    EXPECT_EQ(search_count_text(0, 0), "0 of 0 contacts");
    EXPECT_EQ(search_count_text(1, 1), "1 of 1 contact");
    EXPECT_EQ(search_count_text(12, 200000), "12 of 200000 contacts");
}

// Contacts saved one by one, each placed at list_position, give exactly the order the store's
// full read gives (rows() and log_listing()), including equal times, a blank time and times that
// differ only in bytes beyond ASCII.
TEST(ListPosition, IncrementalInsertsEqualRebuild) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    const std::vector<std::string> times = {"2026-03-01 12:00", "2026-03-01 12:01", "2026-03-01 12:00 ",
                                            "2025-12-31 23:59", "", "2026-03-01 12:00\xc3\xa9",
                                            "2026-03-01 12:00\x7f", "2026-03-1 9:00", "2026-03-01 12:0"};
    std::mt19937 rng(7);
    std::vector<std::string> utc_of_id(1);  // keeps the texts the keys view
    utc_of_id.reserve(400);
    std::vector<ListKey> list;
    for (int i = 0; i < 300; ++i) {
        Contact c;
        c.qso_utc = times[rng() % times.size()];
        c.callsign = "K" + std::to_string(i);
        if (i % 37 == 5) {  // now and then a delete, as the list also loses rows
            if (!list.empty()) {
                const size_t at = rng() % list.size();
                db.remove(list[at].id);
                list.erase(list.begin() + static_cast<long>(at));
            }
        }
        const LogListing before = db.log_listing();
        db.add(c);
        const long long id = db.last_insert_id();
        utc_of_id.push_back(c.qso_utc);
        const ListKey k{utc_of_id.back(), id};
        const size_t at = list_position(list, k);
        EXPECT_EQ(list_position(before, k), at);  // the store's listing places it the same way
        list.insert(list.begin() + static_cast<long>(at), k);
    }
    const auto rows = db.rows();
    const LogListing listing = db.log_listing();
    ASSERT_EQ(rows.size(), list.size());
    ASSERT_EQ(listing.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(rows[i].integer("id"), list[i].id) << i;
        EXPECT_EQ(listing.cell(i, 0), std::to_string(list[i].id)) << i;
    }

    // Against std::sort with the same comparison on random keys.
    std::vector<ListKey> keys;
    for (int i = 0; i < 2000; ++i) keys.push_back({times[rng() % times.size()], static_cast<long long>(rng() % 500)});
    std::vector<ListKey> built;
    for (const ListKey& k : keys) built.insert(built.begin() + static_cast<long>(list_position(built, k)), k);
    std::vector<ListKey> sorted = keys;
    std::stable_sort(sorted.begin(), sorted.end(), list_before);
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(built[i].qso_utc, sorted[i].qso_utc);
        EXPECT_EQ(built[i].id, sorted[i].id);
    }
}

}  // namespace

TEST(LogSearch, UnknownTermNamesAreToldNotSearchedSilently) {
    const std::pair<const char*, const char*> cases[] = {
        {"foo:bar", "foo"},   {"band:20m dxcc:339", "dxcc"}, {"DXCC:339", "DXCC"}, {"band:20m", ""},
        {"12:30", ""},        {"foo:", ""},                  {"w1aw", ""},         {"Call:W1AW park:US-1", ""},
        {":x", ""},           {"a1:b", ""},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(unknown_search_term(text), want) << text;
    EXPECT_EQ(unknown_search_term_text("foo"),
              "Unknown search term foo: (terms: band, mode, call, date, state, county, country, fips, grid, park, qsl)");
}
