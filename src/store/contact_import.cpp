/*
 * Runs an import as one write transaction on its own connection: begin takes the write lock, add
 * reuses a single prepared INSERT, and commit or rollback ends it. open_ records whether a
 * transaction still has to be undone, which lets the destructor clean up after an exception.
 */
#include "store/contact_import.h"

#include "store/lock_wait.h"

#include <sqlite3.h>

#include "store/contact_columns.h"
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
    // The store's 5 s wait in marked steps, so the start-up work's transactions let this in.
    store::wait_for_locks_in_steps(conn_, 5000);
    sqlite3_extended_result_codes(conn_, 1);
}

long long ContactImportWriter::last_insert_id() const { return sqlite3_last_insert_rowid(conn_); }

ContactImportWriter::~ContactImportWriter() {
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(insert_);
    if (open_) sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(conn_);
}

void ContactImportWriter::begin() {
    // IMMEDIATE takes the write lock now, so the duplicate keys read afterwards cannot be made
    // stale by another writer before the inserts.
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
        const std::string& sql = contact_columns::insert_sql();
        const int rc = sqlite3_prepare_v2(conn_, sql.c_str(), static_cast<int>(sql.size()), &insert_, nullptr);
        if (rc != SQLITE_OK) throw_store_error(conn_, rc, "prepare");
    }
    // The same statement and binding as ContactStore::add.
    contact_columns::bind_insert(conn_, insert_, c);
    const int rc = sqlite3_step(insert_);
    // Reset comes before the check so that the statement can be bound again even after a failed
    // insert; SQLite rejects binding on a statement that has been stepped and not reset.
    sqlite3_reset(insert_);
    if (rc != SQLITE_DONE) throw_store_error(conn_, rc, "insert");
}

void ContactImportWriter::commit() {
    exec(conn_, "COMMIT");
    // Reached only when COMMIT went through; if exec throws, open_ stays set and the destructor
    // rolls back.
    open_ = false;
}

void ContactImportWriter::rollback() {
    if (!open_) return;
    // Cleared first, so a ROLLBACK that throws is not tried again by the destructor.
    open_ = false;
    exec(conn_, "ROLLBACK");
}
