// The log search on arbitrary text: a query (before the first NUL byte) against one contact
// (the rest, fields separated by 0x01). Parsing and matching never crash; filtering a one-row
// table agrees with matching the row; swapping the case of ASCII letters in the query changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t nul = in.find('\0');
    const std::string_view query = in.substr(0, nul);
    std::string_view rest = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);

    SearchFields row;
    std::string cells;
    std::vector<uint32_t> bounds;
    for (size_t f = 0; f < kSearchFieldCount; ++f) {
        const size_t sep = rest.find('\x01');
        row.values[f] = rest.substr(0, sep);
        bounds.push_back(static_cast<uint32_t>(cells.size()));
        cells += row.values[f];
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    }
    bounds.push_back(static_cast<uint32_t>(cells.size()));

    const LogQuery q = parse_log_query(query);
    const bool hit = matches(q, row);

    SearchTable t;
    t.data = cells;
    t.bounds = bounds;
    t.columns = kSearchFieldCount;
    const uint32_t order[] = {0};
    t.order = order;
    map_search_columns(t, kSearchFieldColumns);
    if (filter_table(q, t).size() != (hit ? 1u : 0u)) std::abort();

    std::string swapped(query);
    for (char& c : swapped) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (matches(parse_log_query(swapped), row) != hit) std::abort();
    return 0;
}
