// The selector's in-memory search over the stored parks: the store's park search (the pattern
// "%" + trimmed term + "%" under SQLite LIKE on reference, name, location and grid, by reference,
// at most `limit` rows) answered from a copy, because scanning 80,000 rows with four LIKE
// tests in SQLite is too slow for a search on every key release. Pure; UI thread use only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"  // Row

namespace parks {

class ParkIndex {
public:
    ParkIndex() = default;
    // rows: reference, name, location, grid of every park, already ordered by reference.
    explicit ParkIndex(const std::vector<Row>& rows);

    size_t size() const { return present_.size(); }
    // Rows (positions in load order) where a non-null column matches "%term%" under LIKE:
    // "%" any run of characters, "_" one character, ASCII letters without regard to case,
    // every other character exactly. The term loses leading and trailing ASCII white space first.
    std::vector<size_t> search(std::string_view term, size_t limit = 200) const;
    // The four texts of a row, null read as "".
    const std::array<std::string, 4>& cells(size_t row) const { return cells_[row]; }

private:
    std::vector<std::array<std::string, 4>> cells_;
    std::string folded_;             // every column ASCII-lower-cased, back to back
    std::vector<uint32_t> offsets_;  // 4 per row, plus the end: where each column starts in folded_
    std::vector<uint8_t> present_;   // per row: bit c set when column c is not null
};

}  // namespace parks
