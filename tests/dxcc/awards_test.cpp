// Award counts on a small log, by band, with the rows behind a cell, and how they follow an edited
// and a deleted contact (the window recomputes from the store's rows).
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "dxcc/awards.h"

namespace {

using dxcc::AwardCategory;
using dxcc::AwardRow;

std::vector<AwardRow> small_log() {
    //        band    state  fips     grid      my park              their park            dxcc
    return {
        {"20m", "OH", "39049", "EN80ab", "", "us-1234", 291},           // 0
        {"20m", "oh", "39049", "EN80", "", "US-1234, us-5678", 291},    // 1 same state, county, grid
        {"40m", "TX", "48201", "EM10", "US-0001", "", 291},             // 2
        {"40m", "DC", "11001", "FM18", "US-0001,US-0002", "", 291},     // 3 DC is no state
        {"15m", "", "", "PM95", "", "", 339},                           // 4 Japan
        {"15m", "ON", "", "FN03", "", "", 1},                           // 5 Ontario: no state
        {"20m", "", "", "JO01", "", "", 223},                           // 6 England
        {"", "VT", "50007", "FN34", "", "", 291},                       // 7 no band: all bands only
        {"20m", "XX", "123", "ZZ99", " , ,", "", 0},                    // 8 nothing valid
        {"17m", "AK", "02020", "BP51", "", "K-0001", 6},                // 9 Alaska
    };
}

const dxcc::AwardColumn& column(const dxcc::AwardProgress& p, std::string_view band) {
    for (const auto& c : p.columns)
        if (c.band == band) return c;
    throw std::runtime_error("no column " + std::string(band));
}

TEST(Awards, CountsByBand) {
    auto p = dxcc::award_progress(small_log(), 3143);
    EXPECT_EQ(p.county_total, 3143);
    std::vector<std::string> bands;
    for (const auto& c : p.columns) bands.push_back(c.band);
    EXPECT_EQ(bands, (std::vector<std::string>{"All bands", "40m", "20m", "17m", "15m"}));

    const auto& all = column(p, dxcc::ALL_BANDS);
    EXPECT_EQ(all.count(AwardCategory::Dxcc), 5u);            // 291 339 1 223 6
    EXPECT_EQ(all.count(AwardCategory::States), 4u);          // OH TX VT AK
    EXPECT_EQ(all.count(AwardCategory::Counties), 5u);        // 39049 48201 11001 50007 02020 (not "123")
    EXPECT_EQ(all.count(AwardCategory::Grids), 8u);           // EN80 EM10 FM18 PM95 FN03 JO01 FN34 BP51 (not ZZ99)
    EXPECT_EQ(all.count(AwardCategory::ParksHunted), 3u);     // US-1234 US-5678 K-0001
    EXPECT_EQ(all.count(AwardCategory::ParksActivated), 2u);  // US-0001 US-0002

    const auto& b20 = column(p, "20m");
    EXPECT_EQ(b20.count(AwardCategory::Dxcc), 2u);
    EXPECT_EQ(b20.count(AwardCategory::States), 1u);
    EXPECT_EQ(b20.count(AwardCategory::Counties), 1u);
    EXPECT_EQ(b20.count(AwardCategory::Grids), 2u);
    EXPECT_EQ(b20.count(AwardCategory::ParksHunted), 2u);
    EXPECT_EQ(b20.count(AwardCategory::ParksActivated), 0u);
    EXPECT_EQ(column(p, "40m").count(AwardCategory::ParksActivated), 2u);
    EXPECT_EQ(column(p, "15m").count(AwardCategory::States), 0u);
}

TEST(Awards, RowsAndItemsBehindACell) {
    auto rows = small_log();
    EXPECT_EQ(dxcc::award_rows(rows, "20m", AwardCategory::States), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(dxcc::award_rows(rows, dxcc::ALL_BANDS, AwardCategory::States), (std::vector<size_t>{0, 1, 2, 7, 9}));
    EXPECT_EQ(dxcc::award_rows(rows, dxcc::ALL_BANDS, AwardCategory::ParksHunted), (std::vector<size_t>{0, 1, 9}));
    EXPECT_EQ(dxcc::award_rows(rows, "15m", AwardCategory::Dxcc), (std::vector<size_t>{4, 5}));
    EXPECT_TRUE(dxcc::award_rows(rows, "6m", AwardCategory::Dxcc).empty());
    EXPECT_EQ(dxcc::award_items(rows, dxcc::ALL_BANDS, AwardCategory::States),
              (std::vector<std::string>{"AK", "OH", "TX", "VT"}));
    EXPECT_EQ(dxcc::award_items(rows, "20m", AwardCategory::Grids), (std::vector<std::string>{"EN80", "JO01"}));
    EXPECT_EQ(dxcc::award_items(rows, dxcc::ALL_BANDS, AwardCategory::ParksActivated),
              (std::vector<std::string>{"US-0001", "US-0002"}));
    // Each cell's rows give exactly the cell's count of distinct things.
    auto p = dxcc::award_progress(rows, 3143);
    for (const auto& col : p.columns)
        for (AwardCategory cat : dxcc::AWARD_CATEGORIES)
            EXPECT_EQ(dxcc::award_items(rows, col.band, cat).size(), col.count(cat)) << col.band;
}

// The drill-down of a cell: each thing it counts with its contacts and confirmed ones, the same
// from the packed log; the things and their confirmations add up to the cell's counts, and an
// item's rows are the cell's rows that give it.
TEST(Awards, ItemsOfACellWithTheirContactsAndConfirmations) {
    auto rows = small_log();
    rows[1].confirmed = true;  // OH, EN80, US-1234 and US-5678 by this one
    rows[4].confirmed = true;  // Japan
    using Item = std::tuple<std::string, size_t, size_t>;
    auto items = [&](std::string_view band, AwardCategory c) {
        std::vector<Item> out;
        for (const auto& i : dxcc::award_item_counts(rows, band, c)) out.emplace_back(i.key, i.contacts, i.confirmed);
        return out;
    };
    EXPECT_EQ(items(dxcc::ALL_BANDS, AwardCategory::Dxcc),
              (std::vector<Item>{{"1", 1, 0}, {"223", 1, 0}, {"291", 5, 1}, {"339", 1, 1}, {"6", 1, 0}}));
    EXPECT_EQ(items("20m", AwardCategory::ParksHunted), (std::vector<Item>{{"US-1234", 2, 1}, {"US-5678", 1, 1}}));
    EXPECT_EQ(items("20m", AwardCategory::States), (std::vector<Item>{{"OH", 2, 1}}));
    EXPECT_TRUE(items("6m", AwardCategory::Dxcc).empty());
    EXPECT_EQ(dxcc::award_item_rows(rows, dxcc::ALL_BANDS, AwardCategory::Dxcc, "291"),
              (std::vector<size_t>{0, 1, 2, 3, 7}));
    EXPECT_EQ(dxcc::award_item_rows(rows, "40m", AwardCategory::ParksActivated, "US-0001"), (std::vector<size_t>{2, 3}));
    EXPECT_TRUE(dxcc::award_item_rows(rows, "20m", AwardCategory::Dxcc, "339").empty());

    AwardLog packed;
    for (size_t i = 0; i < rows.size(); ++i) {
        const AwardRow& r = rows[i];
        const std::string_view f[AwardLog::kFields] = {r.band, r.state, r.fips, r.grid, r.my_pota_ref, r.their_pota_ref};
        packed.add(static_cast<long long>(i + 1), f, r.dxcc, r.confirmed);
    }
    const auto p = dxcc::award_progress(rows, 0);
    for (const auto& col : p.columns)
        for (AwardCategory cat : dxcc::AWARD_CATEGORIES) {
            SCOPED_TRACE(col.band);
            const auto list = dxcc::award_item_counts(rows, col.band, cat);
            const auto from_packed = dxcc::award_item_counts(packed, col.band, cat);
            ASSERT_EQ(list.size(), from_packed.size());
            size_t confirmed = 0;
            for (size_t k = 0; k < list.size(); ++k) {
                EXPECT_EQ(list[k].key, from_packed[k].key);
                EXPECT_EQ(list[k].contacts, from_packed[k].contacts);
                EXPECT_EQ(list[k].confirmed, from_packed[k].confirmed);
                EXPECT_EQ(dxcc::award_item_rows(rows, col.band, cat, list[k].key).size(), list[k].contacts);
                EXPECT_EQ(dxcc::award_item_rows(packed, col.band, cat, list[k].key),
                          dxcc::award_item_rows(rows, col.band, cat, list[k].key));
                confirmed += list[k].confirmed > 0 ? 1 : 0;
            }
            EXPECT_EQ(list.size(), col.count(cat));
            EXPECT_EQ(confirmed, col.confirmed_count(cat));
        }
}

TEST(Awards, FollowEditsAndDeletes) {
    auto rows = small_log();
    rows[2].state = "OK";  // edited: Texas becomes Oklahoma
    rows[2].band = "20m";
    auto p = dxcc::award_progress(rows, 3143);
    EXPECT_EQ(dxcc::award_items(rows, dxcc::ALL_BANDS, AwardCategory::States),
              (std::vector<std::string>{"AK", "OH", "OK", "VT"}));
    EXPECT_EQ(column(p, "20m").count(AwardCategory::States), 2u);
    EXPECT_EQ(column(p, "40m").count(AwardCategory::ParksActivated), 2u);  // row 3 still has both

    rows.erase(rows.begin() + 4);  // deleted: the only Japan contact, and 15m keeps Ontario only
    p = dxcc::award_progress(rows, 3143);
    EXPECT_EQ(column(p, dxcc::ALL_BANDS).count(AwardCategory::Dxcc), 4u);
    EXPECT_EQ(column(p, "15m").count(AwardCategory::Grids), 1u);

    rows.clear();
    p = dxcc::award_progress(rows, 0);
    ASSERT_EQ(p.columns.size(), 1u);
    EXPECT_EQ(p.columns[0].count(AwardCategory::Dxcc), 0u);
}

TEST(Awards, ParkGridAndStateHelpers) {
    EXPECT_EQ(dxcc::park_refs(" us-1234, US-5678,,"), (std::vector<std::string>{"US-1234", "US-5678"}));
    EXPECT_TRUE(dxcc::park_refs("").empty());
    EXPECT_TRUE(dxcc::park_refs(" , ").empty());
    const std::pair<const char*, const char*> grids[] = {
        {"fn31pr", "FN31"}, {"FN31", "FN31"}, {" EN80ab ", "EN80"}, {"RR99", "RR99"}, {"FN31pr45", "FN31"},
        {"FN", nullptr},    {"SN31", nullptr}, {"FN3", nullptr},   {"FN31p", nullptr}, {"FN31py", nullptr},
        {"FN31ZZ", nullptr}, {"", nullptr},    {"F N31", nullptr},
    };
    for (auto [in, out] : grids) {
        auto g = dxcc::grid_square(in);
        if (out) {
            ASSERT_TRUE(g) << in;
            EXPECT_EQ(*g, out) << in;
        } else {
            EXPECT_FALSE(g) << in;
        }
    }
    EXPECT_TRUE(dxcc::is_us_state("OH"));
    EXPECT_TRUE(dxcc::is_us_state("WY"));
    EXPECT_FALSE(dxcc::is_us_state("DC"));
    EXPECT_FALSE(dxcc::is_us_state("oh"));
    EXPECT_FALSE(dxcc::is_us_state("PR"));
}

}  // namespace

namespace {
TEST(Awards, UsStatesCountOnlyForContactsOfTheUsEntities) {
    const std::vector<AwardRow> rows = {
        {"20m", "NY", "", "", "", "", 289},  // UN headquarters: its state is no US state
        {"20m", "NM", "", "", "", "", 1},    // Canada with a US state typed
        {"20m", "OH", "", "", "", "", 291},  // USA
        {"20m", "AK", "", "", "", "", 6},    // Alaska
        {"20m", "HI", "", "", "", "", 110},  // Hawaii
        {"20m", "VT", "", "", "", "", 0},    // entity unknown (no prefix table): the state counts
    };
    auto p = dxcc::award_progress(rows, 3143);
    EXPECT_EQ(column(p, dxcc::ALL_BANDS).count(AwardCategory::States), 4u);
    EXPECT_EQ(dxcc::award_items(rows, dxcc::ALL_BANDS, AwardCategory::States),
              (std::vector<std::string>{"AK", "HI", "OH", "VT"}));
}
}  // namespace
