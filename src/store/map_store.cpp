/*
 * Answers the map's questions from the log, taking into account changes that still wait in the
 * settings store's queue. The area and contact queries share after_baseline, which drops the rows
 * at or below the stored baseline id. Colours come from their table, or from the last good read
 * under a lock, with queued colours laid on top. Changes go out through settings_, which writes or
 * queues them.
 */
#include "store/map_store.h"

#include <algorithm>
#include <charconv>

#include "domain/settings_keys.h"
#include "store/queued_writes.h"
#include "store/statement.h"
#include "store/unless_locked.h"

MapStore::MapStore(LogConnection& connection) : conn_(connection.conn()), settings_(connection) {}

// The map queries see only contacts above the baseline, when one is stored: each result row's
// columns go to read(st) in select order.
template <class T, class Read>
static std::vector<T> after_baseline(SettingsStore& settings, sqlite3* conn, const std::string& select_where,
                                     Read read) {
    // A "Clear Map" waiting for another program's lock: nothing is above its baseline yet.
    for (const store::QueuedWrite& w : settings.queued_writes())
        if (w.kind == store::QueuedWrite::Kind::ClearMap) return {};
    std::string base = settings.get_setting(settings_keys::map_after_id, "");
    const bool limited = !base.empty();
    // The condition is appended with AND, so select_where must already end in a WHERE clause and
    // hold no parameter of its own. A baseline of "1200" keeps ids from 1201 up; text that is no
    // number leaves n at 0.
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
    // A NULL fips has a NULL length, so such rows fail the comparison and drop out like those of
    // another length.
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
    std::map<std::string, std::string> out;
    const std::vector<store::QueuedWrite> queued = settings_.queued_writes();
    const bool cleared = std::any_of(queued.begin(), queued.end(), [](const store::QueuedWrite& w) {
        return w.kind == store::QueuedWrite::Kind::ClearMap;
    });
    // With a "Clear Map" queued, the stored colours count as gone and the map starts empty.
    // Otherwise colors_read_ is set before the queued colours are added, so it holds only what the
    // table held, and it replaces rows read in part when a lock stops the read.
    if (!cleared) {
        // Under another program's lock, the colours as last read, without waiting.
        const bool read = store::unless_locked(conn_, [&] {
            Statement st(conn_, "SELECT fips, color FROM county_colors");
            while (st.step()) out[st.column_text(0).value_or("")] = st.column_text(1).value_or("");
        });
        if (read)
            colors_read_ = out;
        else
            out = colors_read_;
    }
    for (const store::QueuedWrite& w : queued)  // the colours queued after any "Clear Map"
        if (w.kind == store::QueuedWrite::Kind::Color) out[w.key] = w.value;
    return out;
}

bool MapStore::set_color(const std::string& key, const std::string& color) {
    return settings_.queue_or_write({{store::QueuedWrite::Kind::Color, key, color}}, "map colour");
}

bool MapStore::clear_map_progress() {
    return settings_.queue_or_write({{store::QueuedWrite::Kind::ClearMap, "", ""}}, "\"Clear Map\"");
}

// Joins two counters, because data_version moves only for commits of other connections and
// total_changes only for rows this one changed. With 2 and 5 the result is (2 << 40) ^ 5 =
// 2199023255557. Compare results only for equality and only on the same connection.
uint64_t MapStore::data_generation() {
    Statement st(conn_, "PRAGMA data_version");
    uint64_t other = 0;
    if (st.step()) other = static_cast<uint64_t>(sqlite3_column_int64(st.raw(), 0));
    return (other << 40) ^ static_cast<uint64_t>(sqlite3_total_changes64(conn_));
}
