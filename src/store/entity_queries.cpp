// The store's queries about DXCC entities and awards: the one-pass entity fill of older contacts,
// what the log holds of one entity, the US areas worked and the award window's reading of the log.
// UI thread only, like every Database method; every value is bound.
#include <sqlite3.h>

#include "store/database.h"
#include "store/statement.h"

namespace {

// Rolls back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db) : db_(db) { run("BEGIN IMMEDIATE"); }
    ~WriteTransaction() {
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        run("COMMIT");
        open_ = false;
    }

private:
    void run(const char* sql) {
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw_store_error(db_, rc, sql);
    }
    sqlite3* db_;
    bool open_ = true;
};

std::string_view column_view(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);  // NULL reads as empty text
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, i)))
             : std::string_view();
}

std::vector<std::string> texts(Statement& st) {
    std::vector<std::string> out;
    while (st.step()) out.emplace_back(column_view(st.raw(), 0));
    return out;
}

}  // namespace

long long Database::fill_missing_entities(const std::function<void(Contact&)>& fill) {
    struct Pending {
        long long id;
        std::string callsign;
    };
    std::vector<Pending> pending;
    {
        Statement st(conn_, "SELECT id, callsign FROM qsos WHERE dxcc IS NULL AND COALESCE(entity, '')=''");
        while (st.step()) pending.push_back({st.column_int(0), std::string(column_view(st.raw(), 1))});
    }
    if (pending.empty()) return 0;
    WriteTransaction tx(conn_);
    Statement up(conn_, "UPDATE qsos SET dxcc=?, entity=?, continent=?, cq_zone=?, itu_zone=? WHERE id=?");
    long long filled = 0;
    Contact c;
    for (const Pending& p : pending) {
        c.callsign = p.callsign;
        c.dxcc = 0;
        c.entity.clear();
        c.continent.clear();
        c.cq_zone = c.itu_zone = 0;
        fill(c);
        if (c.dxcc == 0 && c.entity.empty()) continue;  // no entity: the row stays as it is
        up.bind(1, static_cast<long long>(c.dxcc)).bind(2, c.entity).bind(3, c.continent);
        up.bind(4, static_cast<long long>(c.cq_zone)).bind(5, static_cast<long long>(c.itu_zone)).bind(6, p.id);
        up.run();
        up.reset();
        ++filled;
    }
    tx.commit();
    return filled;
}

EntityWorked Database::entity_worked(int dxcc, const std::string& entity) {
    Statement st(conn_, dxcc != 0 ? "SELECT COALESCE(band, ''), COUNT(*) FROM qsos WHERE dxcc=? GROUP BY 1 ORDER BY 1"
                                  : "SELECT COALESCE(band, ''), COUNT(*) FROM qsos WHERE entity=? AND length(entity)>0"
                                    " GROUP BY 1 ORDER BY 1");
    if (dxcc != 0) st.bind(1, static_cast<long long>(dxcc));
    else st.bind(1, entity);
    EntityWorked out;
    while (st.step()) {
        out.contacts += st.column_int(1);
        std::string_view band = column_view(st.raw(), 0);
        if (!band.empty()) out.bands.emplace_back(band);
    }
    return out;
}

UsAreasWorked Database::us_areas_worked() {
    UsAreasWorked out;
    Statement states(conn_, "SELECT DISTINCT UPPER(TRIM(state)) FROM qsos WHERE length(TRIM(state))>0 ORDER BY 1");
    out.states = texts(states);
    Statement counties(conn_, "SELECT DISTINCT TRIM(fips) FROM qsos WHERE length(TRIM(fips))=5 ORDER BY 1");
    out.counties = texts(counties);
    return out;
}

std::vector<AwardContact> Database::award_contacts() {
    Statement st(conn_,
                 "SELECT id, qso_utc, callsign, band, mode, state, county, fips, grid, my_pota_ref, their_pota_ref,"
                 " entity, dxcc FROM qsos ORDER BY id");
    std::vector<AwardContact> out;
    sqlite3_stmt* raw = st.raw();
    while (st.step()) {
        AwardContact& c = out.emplace_back();
        c.id = sqlite3_column_int64(raw, 0);
        std::string* fields[] = {&c.qso_utc, &c.callsign, &c.band,        &c.mode,           &c.state, &c.county,
                                 &c.fips,    &c.grid,     &c.my_pota_ref, &c.their_pota_ref, &c.entity};
        int i = 1;
        for (std::string* f : fields) f->assign(column_view(raw, i++));
        c.dxcc = static_cast<int>(sqlite3_column_int64(raw, 12));
    }
    return out;
}
