/*
 * Opens the SQLite log, brings its tables, columns and indexes up to date, and runs the queries
 * for contacts, parks, settings and map state over that one connection. Single values and generic
 * rows go through Statement and collect, while the listing functions pack cell text into one
 * buffer with offsets to avoid a string per cell. Bulk writes sit in a Transaction, which undoes
 * them if anything throws. The map queries share a baseline id kept in the settings table:
 * clear_map_progress stores it and after_baseline applies it.
 */
#include "store/database.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "store/statement.h"

namespace fs = std::filesystem;

// ---- Row ----

const std::optional<std::string>& Row::at(std::string_view column) const {
    // The search is linear and case-sensitive. A NULL value comes back as an empty optional, while
    // an unknown name throws, so the two cases stay apart.
    const auto& cols = *columns_;
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == column) return values_.at(i);
    throw std::out_of_range("no column " + std::string(column));
}

// NULL reads as 0, and so does text that does not start with a number or does not fit a long long,
// because from_chars then leaves out untouched. Parsing stops at the first other character: "12a"
// gives 12.
long long Row::integer(std::string_view column) const {
    const auto& v = at(column);
    if (!v) return 0;
    long long out = 0;
    std::from_chars(v->data(), v->data() + v->size(), out);
    return out;
}

namespace {

std::vector<Row> collect(Statement& st) {
    std::vector<Row> out;
    int n = st.column_count();
    // One name list is built per query and shared by its rows, so a large result does not repeat
    // the column names for each row.
    auto cols = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < n; ++i) cols->push_back(st.column_name(i));
    while (st.step()) {
        std::vector<std::optional<std::string>> vals;
        vals.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) vals.push_back(st.column_text(i));
        out.emplace_back(cols, std::move(vals));
    }
    return out;
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before sqlite3_free and the throw; when
        // SQLite gives none, the text for the code stands in.
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw StoreError(msg, rc);
    }
}

// IF NOT EXISTS leaves a table that is already there untouched, whatever its columns. A new qsos
// column therefore has to go both here, for new files, and in the constructor's added list, for
// existing ones.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS qsos (
    id INTEGER PRIMARY KEY,
    qso_utc TEXT NOT NULL,
    callsign TEXT NOT NULL,
    frequency TEXT,
    band TEXT,
    mode TEXT,
    rst_sent TEXT,
    rst_received TEXT,
    grid TEXT,
    state TEXT,
    county TEXT,
    fips TEXT,
    notes TEXT,
    lookup_source TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    pota_role TEXT DEFAULT '',
    my_pota_ref TEXT DEFAULT '',
    their_pota_ref TEXT DEFAULT '',
    country TEXT DEFAULT '',
    adif_extra TEXT DEFAULT '',
    dxcc INTEGER,
    entity TEXT DEFAULT '',
    continent TEXT DEFAULT '',
    cq_zone INTEGER,
    itu_zone INTEGER
);
CREATE TABLE IF NOT EXISTS county_colors (
    fips TEXT PRIMARY KEY,
    color TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS pota_parks (
    reference TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    location TEXT,
    grid TEXT,
    latitude TEXT,
    longitude TEXT,
    active TEXT,
    source TEXT
);
)SQL";

// Transaction guard: rolls back unless committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // halfway through the work. If BEGIN throws, the destructor does not run, and there is nothing
    // to roll back.
    explicit Transaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        // The result is ignored because this often runs while an exception is unwinding, where a
        // second throw would end the program.
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec(db_, "COMMIT");
        // Cleared only after COMMIT has succeeded, so a commit that throws is still rolled back by
        // the destructor.
        open_ = false;
    }
private:
    sqlite3* db_;
    bool open_ = true;
};

}  // namespace

