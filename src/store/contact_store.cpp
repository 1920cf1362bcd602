#include "store/contact_store.h"

#include <algorithm>
#include <string_view>

#include "store/statement.h"

namespace {

// Binds the contact's values to parameters 1.. in the order of Contact; an unknown entity
// stores NULL numbers.
void bind_contact(Statement& st, const Contact& c);

std::string text_at(Statement& st, int i) { return st.column_text(i).value_or(std::string()); }

}  // namespace

ContactStore::ContactStore(LogConnection& connection) : conn_(connection.conn()) {}

void ContactStore::add(const Contact& c) {
    Statement st(conn_,
                 "INSERT INTO qsos (qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid, state,"
                 " county, fips, notes, lookup_source, pota_role, my_pota_ref, their_pota_ref, country,"
                 " adif_extra, dxcc, entity, continent, cq_zone, itu_zone)"
                 " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    bind_contact(st, c);
    st.run();
}

namespace {
void bind_contact(Statement& st, const Contact& c) {
    const std::string* vals[] = {&c.qso_utc, &c.callsign,  &c.frequency,     &c.band,      &c.mode,
                                 &c.rst_sent, &c.rst_received, &c.grid,      &c.state,     &c.county,
                                 &c.fips,    &c.notes,     &c.lookup_source, &c.pota_role, &c.my_pota_ref,
                                 &c.their_pota_ref, &c.country, &c.adif_extra};
    int i = 1;
    for (const std::string* v : vals) st.bind(i++, *v);
    const bool known = c.dxcc != 0 || !c.entity.empty();
    if (known) st.bind(i++, static_cast<long long>(c.dxcc)); else st.bind_null(i++);
    st.bind(i++, c.entity);
    st.bind(i++, c.continent);
    if (known) st.bind(i++, static_cast<long long>(c.cq_zone)); else st.bind_null(i++);
    if (known) st.bind(i++, static_cast<long long>(c.itu_zone)); else st.bind_null(i++);
}
}  // namespace

long long ContactStore::last_insert_id() const { return sqlite3_last_insert_rowid(conn_); }

void ContactStore::remove(long long qso_id) {
    Statement st(conn_, "DELETE FROM qsos WHERE id=?");
    st.bind(1, qso_id).run();
}

std::vector<Row> ContactStore::rows() {
    // SQLite's sorter copies every column of every row; sorting the fetched rows here is several
    // times faster on a large log and gives the same order (binary text order, then id).
    Statement st(conn_, "SELECT * FROM qsos");
    std::vector<Row> out = collect(st);
    struct Key {
        const std::string* utc;
        long long id;
        size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(out.size());
    static const std::string empty;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto& utc = out[i].at(1);
        keys.push_back({utc ? &*utc : &empty, out[i].integer("id"), i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        int c = a.utc->compare(*b.utc);
        if (c != 0) return c > 0;
        return a.id > b.id;
    });
    std::vector<Row> sorted;
    sorted.reserve(out.size());
    for (const Key& k : keys) sorted.push_back(std::move(out[k.index]));
    return sorted;
}

const char* const LogListing::kColumnNames[LogListing::kColumns] = {
    "id",    "qso_utc", "callsign", "frequency", "band",    "mode",        "rst_sent",
    "rst_received", "grid", "state", "county", "country", "my_pota_ref", "their_pota_ref", "fips", "notes"};

LogListing ContactStore::log_listing() {
    LogListing out;
    Statement st(conn_,
                 "SELECT id, qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid, state, county,"
                 " country, my_pota_ref, their_pota_ref, fips, notes FROM qsos");
    std::vector<long long> ids;
    while (st.step()) {
        sqlite3_stmt* raw = st.raw();
        for (int c = 0; c < static_cast<int>(LogListing::kColumns); ++c) {
            out.bounds.push_back(static_cast<uint32_t>(out.data.size()));
            const unsigned char* t = sqlite3_column_text(raw, c);  // null reads as empty text
            if (t) out.data.append(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(raw, c)));
        }
        out.bounds.push_back(static_cast<uint32_t>(out.data.size()));
        ids.push_back(sqlite3_column_int64(raw, 0));
    }
    const size_t n = ids.size();
    out.order.resize(n);
    for (size_t i = 0; i < n; ++i) out.order[i] = static_cast<uint32_t>(i);
    const std::string_view data(out.data);
    auto utc = [&](uint32_t r) {
        size_t base = static_cast<size_t>(r) * (LogListing::kColumns + 1);
        return data.substr(out.bounds[base + 1], out.bounds[base + 2] - out.bounds[base + 1]);
    };
    std::sort(out.order.begin(), out.order.end(), [&](uint32_t a, uint32_t b) {
        int c = utc(a).compare(utc(b));
        if (c != 0) return c > 0;
        return ids[a] > ids[b];
    });
    return out;
}

std::optional<Row> ContactStore::get_qso(long long qso_id) {
    Statement st(conn_, "SELECT * FROM qsos WHERE id=?");
    st.bind(1, qso_id);
    auto rows = collect(st);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

CallsignHistory ContactStore::callsign_history(const std::string& callsign) {
    Statement st(conn_,
                 "SELECT COUNT(*), MAX(qso_utc), GROUP_CONCAT(DISTINCT band), GROUP_CONCAT(DISTINCT mode)"
                 " FROM qsos WHERE UPPER(callsign)=UPPER(?)");
    st.bind(1, callsign);
    CallsignHistory h;
    if (st.step()) h = {st.column_int(0), text_at(st, 1), text_at(st, 2), text_at(st, 3)};
    return h;
}

std::vector<PotaContact> ContactStore::pota_contacts_between(const std::string& from_utc, const std::string& before_utc) {
    Statement st(conn_,
                 "SELECT id, qso_utc, callsign, frequency, band, mode, pota_role, my_pota_ref, their_pota_ref"
                 " FROM qsos WHERE qso_utc >= ? AND qso_utc < ? ORDER BY qso_utc, id");
    st.bind(1, from_utc).bind(2, before_utc);
    std::vector<PotaContact> out;
    while (st.step()) {
        PotaContact c;
        c.id = st.column_int(0);
        std::string* cols[] = {&c.qso_utc, &c.callsign,  &c.frequency,   &c.band,
                               &c.mode,    &c.pota_role, &c.my_pota_ref, &c.their_pota_ref};
        for (int i = 0; i < 8; ++i) *cols[i] = st.column_text(i + 1).value_or("");
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<long long> ContactStore::add_contacts(const std::vector<Contact>& contacts) {
    std::vector<long long> ids;
    if (contacts.empty()) return ids;
    ids.reserve(contacts.size());
    Transaction tx(conn_);
    Statement st(conn_,
                 "INSERT INTO qsos (qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid, state,"
                 " county, fips, notes, lookup_source, pota_role, my_pota_ref, their_pota_ref, country,"
                 " adif_extra, dxcc, entity, continent, cq_zone, itu_zone)"
                 " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const Contact& c : contacts) {
        bind_contact(st, c);
        st.run();
        ids.push_back(sqlite3_last_insert_rowid(conn_));
        st.reset();
    }
    tx.commit();
    return ids;
}

bool ContactStore::contact_exists(const std::string& callsign, const std::string& band, const std::string& mode,
                              const std::string& qso_utc) {
    // UPPER(callsign) is indexed (qsos_callsign_upper), so this stays instant on a large log.
    Statement st(conn_,
                 "SELECT EXISTS (SELECT 1 FROM qsos WHERE UPPER(callsign)=UPPER(?) AND band=? AND mode=?"
                 " AND qso_utc=?)");
    st.bind(1, callsign).bind(2, band).bind(3, mode).bind(4, qso_utc);
    return st.step() && st.column_int(0) != 0;
}

bool ContactStore::update(long long qso_id, const Contact& c) {
    const bool known = c.dxcc != 0 || !c.entity.empty();
    Statement st(conn_, known ? "UPDATE qsos SET qso_utc=?, callsign=?, frequency=?, band=?, mode=?, rst_sent=?,"
                                " rst_received=?, grid=?, state=?, county=?, fips=?, notes=?, pota_role=?,"
                                " my_pota_ref=?, their_pota_ref=?, country=?, dxcc=?, entity=?, continent=?,"
                                " cq_zone=?, itu_zone=? WHERE id=?"
                              : "UPDATE qsos SET qso_utc=?, callsign=?, frequency=?, band=?, mode=?, rst_sent=?,"
                                " rst_received=?, grid=?, state=?, county=?, fips=?, notes=?, pota_role=?,"
                                " my_pota_ref=?, their_pota_ref=?, country=? WHERE id=?");
    const std::string* vals[] = {&c.qso_utc, &c.callsign, &c.frequency, &c.band,      &c.mode,
                                 &c.rst_sent, &c.rst_received, &c.grid, &c.state,     &c.county,
                                 &c.fips,    &c.notes,    &c.pota_role, &c.my_pota_ref, &c.their_pota_ref,
                                 &c.country};
    int i = 1;
    for (const std::string* v : vals) st.bind(i++, *v);
    if (known) {
        st.bind(i++, static_cast<long long>(c.dxcc));
        st.bind(i++, c.entity);
        st.bind(i++, c.continent);
        st.bind(i++, static_cast<long long>(c.cq_zone));
        st.bind(i++, static_cast<long long>(c.itu_zone));
    }
    st.bind(i, qso_id).run();
    return sqlite3_changes(conn_) > 0;
}

// The list columns of the statement's current row, appended to the listing (not ordered).
static void append_listing_row(LogListing& out, sqlite3_stmt* raw) {
    for (int c = 0; c < static_cast<int>(LogListing::kColumns); ++c) {
        out.bounds.push_back(static_cast<uint32_t>(out.data.size()));
        const unsigned char* t = sqlite3_column_text(raw, c);  // null reads as empty text
        if (t) out.data.append(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(raw, c)));
    }
    out.bounds.push_back(static_cast<uint32_t>(out.data.size()));
    out.order.push_back(static_cast<uint32_t>(out.order.size()));
}

#define LISTING_COLUMNS                                                                                   \
    "SELECT id, qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid, state, county," \
    " country, my_pota_ref, their_pota_ref, fips, notes FROM qsos"

LogListing ContactStore::log_listing_of(long long qso_id) {
    LogListing out;
    Statement st(conn_, LISTING_COLUMNS " WHERE id=?");
    st.bind(1, qso_id);
    if (st.step()) append_listing_row(out, st.raw());
    return out;
}

LogListing ContactStore::log_listing_first(size_t n) {
    LogListing out;
    Statement st(conn_, LISTING_COLUMNS " ORDER BY qso_utc DESC, id DESC LIMIT ?");
    st.bind(1, static_cast<long long>(n));
    while (st.step()) append_listing_row(out, st.raw());
    return out;
}

long long ContactStore::log_listing_part(LogListing& into, long long after_id, size_t n) {
    Statement st(conn_, LISTING_COLUMNS " WHERE id > ? ORDER BY id LIMIT ?");
    st.bind(1, after_id).bind(2, static_cast<long long>(n));
    long long last = -1;
    while (st.step()) {
        append_listing_row(into, st.raw());
        last = sqlite3_column_int64(st.raw(), 0);
    }
    return last;
}

long long ContactStore::contact_count() {
    Statement st(conn_, "SELECT COUNT(*) FROM qsos");
    return st.step() ? sqlite3_column_int64(st.raw(), 0) : 0;
}

