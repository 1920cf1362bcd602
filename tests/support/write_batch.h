// Many writes of a test in one transaction of the store's connection: a test that makes
// thousands of contacts to prove a rule about them pays for one commit, not one per write. The
// writes still go to the real SQLite file, through the store's own statements. Committed when the
// batch ends (or by commit()).
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "store/database.h"

class WriteBatch {
public:
    explicit WriteBatch(Database& db) : db_(db) { run("BEGIN IMMEDIATE"); }
    ~WriteBatch() {
        if (open_) sqlite3_exec(db_.conn(), "COMMIT", nullptr, nullptr, nullptr);
    }
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
    void commit() {
        run("COMMIT");
        open_ = false;
    }

private:
    void run(const char* sql) {
        if (sqlite3_exec(db_.conn(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db_.conn()));
    }
    Database& db_;
    bool open_ = true;
};