Database::Database(const std::string& db_path) {
    fs::path parent = fs::path(db_path).parent_path();
    // A bare file name such as "log.db" has no parent, and there is no folder to create.
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        // An error counts only when the folder is not there afterwards.
        if (ec && !fs::is_directory(parent))
            throw StoreError("cannot create the data folder " + parent.string() + ": " + ec.message(), 0);
    }
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use this
    // object at the same time.
    int rc = sqlite3_open_v2(db_path.c_str(), &conn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; the message is read from it
        // before it is closed. The handle is null only if it could not be allocated, and closing
        // null does nothing.
        std::string msg = conn_ ? sqlite3_errmsg(conn_) : sqlite3_errstr(rc);
        sqlite3_close(conn_);
        conn_ = nullptr;
        throw StoreError("cannot open " + db_path + ": " + msg, rc);
    }
    // A constructor that throws gets no destructor call, so the connection has to be closed in the
    // catch below.
    try {
        // A statement that meets another connection's lock retries for up to 5 seconds before it
        // fails as busy.
        sqlite3_busy_timeout(conn_, 5000);
        sqlite3_extended_result_codes(conn_, 1);
        exec(conn_, kSchema);
        std::vector<std::string> have;
        Statement info(conn_, "PRAGMA table_info(qsos)");
        while (info.step()) have.push_back(info.column_text(1).value_or(""));
        // Columns added since the first version, in table order (an older file gains them at the end).
        const std::pair<const char*, const char*> added[] = {
            {"pota_role", "TEXT DEFAULT ''"}, {"my_pota_ref", "TEXT DEFAULT ''"}, {"their_pota_ref", "TEXT DEFAULT ''"},
            {"country", "TEXT DEFAULT ''"},   {"adif_extra", "TEXT DEFAULT ''"},  {"dxcc", "INTEGER"},
            {"entity", "TEXT DEFAULT ''"},    {"continent", "TEXT DEFAULT ''"},   {"cq_zone", "INTEGER"},
            {"itu_zone", "INTEGER"}};
        // SQLite has no "ADD COLUMN IF NOT EXISTS" and a duplicate column is an error, hence the
        // check against have. This loop must come before the indexes, since the one on (dxcc,
        // band) cannot be made while an older table lacks dxcc.
        for (const auto& [col, type] : added) {
            if (std::find(have.begin(), have.end(), col) != have.end()) continue;
            std::string sql = std::string("ALTER TABLE qsos ADD COLUMN ") + col + " " + type;
            exec(conn_, sql.c_str());
        }
        // The worked-before check runs on every focus change; this index keeps it instant on a
        // large log. It changes no result.
        exec(conn_, "CREATE INDEX IF NOT EXISTS qsos_callsign_upper ON qsos(UPPER(callsign))");
        // The activation count reads one UTC day at a time.
        exec(conn_, "CREATE INDEX IF NOT EXISTS qsos_qso_utc ON qsos(qso_utc)");
        // The entity part of the same check counts contacts by DXCC number and band, and reads
        // the distinct states and counties of the log.
        exec(conn_, "CREATE INDEX IF NOT EXISTS qsos_dxcc_band ON qsos(dxcc, band)");
        exec(conn_, "CREATE INDEX IF NOT EXISTS qsos_state ON qsos(state)");
        exec(conn_, "CREATE INDEX IF NOT EXISTS qsos_fips ON qsos(fips)");
    } catch (...) {
        sqlite3_close(conn_);
        conn_ = nullptr;
        throw;
    }
}

Database::~Database() { sqlite3_close(conn_); }

