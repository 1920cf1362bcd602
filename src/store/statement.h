// RAII prepared statement over the store's connection: bind by position, step, read columns.
// UI thread only (it belongs to the Database that made it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "store/database.h"

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, std::string_view text);
    Statement& bind(int i, long long value);
    Statement& bind_null(int i);
    bool step();  // true while a row is available; throws StoreError
    void run();   // step to completion
    void reset();

    int column_count() const { return sqlite3_column_count(st_); }
    std::string column_name(int i) const { return sqlite3_column_name(st_, i); }
    std::optional<std::string> column_text(int i) const;
    long long column_int(int i) const { return sqlite3_column_int64(st_, i); }
    sqlite3_stmt* raw() const { return st_; }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

[[noreturn]] void throw_store_error(sqlite3* db, int rc, std::string_view context);
