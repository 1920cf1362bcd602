// The store's queries about DXCC entities and awards: the one-pass entity fill of older contacts,
// what the log holds of one entity, the US areas worked and the award window's reading of the log.
// UI thread only, like every store; every value is bound.
#include <set>

#include <sqlite3.h>

#include "platform/text.h"

#include "store/contact_store.h"
#include "store/statement.h"

namespace {

std::vector<std::string> texts(Statement& st) {
    std::vector<std::string> out;
    while (st.step()) out.emplace_back(column_view(st.raw(), 0));
    return out;
}

}  // namespace

long long ContactStore::fill_missing_entities(const std::function<void(Contact&)>& fill) {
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
    // A large log rewrites most of its pages once: a bigger page cache for the pass keeps each
    // page from being read and written again.
    long long cache_pages = -2000;
    {
        Statement size(conn_, "PRAGMA cache_size");
        if (size.step()) cache_pages = size.column_int(0);
    }
    sqlite3_exec(conn_, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    struct CacheBack {
        sqlite3* db;
        long long pages;
        ~CacheBack() {
            const std::string sql = "PRAGMA cache_size=" + std::to_string(pages);
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
    } cache_back{conn_, cache_pages};
    Transaction tx(conn_);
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

EntityWorked ContactStore::entity_worked(int dxcc, const std::string& entity) {
    EntityWorked out;
    if (dxcc != 0) {
        // From the (dxcc, band) index: the count, then each band by one seek past the last.
        Statement count(conn_, "SELECT COUNT(*) FROM qsos WHERE dxcc=?");
        count.bind(1, static_cast<long long>(dxcc));
        if (count.step()) out.contacts = count.column_int(0);
        Statement next(conn_, "SELECT band FROM qsos WHERE dxcc=? AND band>? ORDER BY band LIMIT 1");
        std::string last;
        for (;;) {
            next.bind(1, static_cast<long long>(dxcc)).bind(2, last);
            if (!next.step()) break;
            last.assign(column_view(next.raw(), 0));
            out.bands.push_back(last);
            next.reset();
        }
        return out;
    }
    Statement st(conn_, "SELECT COALESCE(band, ''), COUNT(*) FROM qsos WHERE entity=? AND length(entity)>0"
                        " GROUP BY 1 ORDER BY 1");
    st.bind(1, entity);
    while (st.step()) {
        out.contacts += st.column_int(1);
        std::string_view band = column_view(st.raw(), 0);
        if (!band.empty()) out.bands.emplace_back(band);
    }
    return out;
}

UsAreasWorked ContactStore::us_areas_worked() {
    // The distinct stored values come from the two indexes; they are few, so they are
    // normalised here rather than in SQL (an expression would scan the table).
    auto distinct = [&](const char* sql, auto keep) {
        Statement st(conn_, sql);
        std::set<std::string> seen;
        for (const std::string& v : texts(st)) {
            std::string t = text::upper_ascii(text::trim_ascii(v));
            if (keep(t)) seen.insert(std::move(t));
        }
        return std::vector<std::string>(seen.begin(), seen.end());
    };
    UsAreasWorked out;
    out.states = distinct("SELECT DISTINCT state FROM qsos", [](const std::string& t) { return !t.empty(); });
    out.counties = distinct("SELECT DISTINCT fips FROM qsos", [](const std::string& t) { return t.size() == 5; });
    return out;
}

AwardLog ContactStore::award_log() {
    AwardLog out;
    {
        // Room for every contact and its texts up front: the read then never reallocates.
        Statement count(conn_, "SELECT COUNT(*) FROM qsos");
        if (count.step()) {
            const auto n = static_cast<size_t>(count.column_int(0));
            out.reserve(n, n * 24);
        }
    }
    // Only the counted columns, into one text buffer: a narrow read without a string per field
    // keeps the award window quick on a large log.
    Statement st(conn_, "SELECT id, band, state, fips, grid, my_pota_ref, their_pota_ref, dxcc FROM qsos ORDER BY id");
    sqlite3_stmt* raw = st.raw();
    std::string_view fields[AwardLog::kFields];
    while (st.step()) {
        for (size_t i = 0; i < AwardLog::kFields; ++i) fields[i] = column_view(raw, static_cast<int>(i) + 1);
        out.add(sqlite3_column_int64(raw, 0), fields, static_cast<int>(sqlite3_column_int64(raw, 7)));
    }
    return out;
}

std::vector<ContactBrief> ContactStore::contact_briefs(const std::vector<long long>& ids) {
    Statement st(conn_, "SELECT qso_utc, callsign, band, mode, county, entity FROM qsos WHERE id=?");
    std::vector<ContactBrief> out;
    out.reserve(ids.size());
    for (long long id : ids) {
        st.bind(1, id);
        if (st.step()) {
            ContactBrief& c = out.emplace_back();
            c.id = id;
            std::string* fields[] = {&c.qso_utc, &c.callsign, &c.band, &c.mode, &c.county, &c.entity};
            int i = 0;
            for (std::string* f : fields) f->assign(column_view(st.raw(), i++));
        }
        st.reset();
    }
    return out;
}

AwardLog ContactStore::award_log_of(const std::vector<long long>& ids) {
    AwardLog out;
    out.reserve(ids.size(), ids.size() * 24);
    Statement st(conn_, "SELECT id, band, state, fips, grid, my_pota_ref, their_pota_ref, dxcc FROM qsos WHERE id=?");
    sqlite3_stmt* raw = st.raw();
    std::string_view fields[AwardLog::kFields];
    for (long long id : ids) {
        st.bind(1, id);
        if (st.step()) {
            for (size_t i = 0; i < AwardLog::kFields; ++i) fields[i] = column_view(raw, static_cast<int>(i) + 1);
            out.add(sqlite3_column_int64(raw, 0), fields, static_cast<int>(sqlite3_column_int64(raw, 7)));
        }
        st.reset();
    }
    return out;
}