// The column list follows the binding order of bind_contact; add_contacts repeats the same list,
// so a change to one of the three needs the other two.
void Database::add(const Contact& c) {
    Statement st(conn_,
                 "INSERT INTO qsos (qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid, state,"
                 " county, fips, notes, lookup_source, pota_role, my_pota_ref, their_pota_ref, country,"
                 " adif_extra, dxcc, entity, continent, cq_zone, itu_zone)"
                 " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    bind_contact(st, c);
    st.run();
}

// Binds the contact's values to parameters 1.. in the order of Contact; an unknown entity
// stores NULL numbers.
void Database::bind_contact(Statement& st, const Contact& c) {
    const std::string* vals[] = {&c.qso_utc, &c.callsign,  &c.frequency,     &c.band,      &c.mode,
                                 &c.rst_sent, &c.rst_received, &c.grid,      &c.state,     &c.county,
                                 &c.fips,    &c.notes,     &c.lookup_source, &c.pota_role, &c.my_pota_ref,
                                 &c.their_pota_ref, &c.country, &c.adif_extra};
    // The 18 texts take parameters 1 to 18, then dxcc is 19, entity 20, continent 21, cq_zone 22
    // and itu_zone 23.
    int i = 1;
    for (const std::string* v : vals) st.bind(i++, *v);
    // A number or a name is enough to count as known. An entity with a name but dxcc 0 stores 0
    // rather than NULL, which keeps it apart from contacts whose entity is still missing; the
    // batch fill in entity_fill.cpp picks those by NULL dxcc and empty entity.
    const bool known = c.dxcc != 0 || !c.entity.empty();
    if (known) st.bind(i++, static_cast<long long>(c.dxcc)); else st.bind_null(i++);
    st.bind(i++, c.entity);
    st.bind(i++, c.continent);
    if (known) st.bind(i++, static_cast<long long>(c.cq_zone)); else st.bind_null(i++);
    if (known) st.bind(i++, static_cast<long long>(c.itu_zone)); else st.bind_null(i++);
}

// SQLite keeps this per connection, so inserts made by other connections do not show here.
long long Database::last_insert_id() const { return sqlite3_last_insert_rowid(conn_); }

void Database::remove(long long qso_id) {
    Statement st(conn_, "DELETE FROM qsos WHERE id=?");
    st.bind(1, qso_id).run();
}

std::vector<Row> Database::rows() {
    // SQLite's sorter copies every column of every row; sorting the fetched rows here is several
    // times faster on a large log and gives the same order (binary text order, then id).
    Statement st(conn_, "SELECT * FROM qsos");
    std::vector<Row> out = collect(st);
    // Sorting these small keys avoids moving whole rows about. The utc pointers refer to strings
    // inside out, so out must not change until the sort is done.
    struct Key {
        const std::string* utc;
        long long id;
        size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(out.size());
    static const std::string empty;
    for (size_t i = 0; i < out.size(); ++i) {
        // Index 1 is qso_utc, the second column of the table, since SELECT * returns columns in
        // table order.
        const auto& utc = out[i].at(1);
        keys.push_back({utc ? &*utc : &empty, out[i].integer("id"), i});
    }
    // Newest first, and for equal times the higher id first: ids 7 and 9 with the same qso_utc
    // come out as 9, 7.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        int c = a.utc->compare(*b.utc);
        if (c != 0) return c > 0;
        return a.id > b.id;
    });
    std::vector<Row> sorted;
    sorted.reserve(out.size());
    // Moving empties the source rows, which is fine because each index occurs in exactly one key
    // and the keys' pointers are no longer read.
    for (const Key& k : keys) sorted.push_back(std::move(out[k.index]));
    return sorted;
}

// The names stand in the order of the select lists in log_listing and LISTING_COLUMNS; cells are
// found by position, so all three must change together.
const char* const LogListing::kColumnNames[LogListing::kColumns] = {
    "id",    "qso_utc", "callsign", "frequency", "band",    "mode",        "rst_sent",
    "rst_received", "grid", "state", "county", "country", "my_pota_ref", "their_pota_ref", "fips", "notes"};

