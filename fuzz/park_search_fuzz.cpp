// The park selector's in-memory search against the store's own search in SQLite: for arbitrary
// parks and search terms both give the same parks in the same order. Input: the term, then
// reference, name, location, grid of each park, separated by NUL bytes; every text is made valid
// UTF-8 first (the park list decoder and Tk give nothing else). Parks at odd positions are added
// by hand, so their location and grid are null.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "parks/park_search.h"
#include "store/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= in.size(); ++i)
        if (i == in.size() || in[i] == '\0') {
            parts.push_back(fuzz_util::make_valid_utf8(in.substr(start, i - start)));
            start = i + 1;
        }
    if (parts.size() > 4 * 40 + 1) return 0;
    Database db(":memory:");
    std::vector<ParkRecord> listed;
    for (size_t p = 1, n = 0; p + 3 < parts.size() + 3; p += 4, ++n) {
        auto at = [&](size_t k) { return p + k < parts.size() ? parts[p + k] : std::string(); };
        if (at(0).empty() || at(1).empty()) continue;
        if (n % 2) db.add_manual_pota_park(at(0), at(1));
        else listed.push_back({at(0), at(1), at(2), at(3), "1.0", "2.0", "1"});
    }
    if (!listed.empty()) db.replace_pota_parks(listed);
    const std::string& term = parts[0];
    parks::ParkIndex index(db.search_pota_parks("", std::numeric_limits<int>::max()));
    std::vector<size_t> hits = index.search(term, 200);
    std::vector<Row> want = db.search_pota_parks(term, 200);
    if (hits.size() != want.size()) std::abort();
    for (size_t i = 0; i < hits.size(); ++i)
        if (index.cells(hits[i])[0] != want[i].str("reference")) std::abort();
    return 0;
}
