// The log list's order, in one place: newest qso_utc first (binary text order, descending), ties
// by higher id first. The store sorts its readings with it and its ORDER BY says the same in SQL
// (ContactStore, kListOrderBy); the list model keeps its rows in it. Pure, any thread.
#pragma once

#include <string_view>

struct ListKey {
    std::string_view qso_utc;
    long long id = 0;
};

// True when a stands above b in the log list.
inline bool list_before(const ListKey& a, const ListKey& b) {
    const int c = a.qso_utc.compare(b.qso_utc);
    if (c != 0) return c > 0;
    return a.id > b.id;
}