// Fetches rows unsorted and sorts only their indexes. Cell text lies end to end in data, and each
// row adds kColumns + 1 offsets to bounds, so cell c of row r runs from bounds[r * (kColumns + 1)
// + c] up to the next offset.
LogListing Database::log_listing() {
    LogListing out;
    Statement st(conn_,
                 "SELECT id, qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid, state, county,"
                 " country, my_pota_ref, their_pota_ref, fips, notes FROM qsos");
    std::vector<long long> ids;
    while (st.step()) {
        sqlite3_stmt* raw = st.raw();
        for (int c = 0; c < static_cast<int>(LogListing::kColumns); ++c) {
            // Offsets have 32 bits, so the text of one listing has to stay below 4 GiB.
            out.bounds.push_back(static_cast<uint32_t>(out.data.size()));
            const unsigned char* t = sqlite3_column_text(raw, c);  // null reads as empty text
            // The length is asked for after the text, because sqlite3_column_text may convert the
            // value (id is an integer) and the byte count must be that of the converted text.
            if (t) out.data.append(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(raw, c)));
        }
        // The closing offset gives the row's last cell an end, so its length is found like that of
        // the others.
        out.bounds.push_back(static_cast<uint32_t>(out.data.size()));
        ids.push_back(sqlite3_column_int64(raw, 0));
    }
    const size_t n = ids.size();
    out.order.resize(n);
    for (size_t i = 0; i < n; ++i) out.order[i] = static_cast<uint32_t>(i);
    // The view is taken only once all text is in, as a growing buffer may move and leave it
    // dangling.
    const std::string_view data(out.data);
    auto utc = [&](uint32_t r) {
        // With 16 columns a row takes 17 offsets: row 2 starts at 34, and its qso_utc, column 1,
        // lies between bounds[35] and bounds[36].
        size_t base = static_cast<size_t>(r) * (LogListing::kColumns + 1);
        return data.substr(out.bounds[base + 1], out.bounds[base + 2] - out.bounds[base + 1]);
    };
    std::sort(out.order.begin(), out.order.end(), [&](uint32_t a, uint32_t b) {
        int c = utc(a).compare(utc(b));
        if (c != 0) return c > 0;
        // The numeric ids are compared, not their text in the listing, where "9" would sort above
        // "10".
        return ids[a] > ids[b];
    });
    return out;
}

