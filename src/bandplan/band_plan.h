// BAND_PLAN: the fixed U.S. amateur band plan reference table, and its search.
// Pure and constant; any thread. Kept apart from the band derivation of the contact form, which
// uses ranges of its own.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

struct BandPlanRow {
    std::string_view band, range, license, modes, notes;
};

extern const std::array<BandPlanRow, 16> BAND_PLAN;

// Indices of the BAND_PLAN rows that match `search`, in table order: the search text, trimmed
// and lower-cased, occurs in the row's five texts joined by single blanks (lower-cased) as a plain
// substring. A blank search matches every row.
std::vector<std::size_t> band_plan_matches(std::string_view search);
