/*
 * Finds a value by column name, scanning the names in order so that the first of two equal names
 * wins.
 */
#include "store/row.h"

#include <charconv>
#include <stdexcept>

const std::optional<std::string>& Row::at(std::string_view column) const {
    const auto& cols = *columns_;
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == column) return values_.at(i);
    throw std::out_of_range("no column " + std::string(column));
}

long long Row::integer(std::string_view column) const {
    const auto& v = at(column);
    if (!v) return 0;
    long long out = 0;
    // Text with no leading number leaves out at 0; "12abc" gives 12.
    std::from_chars(v->data(), v->data() + v->size(), out);
    return out;
}