std::optional<Row> Database::get_qso(long long qso_id) {
    Statement st(conn_, "SELECT * FROM qsos WHERE id=?");
    st.bind(1, qso_id);
    auto rows = collect(st);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// The map queries see only contacts above the baseline, when one is stored: each result row's
// columns go to read(st) in select order.
template <class T, class Read>
static std::vector<T> after_baseline(Database& db, sqlite3* conn, const std::string& select_where, Read read) {
    std::string base = db.get_setting("map_after_id", "");
    const bool limited = !base.empty();
    // The condition is appended as plain text, so select_where must already end in a WHERE clause,
    // must have no OR outside brackets, and must have no parameter of its own, since the baseline
    // is bound as number 1.
    Statement st(conn, limited ? select_where + " AND id > ?" : select_where);
    if (limited) {
        // A stored value that is not a number leaves n at 0, which lets through all contacts with
        // a positive id.
        long long n = 0;
        std::from_chars(base.data(), base.data() + base.size(), n);
        st.bind(1, n);
    }
    std::vector<T> out;
    while (st.step()) out.push_back(read(st));
    return out;
}

static std::string text_at(Statement& st, int i) { return st.column_text(i).value_or(std::string()); }

// Serves both worked() and countries_worked(): the first field takes the fips or the country,
// followed by band and mode.
static WorkedArea read_worked(Statement& st) { return {text_at(st, 0), text_at(st, 1), text_at(st, 2)}; }

std::vector<WorkedArea> Database::worked() {
    // length(NULL) is NULL, so contacts without a fips drop out along with those of another
    // length.
    return after_baseline<WorkedArea>(*this, conn_, "SELECT fips, band, mode FROM qsos WHERE length(fips)=5",
                                      read_worked);
}

std::vector<WorkedArea> Database::countries_worked() {
    return after_baseline<WorkedArea>(
        *this, conn_, "SELECT country, band, mode FROM qsos WHERE length(trim(country))>0", read_worked);
}

std::vector<MapQso> Database::map_qsos() {
    return after_baseline<MapQso>(*this, conn_,
                                  "SELECT callsign, grid, band, mode, country, my_pota_ref, their_pota_ref FROM qsos"
                                  " WHERE length(trim(grid))>=4",
                                  [](Statement& st) {
                                      // The fields are filled by position, so the select list and
                                      // the member order of MapQso must agree. The grid is
                                      // returned as stored; only the length test trims it.
                                      return MapQso{text_at(st, 0), text_at(st, 1), text_at(st, 2), text_at(st, 3),
                                                    text_at(st, 4), text_at(st, 5), text_at(st, 6)};
                                  });
}

std::map<std::string, std::string> Database::custom_colors() {
    Statement st(conn_, "SELECT fips, color FROM county_colors");
    std::map<std::string, std::string> out;
    while (st.step()) out[st.column_text(0).value_or("")] = st.column_text(1).value_or("");
    return out;
}

void Database::set_color(const std::string& key, const std::string& color) {
    Statement st(conn_,
                 "INSERT INTO county_colors (fips, color) VALUES (?, ?)"
                 " ON CONFLICT(fips) DO UPDATE SET color=excluded.color");
    st.bind(1, key).bind(2, color).run();
}

// The fallback is used only when the key has no row. A setting stored as empty text comes back
// empty, which after_baseline treats the same as no baseline.
std::string Database::get_setting(const std::string& key, const std::string& fallback) {
    Statement st(conn_, "SELECT value FROM settings WHERE key=?");
    st.bind(1, key);
    if (st.step()) return st.column_text(0).value_or("");
    return fallback;
}

void Database::set_setting(const std::string& key, const std::string& value) {
    Statement st(conn_,
                 "INSERT INTO settings (key, value) VALUES (?, ?)"
                 " ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    st.bind(1, key).bind(2, value).run();
}

// Deletes the custom colors but no contacts: the map queries merely skip ids up to the highest one
// now in the log. With MAX(id) at 120 the setting becomes "120", and a contact with id 121 is
// shown.
void Database::clear_map_progress() {
    long long top = 0;
    {
        // MAX over an empty table is NULL; COALESCE makes that 0, so the baseline then hides no
        // contact with a positive id.
        Statement st(conn_, "SELECT COALESCE(MAX(id), 0) FROM qsos");
        if (st.step()) top = st.column_int(0);
    }
    set_setting("map_after_id", std::to_string(top));
    Statement del(conn_, "DELETE FROM county_colors");
    del.run();
}

// The comparison is written as UPPER(callsign) to match the expression of the qsos_callsign_upper
// index; another spelling would scan the table.
CallsignHistory Database::callsign_history(const std::string& callsign) {
    Statement st(conn_,
                 "SELECT COUNT(*), MAX(qso_utc), GROUP_CONCAT(DISTINCT band), GROUP_CONCAT(DISTINCT mode)"
                 " FROM qsos WHERE UPPER(callsign)=UPPER(?)");
    st.bind(1, callsign);
    CallsignHistory h;
    // An aggregate without GROUP BY returns one row even if nothing matches: count 0 and NULLs,
    // which text_at turns into empty text. Bands 20m, 40m and 20m are joined as "20m,40m", in no
    // promised order.
    if (st.step()) h = {st.column_int(0), text_at(st, 1), text_at(st, 2), text_at(st, 3)};
    return h;
}

long long Database::pota_park_count() {
    Statement st(conn_, "SELECT COUNT(*) FROM pota_parks");
    st.step();
    return st.column_int(0);
}

std::vector<Row> Database::search_pota_parks(const std::string& term, int limit) {
    auto is_space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t b = 0, e = term.size();
    while (b < e && is_space(static_cast<unsigned char>(term[b]))) ++b;
    while (e > b && is_space(static_cast<unsigned char>(term[e - 1]))) --e;
    // Blanks around the term are dropped, so " K-12 " searches for "%K-12%". An empty term becomes
    // "%%", which matches any reference that is not NULL and so lists the first parks up to the
    // limit.
    std::string pattern = "%" + term.substr(b, e - b) + "%";
    Statement st(conn_,
                 "SELECT reference, name, location, grid FROM pota_parks"
                 " WHERE reference LIKE ?1 OR name LIKE ?1 OR location LIKE ?1 OR grid LIKE ?1"
                 " ORDER BY reference ASC LIMIT ?2");
    st.bind(1, pattern).bind(2, static_cast<long long>(limit));
    return collect(st);
}

void Database::replace_pota_parks(const std::vector<ParkRecord>& records) {
    // The outcome is that of deleting every imported park and then inserting each record in
    // order, a later record of a reference overwriting an earlier one. A nightly list differs
    // little from the one stored, so only the last record of each reference is written, and
    // not even that when the imported park already holds its values; parks the list no longer
    // carries are deleted.
    Transaction tx(conn_);
    const size_t n = records.size();
    bool have_imported = false;
    {
        // Without an imported park there is nothing to compare or delete. All records are then
        // written in order, and the upsert lets the last one of a reference win.
        Statement any(conn_, "SELECT EXISTS (SELECT 1 FROM pota_parks WHERE source='POTA nightly CSV')");
        have_imported = any.step() && any.column_int(0) != 0;
    }
    // One flag per record, starting as "write it"; it is cleared for a record that a later one
    // replaces or that the table already holds unchanged.
    std::vector<char> write(n, 1);
    std::vector<std::string> gone;
    if (have_imported) {
        // The keys are views into records, which the caller keeps alive, so neither filling the
        // map nor looking up a stored reference copies text.
        std::unordered_map<std::string_view, size_t> last;  // reference -> its last record
        last.reserve(n);
        // Walking from the end makes the first insertion of a reference its last record. For
        // references A, B, A the map holds A at 2 and B at 1, and the flags become 0, 1, 1.
        for (size_t i = n; i-- > 0;)
            if (!last.emplace(records[i].reference, i).second) write[i] = 0;

        Statement old(conn_,
                      "SELECT reference, name, location, grid, latitude, longitude, active FROM pota_parks"
                      " WHERE source='POTA nightly CSV' AND reference IS NOT NULL");
        sqlite3_stmt* st = old.raw();
        // The views point into SQLite's memory and hold only until the next step.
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
                // The reference is copied because its view ends with the next step, while the
                // delete runs after the scan.
                gone.emplace_back(*ref);
                continue;
            }
            const ParkRecord& r = records[it->second];
            // The numbers are positions in the select list above, not in the table.
            const std::pair<int, const std::string*> cols[] = {{1, &r.name},     {4, &r.latitude}, {5, &r.longitude},
                                                               {6, &r.active},   {2, &r.location}, {3, &r.grid}};
            bool same = true;
            for (const auto& [col, want] : cols) {
                const auto have = text(col);
                // A stored NULL differs from an empty text in the record, so such a park is
                // written again and then holds "".
                if (!have || *have != *want) {
                    same = false;
                    break;
                }
            }
            if (same) write[it->second] = 0;
        }
    }
    if (have_imported) {
        // Deletes are limited to imported parks, so manual ones missing from the list stay.
        Statement del(conn_, "DELETE FROM pota_parks WHERE reference=? AND source='POTA nightly CSV'");
        for (const std::string& ref : gone) {
            del.bind(1, ref).run();
            del.reset();
        }
        // SQLite permits NULL in a TEXT primary key, and "reference=?" can never match it, so
        // these rows need a delete of their own.
        Statement del_null(conn_, "DELETE FROM pota_parks WHERE reference IS NULL AND source='POTA nightly CSV'");
        del_null.run();
    }
    // The conflict branch also takes over a manual park of the same reference, which from then on
    // counts as imported.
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
            // SQLITE_STATIC means SQLite keeps only the pointer, so records must not change before
            // the statement has run. An empty string still has a non-null data(), and is stored as
            // empty text rather than NULL.
            const int rc = sqlite3_bind_text(ins.raw(), k + 1, v[k]->data(), static_cast<int>(v[k]->size()), SQLITE_STATIC);
            if (rc != SQLITE_OK) throw_store_error(conn_, rc, "bind");
        }
        ins.run();
        // A statement that has run must be reset before it can be bound again; otherwise the next
        // bind fails with a misuse error.
        sqlite3_reset(ins.raw());
    }
    tx.commit();
}

