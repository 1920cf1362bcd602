#include "store/contact_import.h"

#include <sqlite3.h>

#include "store/statement.h"

namespace {

std::string_view column(sqlite3_stmt* st, int col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, col)))
             : std::string_view();
}

}  // namespace

ContactImportWriter::ContactImportWriter(const std::string& db_path) {
    const int rc = sqlite3_open_v2(db_path.c_str(), &conn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = conn_ ? sqlite3_errmsg(conn_) : sqlite3_errstr(rc);
        sqlite3_close(conn_);
        conn_ = nullptr;
        throw StoreError("cannot open " + db_path + ": " + msg, rc);
    }
    sqlite3_busy_timeout(conn_, 5000);
    sqlite3_extended_result_codes(conn_, 1);
}

ContactImportWriter::~ContactImportWriter() {
    sqlite3_finalize(insert_);
    if (open_) sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(conn_);
}

void ContactImportWriter::begin() {
    exec(conn_, "BEGIN IMMEDIATE");
    open_ = true;
}

void ContactImportWriter::each_logged_key(
    const std::function<void(std::string_view, std::string_view, std::string_view, std::string_view)>& fn) {
    Statement st(conn_, "SELECT callsign, band, mode, qso_utc FROM qsos");
    sqlite3_stmt* s = st.raw();
    while (st.step()) fn(column(s, 0), column(s, 1), column(s, 2), column(s, 3));
}

void ContactImportWriter::add(const Contact& c) {
    if (!insert_) {
        const char* sql =
            "INSERT INTO qsos (qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid, state,"
            " county, fips, notes, lookup_source, pota_role, my_pota_ref, their_pota_ref, country,"
            " adif_extra, dxcc, entity, continent, cq_zone, itu_zone)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
        const int rc = sqlite3_prepare_v2(conn_, sql, -1, &insert_, nullptr);
        if (rc != SQLITE_OK) throw_store_error(conn_, rc, "prepare");
    }
    const std::string* vals[] = {&c.qso_utc,   &c.callsign, &c.frequency,     &c.band,      &c.mode,
                                 &c.rst_sent,  &c.rst_received, &c.grid,      &c.state,     &c.county,
                                 &c.fips,      &c.notes,    &c.lookup_source, &c.pota_role, &c.my_pota_ref,
                                 &c.their_pota_ref, &c.country, &c.adif_extra};
    int i = 1;
    auto text = [&](const std::string* v) {
        const int rc = sqlite3_bind_text(insert_, i++, v->data(), static_cast<int>(v->size()), SQLITE_STATIC);
        if (rc != SQLITE_OK) throw_store_error(conn_, rc, "bind");
    };
    for (const std::string* v : vals) text(v);
    // The same storage as Database::add: an unknown entity stores NULL numbers.
    const bool known = c.dxcc != 0 || !c.entity.empty();
    auto number = [&](int v) {
        const int rc = known ? sqlite3_bind_int64(insert_, i, v) : sqlite3_bind_null(insert_, i);
        ++i;
        if (rc != SQLITE_OK) throw_store_error(conn_, rc, "bind");
    };
    number(c.dxcc);
    text(&c.entity);
    text(&c.continent);
    number(c.cq_zone);
    number(c.itu_zone);
    const int rc = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    if (rc != SQLITE_DONE) throw_store_error(conn_, rc, "insert");
}

void ContactImportWriter::commit() {
    exec(conn_, "COMMIT");
    open_ = false;
}

void ContactImportWriter::rollback() {
    if (!open_) return;
    open_ = false;
    exec(conn_, "ROLLBACK");
}
