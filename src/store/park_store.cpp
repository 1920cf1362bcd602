#include "store/park_store.h"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "store/statement.h"

ParkStore::ParkStore(LogConnection& connection) : conn_(connection.conn()) {}

long long ParkStore::pota_park_count() {
    Statement st(conn_, "SELECT COUNT(*) FROM pota_parks");
    st.step();
    return st.column_int(0);
}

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
    // The outcome is that of deleting every imported park and then inserting each record in
    // order, a later record of a reference overwriting an earlier one. A nightly list differs
    // little from the one stored, so only the last record of each reference is written, and
    // not even that when the imported park already holds its values; parks the list no longer
    // carries are deleted.
    Transaction tx(conn_);
    const size_t n = records.size();
    bool have_imported = false;
    {
        Statement any(conn_, "SELECT EXISTS (SELECT 1 FROM pota_parks WHERE source='POTA nightly CSV')");
        have_imported = any.step() && any.column_int(0) != 0;
    }
    std::vector<char> write(n, 1);
    std::vector<std::string> gone;
    if (have_imported) {
        std::unordered_map<std::string_view, size_t> last;  // reference -> its last record
        last.reserve(n);
        for (size_t i = n; i-- > 0;)
            if (!last.emplace(records[i].reference, i).second) write[i] = 0;

        Statement old(conn_,
                      "SELECT reference, name, location, grid, latitude, longitude, active FROM pota_parks"
                      " WHERE source='POTA nightly CSV' AND reference IS NOT NULL");
        sqlite3_stmt* st = old.raw();
        const auto text = [st](int col) {
            const unsigned char* t = sqlite3_column_text(st, col);
            const int len = sqlite3_column_bytes(st, col);
            return t ? std::optional<std::string_view>(std::string_view(reinterpret_cast<const char*>(t),
                                                                        static_cast<size_t>(len)))
                     : std::nullopt;
        };
        while (old.step()) {
            const std::optional<std::string_view> ref = text(0);
            if (!ref) continue;
            auto it = last.find(*ref);
            if (it == last.end()) {
                gone.emplace_back(*ref);
                continue;
            }
            const ParkRecord& r = records[it->second];
            const std::pair<int, const std::string*> cols[] = {{1, &r.name},     {4, &r.latitude}, {5, &r.longitude},
                                                               {6, &r.active},   {2, &r.location}, {3, &r.grid}};
            bool same = true;
            for (const auto& [col, want] : cols) {
                const auto have = text(col);
                if (!have || *have != *want) {
                    same = false;
                    break;
                }
            }
            if (same) write[it->second] = 0;
        }
    }
    if (have_imported) {
        Statement del(conn_, "DELETE FROM pota_parks WHERE reference=? AND source='POTA nightly CSV'");
        for (const std::string& ref : gone) {
            del.bind(1, ref).run();
            del.reset();
        }
        Statement del_null(conn_, "DELETE FROM pota_parks WHERE reference IS NULL AND source='POTA nightly CSV'");
        del_null.run();
    }
    Statement ins(conn_,
                  "INSERT INTO pota_parks (reference, name, location, grid, latitude, longitude, active, source)"
                  " VALUES (?,?,?,?,?,?,?,'POTA nightly CSV')"
                  " ON CONFLICT(reference) DO UPDATE SET name=excluded.name, location=excluded.location,"
                  " grid=excluded.grid, latitude=excluded.latitude, longitude=excluded.longitude,"
                  " active=excluded.active, source='POTA nightly CSV'");
    for (size_t i = 0; i < n; ++i) {
        if (!write[i]) continue;
        const ParkRecord& r = records[i];
        // The record outlives the step, so its texts are bound without a copy.
        const std::string* v[] = {&r.reference, &r.name, &r.location, &r.grid, &r.latitude, &r.longitude, &r.active};
        for (int k = 0; k < 7; ++k) {
            const int rc = sqlite3_bind_text(ins.raw(), k + 1, v[k]->data(), static_cast<int>(v[k]->size()), SQLITE_STATIC);
            if (rc != SQLITE_OK) throw_store_error(conn_, rc, "bind");
        }
        ins.run();
        sqlite3_reset(ins.raw());
    }
    tx.commit();
}

void ParkStore::add_manual_pota_park(const std::string& reference, const std::string& name) {
    Statement st(conn_,
                 "INSERT INTO pota_parks (reference, name, source) VALUES (?, ?, 'Manual')"
                 " ON CONFLICT(reference) DO UPDATE SET name=excluded.name, source='Manual'");
    st.bind(1, reference).bind(2, name).run();
}