// Adding an imported park by hand changes only its name and source. As 'Manual' it is no longer
// deleted by a later import, though a record for it in that list still overwrites it.
void Database::add_manual_pota_park(const std::string& reference, const std::string& name) {
    Statement st(conn_,
                 "INSERT INTO pota_parks (reference, name, source) VALUES (?, ?, 'Manual')"
                 " ON CONFLICT(reference) DO UPDATE SET name=excluded.name, source='Manual'");
    st.bind(1, reference).bind(2, name).run();
}

// The range includes from_utc and leaves out before_utc, so adjoining ranges never return a
// contact twice. Times are compared as text, so the bounds must be written in the format of the
// stored times.
std::vector<PotaContact> Database::pota_contacts_between(const std::string& from_utc, const std::string& before_utc) {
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
        // Select column 0 is the id, so the text for cols[i] is in column i + 1.
        for (int i = 0; i < 8; ++i) *cols[i] = st.column_text(i + 1).value_or("");
        out.push_back(std::move(c));
    }
    return out;
}

// Stores all contacts or none, and returns their ids in input order. One prepared statement serves
// the whole batch.
std::vector<long long> Database::add_contacts(const std::vector<Contact>& contacts) {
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
        // Read straight after the insert, as the next one replaces it.
        ids.push_back(sqlite3_last_insert_rowid(conn_));
        st.reset();
    }
    tx.commit();
    return ids;
}

