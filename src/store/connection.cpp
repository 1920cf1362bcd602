/*
 * Opens the log's SQLite file read-write, creating the folder and the file when absent, then
 * migrates a schema older than the program's. The constructor closes the handle itself before each
 * throw that follows the open, because the destructor does not run for an object whose constructor
 * threw.
 */
#include "store/connection.h"

#include <filesystem>

#include "store/schema.h"
#include "store/statement.h"

namespace fs = std::filesystem;

LogConnection::LogConnection(const std::string& db_path) {
    fs::path parent = fs::path(db_path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec && !fs::is_directory(parent))
            throw StoreError("cannot create the data folder " + parent.string() + ": " + ec.message(), 0);
    }
    int rc = sqlite3_open_v2(db_path.c_str(), &conn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, so the message has to be
        // read before the close; closing a null handle does nothing.
        std::string msg = conn_ ? sqlite3_errmsg(conn_) : sqlite3_errstr(rc);
        sqlite3_close(conn_);
        conn_ = nullptr;
        throw StoreError("cannot open " + db_path + ": " + msg, rc);
    }
    try {
        sqlite3_busy_timeout(conn_, 5000);
        sqlite3_extended_result_codes(conn_, 1);
        if (schema::version_of(conn_) < schema::current_version()) {
            try {
                schema::migrate(conn_);
            } catch (const StoreError&) {
                // A log that cannot be written keeps the schema it has: it is listed and
                // searched, and the window says that contacts cannot be saved.
                if (!read_only(db_path)) throw;
            }
        }
    } catch (...) {
        sqlite3_close(conn_);
        conn_ = nullptr;
        throw;
    }
}

LogConnection::~LogConnection() { sqlite3_close(conn_); }
