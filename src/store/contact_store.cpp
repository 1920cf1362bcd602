/*
 * Saves, edits, deletes and reads contacts through the connection borrowed from LogConnection,
 * which must outlive the store. Writes take their SQL and binding from contact_columns, so the
 * field table decides what is stored. Full reads fetch unordered rows and sort them in memory with
 * list_before, while the short listing lets SQL order them; both have to express the same order,
 * or the first rows shown would move once the full list arrives. Listings share one text buffer,
 * with row numbers in order pointing into it.
 */
#include "store/contact_store.h"

#include <algorithm>
#include <string_view>

#include "domain/list_order.h"
#include "store/contact_columns.h"
#include "store/statement.h"

namespace {

// The list order of domain/list_order.h in SQL.
constexpr const char* kListOrderBy = " ORDER BY qso_utc DESC, id DESC";

std::string text_at(Statement& st, int i) { return st.column_text(i).value_or(std::string()); }

// The list columns of the statement's current row, appended to the listing (not ordered).
void append_listing_row(LogListing& out, sqlite3_stmt* raw) {
    // Each row adds one offset per column and a closing one. With 16 columns that is 17 offsets,
    // so row 2 starts at bounds[34] and its column 1 runs from bounds[35] to bounds[36].
    for (int c = 0; c < static_cast<int>(LogListing::kColumns); ++c) {
        out.bounds.push_back(static_cast<uint32_t>(out.data.size()));
        const unsigned char* t = sqlite3_column_text(raw, c);  // null reads as empty text
        if (t) out.data.append(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(raw, c)));
    }
    out.bounds.push_back(static_cast<uint32_t>(out.data.size()));
    // The new row's number is the count of rows before it, so order starts out as reading order.
    out.order.push_back(static_cast<uint32_t>(out.order.size()));
}

}  // namespace

ContactStore::ContactStore(LogConnection& connection) : conn_(connection.conn()) {}

void ContactStore::add(const Contact& c) {
    Statement st(conn_, contact_columns::insert_sql());
    contact_columns::bind_insert(conn_, st.raw(), c);
    st.run();
}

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
    // Sorting these small keys avoids moving whole rows about. utc points into out, so out must
    // not be resized or its rows moved until the sort is done.
    struct Key {
        const std::string* utc;
        long long id;
        size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(out.size());
    static const std::string empty;
    for (size_t i = 0; i < out.size(); ++i) {
        // Position 1 relies on qso_utc being the table's second column, as SELECT * gives it.
        const auto& utc = out[i].at(1);
        keys.push_back({utc ? &*utc : &empty, out[i].integer("id"), i});
    }
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b) { return list_before({*a.utc, a.id}, {*b.utc, b.id}); });
    std::vector<Row> sorted;
    sorted.reserve(out.size());
    for (const Key& k : keys) sorted.push_back(std::move(out[k.index]));
    return sorted;
}

LogListing ContactStore::log_listing() {
    LogListing out;
    Statement st(conn_, contact_columns::listing_select());
    std::vector<long long> ids;
    while (st.step()) {
        append_listing_row(out, st.raw());
        ids.push_back(sqlite3_column_int64(st.raw(), 0));
    }
    // Viewed only after the last append, because a growing string may move its buffer.
    const std::string_view data(out.data);
    // r is a row number in reading order, not a place in the list; ids is indexed the same way.
    auto utc = [&](uint32_t r) {
        size_t base = static_cast<size_t>(r) * (LogListing::kColumns + 1);
        return data.substr(out.bounds[base + 1], out.bounds[base + 2] - out.bounds[base + 1]);
    };
    std::sort(out.order.begin(), out.order.end(),
              [&](uint32_t a, uint32_t b) { return list_before({utc(a), ids[a]}, {utc(b), ids[b]}); });
    return out;
}

