/*
 * Opens the log read-only and sorts what SQLite answers into a few states. probe_log goes from the
 * cheap file checks to a query of the schema, and the first check that settles the state returns.
 * log_locked_now asks only about the lock, and both read result codes through the same two
 * helpers.
 */
#include "store/log_probe.h"

#include <filesystem>
#include <memory>

#include <sqlite3.h>

namespace store {

namespace {
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
// How long the look waits for another program's lock before it calls the log locked.
constexpr int kProbeWaitMs = 500;
}  // namespace

// The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xff gives 5, SQLITE_BUSY.
bool is_lock_code(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }
bool is_damage_code(int code) { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; }

bool log_locked_now(const std::string& db_path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Owned before rc is tested, since a failed open can still leave a handle that has to be
    // closed.
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK) return false;
    // Opening alone does not read the file, so a lock shows only at this first read. With no busy
    // timeout set on the new connection, it fails at once.
    rc = sqlite3_exec(raw, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    return is_lock_code(rc);
}

LogProbe probe_log(const std::string& db_path) {
    std::error_code ec;
    if (!std::filesystem::exists(db_path, ec)) return {LogFileState::Absent, ""};
    const auto size = std::filesystem::file_size(db_path, ec);
    if (!ec && size == 0) return {LogFileState::NoDatabase, "the file is empty (0 bytes)"};
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK) {
        // Not readable here (permissions and the like): the window's own open says why.
        return {is_damage_code(rc) ? LogFileState::Damaged : LogFileState::Openable,
                raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kProbeWaitMs);
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='qsos'", -1, &st,
                            nullptr);
    long long tables = -1;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            tables = sqlite3_column_int64(st, 0);
            rc = SQLITE_OK;
        }
    }
    // Copied before the finalize, as SQLite's message buffer may change with the next call on the
    // connection.
    const std::string message = sqlite3_errmsg(raw);
    sqlite3_finalize(st);
    if (is_lock_code(rc)) return {LogFileState::Locked, message};
    if (is_damage_code(rc)) return {LogFileState::Damaged, message};
    if (rc != SQLITE_OK) return {LogFileState::Openable, message};
    if (tables == 0) return {LogFileState::NoDatabase, "the file holds no contacts"};
    return {LogFileState::Openable, ""};
}

}  // namespace store
