// The map's narrow reading of the log. See map_facts.h.
#include "store/map_store.h"

#include "domain/settings_keys.h"

#include <sqlite3.h>

#include "store/statement.h"

namespace {

// The order of these columns is the index order in read(); a column added or moved here must
// change there too.
constexpr const char* kColumns = "SELECT id, fips, country, band, mode, callsign, grid, my_pota_ref, their_pota_ref FROM qsos";

// The text is fetched before its length, so that sqlite3_column_bytes counts the bytes of the
// UTF-8 form the pointer refers to.
std::string_view view(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, i)))
             : std::string_view();
}

MapFactView read(sqlite3_stmt* st) {
    MapFactView f;
    f.id = sqlite3_column_int64(st, 0);
    f.fips = view(st, 1);
    f.country = view(st, 2);
    f.band = view(st, 3);
    f.mode = view(st, 4);
    f.callsign = view(st, 5);
    f.grid = view(st, 6);
    f.my_pota_ref = view(st, 7);
    f.their_pota_ref = view(st, 8);
    return f;
}

}  // namespace

std::string MapStore::baseline_text() { return settings_.get_setting(settings_keys::map_after_id, ""); }

void MapStore::map_facts(const std::function<void(const MapFactView&)>& visit) {
    Statement st(conn_, std::string(kColumns) + " ORDER BY id");
    while (st.step()) visit(read(st.raw()));
}

// Visits follow the order of ids: an id without a row is skipped and a repeated id is visited
// again. The reset ends the views given to visit, so it must come after the call.
void MapStore::map_facts_of(const std::vector<long long>& ids, const std::function<void(const MapFactView&)>& visit) {
    Statement st(conn_, std::string(kColumns) + " WHERE id=?");
    for (long long id : ids) {
        st.bind(1, id);
        if (st.step()) visit(read(st.raw()));
        st.reset();
    }
}
