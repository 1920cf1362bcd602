/*
 * Reads and rewrites the park directory over the log's connection. Counting and searching are
 * single queries, while replacing the list goes through ParkListReplace, which brings its own
 * transaction, so the caller must not have one open.
 */
#include "store/park_store.h"

#include <string_view>

#include "store/park_replace.h"
#include "store/statement.h"

ParkStore::ParkStore(LogConnection& connection) : conn_(connection.conn()) {}

long long ParkStore::pota_park_count() {
    Statement st(conn_, "SELECT COUNT(*) FROM pota_parks");
    st.step();
    return st.column_int(0);
}

// The trimmed term becomes a substring pattern: " us-00 " gives "%us-00%". LIKE ignores ASCII
// case, and a % or _ typed in the term acts as a wildcard. An empty term gives "%%", which matches
// any text that is not NULL.
std::vector<Row> ParkStore::search_pota_parks(const std::string& term, int limit) {
    auto is_space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t b = 0, e = term.size();
    while (b < e && is_space(static_cast<unsigned char>(term[b]))) ++b;
    while (e > b && is_space(static_cast<unsigned char>(term[e - 1]))) --e;
    std::string pattern = "%" + term.substr(b, e - b) + "%";
    Statement st(conn_,
                 "SELECT reference, name, location, grid FROM pota_parks"
                 " WHERE reference LIKE ?1 OR name LIKE ?1 OR location LIKE ?1 OR grid LIKE ?1"
                 " ORDER BY reference ASC LIMIT ?2");
    st.bind(1, pattern).bind(2, static_cast<long long>(limit));
    return collect(st);
}

void ParkStore::replace_pota_parks(const std::vector<ParkRecord>& records) {
    // If add() throws, the destructor of this local rolls the transaction back.
    ParkListReplace replace(conn_);
    replace.add(records);
    replace.finish();
}

void ParkStore::add_manual_pota_park(const std::string& reference, const std::string& name) {
    Statement st(conn_,
                 "INSERT INTO pota_parks (reference, name, source) VALUES (?, ?, 'Manual')"
                 " ON CONFLICT(reference) DO UPDATE SET name=excluded.name, source='Manual'");
    st.bind(1, reference).bind(2, name).run();
}

