// The selector's in-memory search must answer exactly what the store's LIKE search answers:
// every case here runs both on the same real database file and compares the rows.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "parks/park_search.h"
#include "support/temp_dir.h"

namespace {

// The folder is declared before the database, so it exists when the database file is opened and is
// destroyed after the database. The helpers below turn both searches' answers into the same shape,
// four text cells per row, so one comparison covers content, order and row count.
class ParkSearchTest : public ::testing::Test {
protected:
    TempDir dir;
    Database db{(dir / "logbook.db").string()};

    void store_parks() {
        std::vector<ParkRecord> parks = {
            {"US-0001", "Acadia National Park", "US-ME", "FN54vh", "", "", "1"},
            {"US-0005", "Big Bend National Park", "US-TX", "DL89pf", "", "", "1"},
            {"US-1234", "Example Trail, \"North\" Section", "US-CT,US-MA", "FN31ov", "", "", "1"},
            {"CA-0001", "Parc national du Mont-Tremblant \xC3\xA9t\xC3\xA9", "CA-QC", "FN26", "", "", "1"},
            {"JA-0001", "\xE5\xAF\x8C\xE5\xA3\xAB\xE7\xAE\xB1\xE6\xA0\xB9 Park", "JA-13", "PM95rr", "", "", "0"},
            {"DL-0100", "Sch\xC3\xB6nbuch \xC3\x9C" "ber 100% _Wald_", "DL-BW", "JN48", "", "", "1"},
            {"VK-0042", "\xF0\x9F\x8C\xB2 Forest [x] {y} $z", "", "QF56", "", "", "1"},
            {"G-0007", "it's a park; --", "G-ENG", "", "", "", "1"},
            {"us-lower", "lower case reference", "us-me", "fn54", "", "", "1"},
            {"ZZ-9999", "z", "Z", "z", "", "", "1"},
        };
        db.replace_pota_parks(parks);
        db.add_manual_pota_park("XX-0001", "Backyard Park");  // location and grid null
        // The literal is split because a hex escape takes all the hex digits that follow it:
        // unsplit, the c of "cole" would be read as part of the escape.
        db.add_manual_pota_park("XX-0002", "\xC3\x89" "cole Park");
    }

    std::vector<std::vector<std::string>> from_store(const std::string& term, int limit = 200) {
        std::vector<std::vector<std::string>> out;
        for (const Row& r : db.search_pota_parks(term, limit)) out.push_back({r.str(0), r.str(1), r.str(2), r.str(3)});
        return out;
    }
    std::vector<std::vector<std::string>> from_index(const parks::ParkIndex& index, const std::string& term,
                                                     size_t limit = 200) {
        std::vector<std::vector<std::string>> out;
        for (size_t row : index.search(term, limit)) {
            const auto& c = index.cells(row);
            out.push_back({c[0], c[1], c[2], c[3]});
        }
        return out;
    }
    // The index is built from the rows this query returns, so call it after the parks are stored.
    // INT_MAX keeps the store's limit from cutting the index short.
    parks::ParkIndex load() { return parks::ParkIndex(db.search_pota_parks("", INT_MAX)); }
};

}  // namespace

TEST_F(ParkSearchTest, AnswersWhatTheStoreAnswers) {
    store_parks();
    const parks::ParkIndex index = load();
    // Ten records plus two manual parks. Without this check two empty answers could agree and the
    // comparisons below would prove nothing.
    ASSERT_EQ(index.size(), 12u);
    const std::string terms[] = {
        "", " ", "\t \n", "a", "A", "park", "PARK", " us-0001 ", "us-", "US_0", "u%1", "%", "%%", "_", "__",
        "%_%", "1_3", "e_", "_e", "n%k", "fn5", "FN54VH", "z", "zz", "\xC3\xA9", "\xC3\x89",  // non-ASCII: exact
        "t\xC3\xA9", "_t\xC3\xA9", "\xE5\xAF\x8C", "_\xE5\xA3\xAB", "\xF0\x9F\x8C\xB2", "_ Forest", "[x]", "{y}",
        "$z", "100%", "100\\%", "_Wald_", "'", "; --", "\"North\"", "US-CT,US", "lower", "LOWER", "us-me",
        "Backyard", "park%park", "a%a%a%a", "______", "_______________________________________", "xx-000_",
        "ark p", "national%park", "%national%", "Big Bend National Park, extra",
    };
    for (const std::string& t : terms) EXPECT_EQ(from_index(index, t), from_store(t)) << "term '" << t << "'";
}

TEST_F(ParkSearchTest, RandomTermsAnswerWhatTheStoreAnswers) {
    store_parks();
    const parks::ParkIndex index = load();
    // Multi-byte characters are whole pieces, so a random term is never broken UTF-8.
    const std::vector<std::string> pieces = {"a", "A", "r", "k", "P", "-", "0", "1", "%", "_", " ", "e", "\xC3\xA9",
                                             "\xC3\xB6", "\xE5\xAF\x8C", "\xF0\x9F\x8C\xB2", "n", "u", "S", "f"};
    // The fixed seed and plain modulo give the same terms on each run and platform, so a failure
    // can be repeated; the standard distributions may differ between libraries.
    std::mt19937 rng(1234);
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        const int len = static_cast<int>(rng() % 6);
        for (int k = 0; k < len; ++k) t += pieces[rng() % pieces.size()];
        ASSERT_EQ(from_index(index, t), from_store(t)) << "term '" << t << "'";
    }
}

TEST_F(ParkSearchTest, LimitKeepsTheFirstRowsByReference) {
    std::vector<ParkRecord> many;
    // Stored from K-1450 down to K-1001, so the expected ascending order cannot come from the
    // order of insertion.
    for (int i = 450; i >= 1; --i) many.push_back({"K-" + std::to_string(1000 + i), "Park", "", "", "", "", ""});
    db.replace_pota_parks(many);
    const parks::ParkIndex index = load();
    // Each of these terms matches all 450 parks, so the default limit of 200 has to cut after
    // K-1200.
    for (const char* t : {"", "k-1", "park", "_"}) {
        auto rows = from_index(index, t);
        ASSERT_EQ(rows.size(), 200u) << t;
        EXPECT_EQ(rows, from_store(t)) << t;
        EXPECT_EQ(rows.front()[0], "K-1001");
        EXPECT_EQ(rows.back()[0], "K-1200");
    }
    // K-1400 to K-1450 match, 51 rows, so a limit of 5 cuts here too.
    EXPECT_EQ(from_index(index, "k-14", 5), from_store("k-14", 5));
    EXPECT_TRUE(parks::ParkIndex().search("").empty());
}
