// Award progress from plain contact rows: DXCC entities, US states, US counties, grid squares and
// parks hunted and activated, for all bands and for each band worked, and the rows behind a cell.
// Pure computation, no Tk, no SQL; any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/entity_records.h"

namespace dxcc {

// What the award window needs of one contact, as stored: band, state, fips, grid, my_pota_ref,
// their_pota_ref and the ADIF DXCC number (0 when unknown). The store reads the log into it.
using AwardRow = ::AwardFields;

enum class AwardCategory { Dxcc, States, Counties, Grids, ParksHunted, ParksActivated };
inline constexpr std::array<AwardCategory, 6> AWARD_CATEGORIES{
    AwardCategory::Dxcc,  AwardCategory::States,      AwardCategory::Counties,
    AwardCategory::Grids, AwardCategory::ParksHunted, AwardCategory::ParksActivated};

// "DXCC entities", "US states", "US counties", "Grid squares", "POTA parks hunted",
// "POTA parks activated".
std::string_view award_category_label(AwardCategory category);

inline constexpr std::string_view ALL_BANDS = "All bands";
inline constexpr int US_STATE_TOTAL = 50;

struct AwardColumn {
    std::string band;  // ALL_BANDS or a band name
    std::array<size_t, 6> counts{};
    std::array<size_t, 6> confirmed{};  // of those, the ones with a confirmed contact
    size_t count(AwardCategory c) const { return counts[static_cast<size_t>(c)]; }
    size_t confirmed_count(AwardCategory c) const { return confirmed[static_cast<size_t>(c)]; }
};

struct AwardProgress {
    // ALL_BANDS first, then each band worked in band-plan order (unknown band names after, sorted).
    std::vector<AwardColumn> columns;
    long long county_total = 0;  // size of the county set, handed in
};

// Each function takes the rows either as AwardRows or as the store's packed AwardLog (the
// window's whole log, read without a string per field); both give the same answers.
AwardProgress award_progress(const std::vector<AwardRow>& rows, long long county_total);
AwardProgress award_progress(const AwardLog& rows, long long county_total);

// Indices of the rows behind one cell: the rows of `band` (ALL_BANDS: every row) that count for
// the category (a DXCC number, one of the 50 states, a 5-digit FIPS code, a valid grid, a park).
std::vector<size_t> award_rows(const std::vector<AwardRow>& rows, std::string_view band, AwardCategory category);
std::vector<size_t> award_rows(const AwardLog& rows, std::string_view band, AwardCategory category);

// The distinct things worked in one cell, sorted ("OH", "TX"; "FN31"; "US-1234"; DXCC numbers as
// text), for a window that lists them.
std::vector<std::string> award_items(const std::vector<AwardRow>& rows, std::string_view band, AwardCategory category);
std::vector<std::string> award_items(const AwardLog& rows, std::string_view band, AwardCategory category);

// One thing worked in a cell (a key as award_items gives it) with the contacts behind it and how
// many of them are confirmed (LoTW or a paper card).
struct AwardItem {
    std::string key;
    size_t contacts = 0, confirmed = 0;
    size_t first_row = 0;  // index of its first contact, for a name the store keeps (an entity's)
};
// Every item of one cell with its counts, sorted by key; the drill-down of a count.
std::vector<AwardItem> award_item_counts(const std::vector<AwardRow>& rows, std::string_view band, AwardCategory category);
std::vector<AwardItem> award_item_counts(const AwardLog& rows, std::string_view band, AwardCategory category);
// Indices of the rows of one item of a cell (its key as award_items gives it).
std::vector<size_t> award_item_rows(const std::vector<AwardRow>& rows, std::string_view band, AwardCategory category,
                                    std::string_view key);
std::vector<size_t> award_item_rows(const AwardLog& rows, std::string_view band, AwardCategory category,
                                    std::string_view key);

// One of the 50 state abbreviations, upper case exactly ("OH"; not "DC", "oh" or "ON").
bool is_us_state(std::string_view abbreviation);

// The park references of a field: split at ",", trimmed, upper-cased, empty parts dropped
// (" us-1234, US-5678," -> {"US-1234", "US-5678"}).
std::vector<std::string> park_refs(std::string_view field);

// The 4-character square of a Maidenhead locator, upper-cased ("fn31pr" -> "FN31"), or nullopt
// when the text is not a locator (field letters A-R, then two digits, then optional subsquare
// letters A-X and further digit pairs).
std::optional<std::string> grid_square(std::string_view grid);

}  // namespace dxcc
