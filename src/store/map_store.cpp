#include "store/map_store.h"

#include <charconv>

#include "domain/settings_keys.h"
#include "store/statement.h"

MapStore::MapStore(LogConnection& connection) : conn_(connection.conn()), settings_(connection) {}

// The map queries see only contacts above the baseline, when one is stored: each result row's
// columns go to read(st) in select order.
template <class T, class Read>
static std::vector<T> after_baseline(SettingsStore& settings, sqlite3* conn, const std::string& select_where,
                                     Read read) {
    std::string base = settings.get_setting(settings_keys::map_after_id, "");
    const bool limited = !base.empty();
    Statement st(conn, limited ? select_where + " AND id > ?" : select_where);
    if (limited) {
        long long n = 0;
        std::from_chars(base.data(), base.data() + base.size(), n);
        st.bind(1, n);
    }
    std::vector<T> out;
    while (st.step()) out.push_back(read(st));
    return out;
}

static std::string text_at(Statement& st, int i) { return st.column_text(i).value_or(std::string()); }

static WorkedArea read_worked(Statement& st) { return {text_at(st, 0), text_at(st, 1), text_at(st, 2)}; }

std::vector<WorkedArea> MapStore::worked() {
    return after_baseline<WorkedArea>(settings_, conn_, "SELECT fips, band, mode FROM qsos WHERE length(fips)=5",
                                      read_worked);
}

std::vector<WorkedArea> MapStore::countries_worked() {
    return after_baseline<WorkedArea>(
        settings_, conn_, "SELECT country, band, mode FROM qsos WHERE length(trim(country))>0", read_worked);
}

std::vector<MapQso> MapStore::map_qsos() {
    return after_baseline<MapQso>(settings_, conn_,
                                  "SELECT callsign, grid, band, mode, country, my_pota_ref, their_pota_ref FROM qsos"
                                  " WHERE length(trim(grid))>=4",
                                  [](Statement& st) {
                                      return MapQso{text_at(st, 0), text_at(st, 1), text_at(st, 2), text_at(st, 3),
                                                    text_at(st, 4), text_at(st, 5), text_at(st, 6)};
                                  });
}

std::map<std::string, std::string> MapStore::custom_colors() {
    Statement st(conn_, "SELECT fips, color FROM county_colors");
    std::map<std::string, std::string> out;
    while (st.step()) out[st.column_text(0).value_or("")] = st.column_text(1).value_or("");
    return out;
}

void MapStore::set_color(const std::string& key, const std::string& color) {
    Statement st(conn_,
                 "INSERT INTO county_colors (fips, color) VALUES (?, ?)"
                 " ON CONFLICT(fips) DO UPDATE SET color=excluded.color");
    st.bind(1, key).bind(2, color).run();
}

void MapStore::clear_map_progress() {
    long long top = 0;
    {
        Statement st(conn_, "SELECT COALESCE(MAX(id), 0) FROM qsos");
        if (st.step()) top = st.column_int(0);
    }
    settings_.set_setting(settings_keys::map_after_id, std::to_string(top));
    Statement del(conn_, "DELETE FROM county_colors");
    del.run();
}

uint64_t MapStore::data_generation() {
    Statement st(conn_, "PRAGMA data_version");
    uint64_t other = 0;
    if (st.step()) other = static_cast<uint64_t>(sqlite3_column_int64(st.raw(), 0));
    return (other << 40) ^ static_cast<uint64_t>(sqlite3_total_changes64(conn_));
}
