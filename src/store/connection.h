// The log file's one SQLite connection: it opens (or creates) logbook.db, brings the schema to the
// program's version (store/schema.h) and is what every store of the log reads and writes through.
// UI thread only. All SQL of the program lives in store/; every value is a bound parameter.
// Failures throw StoreError carrying sqlite3_errmsg and the result code.
#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

class StoreError : public std::runtime_error {
public:
    StoreError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }
private:
    int code_;
};

class LogConnection {
public:
    // Creates the folder of db_path with its parents, opens or creates the file and applies the
    // migrations it has not had yet. A file that cannot be written is opened as it is (the
    // window then says it is read-only). Throws StoreError.
    explicit LogConnection(const std::string& db_path);
    ~LogConnection();
    LogConnection(const LogConnection&) = delete;
    LogConnection& operator=(const LogConnection&) = delete;

    sqlite3* conn() const { return conn_; }

    // True when contacts cannot be written: SQLite opened the file read-only (its permissions
    // refuse writing), or no file can be created in its folder (so no rollback journal either).
    // Defined in store/write_check.cpp.
    bool read_only(const std::string& db_path) const;

private:
    sqlite3* conn_ = nullptr;
};