std::optional<Row> ContactStore::get_qso(long long qso_id) {
    Statement st(conn_, "SELECT * FROM qsos WHERE id=?");
    st.bind(1, qso_id);
    auto rows = collect(st);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::optional<Contact> ContactStore::contact(long long qso_id) {
    Statement st(conn_, contact_columns::contact_select() + " WHERE id=?");
    st.bind(1, qso_id);
    if (!st.step()) return std::nullopt;
    return contact_columns::read(st.raw(), 0);
}

CallsignHistory ContactStore::callsign_history(const std::string& callsign) {
    Statement st(conn_,
                 "SELECT COUNT(*), MAX(qso_utc), GROUP_CONCAT(DISTINCT band), GROUP_CONCAT(DISTINCT mode)"
                 " FROM qsos WHERE UPPER(callsign)=UPPER(?)");
    st.bind(1, callsign);
    CallsignHistory h;
    // An aggregate without GROUP BY returns one row even when nothing matches: the count is then 0
    // and the NULL texts become empty. GROUP_CONCAT joins with bare commas, as in "20m,40m", in no
    // promised order.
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
        // Column 0 is the id, so cols[i] takes column i + 1: the last, i = 7, reads column 8,
        // their_pota_ref. The array and the SELECT list must keep the same order.
        for (int i = 0; i < 8; ++i) *cols[i] = st.column_text(i + 1).value_or("");
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<long long> ContactStore::add_contacts(const std::vector<Contact>& contacts) {
    std::vector<long long> ids;
    if (contacts.empty()) return ids;
    ids.reserve(contacts.size());
    // Declared before st, so an exception destroys the statement first and the transaction after
    // it.
    Transaction tx(conn_);
    Statement st(conn_, contact_columns::insert_sql());
    for (const Contact& c : contacts) {
        contact_columns::bind_insert(conn_, st.raw(), c);
        st.run();
        // Read right after each insert, since the next one replaces it.
        ids.push_back(sqlite3_last_insert_rowid(conn_));
        // SQLite refuses new bindings until the stepped statement is reset.
        st.reset();
    }
    tx.commit();
    return ids;
}

void ContactStore::each_logged_key(
    const std::string& callsign,
    const std::function<void(std::string_view, std::string_view, std::string_view, std::string_view)>& fn) {
    // UPPER(callsign) is indexed (qsos_callsign_upper), so this stays instant on a large log.
    Statement st(conn_, "SELECT callsign, band, mode, qso_utc FROM qsos WHERE UPPER(callsign)=UPPER(?)");
    st.bind(1, callsign);
    sqlite3_stmt* s = st.raw();
    while (st.step()) fn(column_view(s, 0), column_view(s, 1), column_view(s, 2), column_view(s, 3));
}

bool ContactStore::update(long long qso_id, const Contact& c) {
    // has_entity(c) picks the text here and the fields inside bind_update; with different answers
    // the id would land on the wrong parameter.
    Statement st(conn_, contact_columns::update_sql(has_entity(c)));
    const int id_param = contact_columns::bind_update(conn_, st.raw(), c);
    st.bind(id_param, qso_id).run();
    // SQLite counts a matched row as changed even when the values written equal the old ones, so
    // false means that no row has this id.
    return sqlite3_changes(conn_) > 0;
}

LogListing ContactStore::log_listing_of(long long qso_id) {
    LogListing out;
    Statement st(conn_, contact_columns::listing_select() + " WHERE id=?");
    st.bind(1, qso_id);
    if (st.step()) append_listing_row(out, st.raw());
    return out;
}

LogListing ContactStore::log_listing_first(size_t n) {
    LogListing out;
    // The rows arrive already in list order, so order is simply 0, 1, 2 and needs no sort.
    Statement st(conn_, contact_columns::listing_select() + kListOrderBy + " LIMIT ?");
    st.bind(1, static_cast<long long>(n));
    while (st.step()) append_listing_row(out, st.raw());
    return out;
}

long long ContactStore::log_listing_part(LogListing& into, long long after_id,
                                         std::chrono::steady_clock::time_point until, bool& done) {
    // Ordering by id lets the caller resume by passing the returned id as the next after_id.
    Statement st(conn_, contact_columns::listing_select() + " WHERE id > ? ORDER BY id");
    st.bind(1, after_id);
    long long last = -1;
    done = false;
    for (size_t n = 1;; ++n) {
        if (!st.step()) {
            done = true;
            break;
        }
        append_listing_row(into, st.raw());
        last = sqlite3_column_int64(st.raw(), 0);
        // The clock is asked every few rows: a row costs about a microsecond.
        if (n % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    return last;
}

long long ContactStore::contact_count() {
    Statement st(conn_, "SELECT COUNT(*) FROM qsos");
    return st.step() ? sqlite3_column_int64(st.raw(), 0) : 0;
}