bool Database::contact_exists(const std::string& callsign, const std::string& band, const std::string& mode,
                              const std::string& qso_utc) {
    // UPPER(callsign) is indexed (qsos_callsign_upper), so this stays instant on a large log.
    Statement st(conn_,
                 "SELECT EXISTS (SELECT 1 FROM qsos WHERE UPPER(callsign)=UPPER(?) AND band=? AND mode=?"
                 " AND qso_utc=?)");
    // The callsign matches regardless of ASCII case, but band, mode and time must equal the stored
    // text exactly.
    st.bind(1, callsign).bind(2, band).bind(3, mode).bind(4, qso_utc);
    return st.step() && st.column_int(0) != 0;
}

// With an unknown entity the shorter statement leaves the stored dxcc, entity, continent and zones
// as they are. Neither form touches lookup_source or adif_extra.
bool Database::update(long long qso_id, const Contact& c) {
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
    // The id comes last: parameter 22 after 16 texts and 5 entity values, or 17 when the entity is
    // unknown.
    st.bind(i, qso_id).run();
    // SQLite counts matched rows even if no value differs, so false means there is no contact with
    // this id.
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
    // The size before the push is the new row's index, so rows stand in order of arrival; this
    // needs one order entry for each row already present.
    out.order.push_back(static_cast<uint32_t>(out.order.size()));
}

// A macro rather than a constant, so the compiler can join it to the WHERE and ORDER BY literals
// that follow it.
#define LISTING_COLUMNS                                                                                   \
    "SELECT id, qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid, state, county," \
    " country, my_pota_ref, their_pota_ref, fips, notes FROM qsos"

LogListing Database::log_listing_of(long long qso_id) {
    LogListing out;
    Statement st(conn_, LISTING_COLUMNS " WHERE id=?");
    st.bind(1, qso_id);
    if (st.step()) append_listing_row(out, st.raw());
    return out;
}

// SQLite does the sorting here, with the same order as log_listing, so arrival order is already
// display order.
LogListing Database::log_listing_first(size_t n) {
    LogListing out;
    Statement st(conn_, LISTING_COLUMNS " ORDER BY qso_utc DESC, id DESC LIMIT ?");
    st.bind(1, static_cast<long long>(n));
    while (st.step()) append_listing_row(out, st.raw());
    return out;
}

// Pages through the log by id: the result is the after_id for the next call, and -1 says nothing
// was left. With ids 1, 2, 5, 9 and n = 2, calls from 0 return 2, then 9, then -1. The rows arrive
// by id, so into is not in time order.
long long Database::log_listing_part(LogListing& into, long long after_id, size_t n) {
    Statement st(conn_, LISTING_COLUMNS " WHERE id > ? ORDER BY id LIMIT ?");
    st.bind(1, after_id).bind(2, static_cast<long long>(n));
    long long last = -1;
    while (st.step()) {
        append_listing_row(into, st.raw());
        last = sqlite3_column_int64(st.raw(), 0);
    }
    return last;
}

long long Database::contact_count() {
    Statement st(conn_, "SELECT COUNT(*) FROM qsos");
    return st.step() ? sqlite3_column_int64(st.raw(), 0) : 0;
}

// Two counters are needed: data_version moves when another connection commits, and total_changes
// counts the rows this one changed. The shift keeps them apart while the row count is below 2^40:
// version 2 with 5 changes gives 2199023255557. Only equality of two results means something.
uint64_t Database::data_generation() {
    Statement st(conn_, "PRAGMA data_version");
    uint64_t other = 0;
    if (st.step()) other = static_cast<uint64_t>(sqlite3_column_int64(st.raw(), 0));
    return (other << 40) ^ static_cast<uint64_t>(sqlite3_total_changes64(conn_));
}
