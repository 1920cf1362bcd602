// The stores' shared SQL helpers (store/ only): a RAII prepared statement (bind by position,
// step, read columns), a statement without values, a write transaction and column readers.
// UI thread only (they belong to the connection that made them).
#pragma once

#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "store/connection.h"
#include "store/row.h"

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

// Runs SQL without values (schema statements, BEGIN/COMMIT). Throws StoreError.
void exec(sqlite3* db, const char* sql);

// BEGIN IMMEDIATE on construction; rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        exec(db_, "COMMIT");
        open_ = false;
    }
private:
    sqlite3* db_;
    bool open_ = true;
};

// Every row of the statement, columns named as it names them.
std::vector<Row> collect(Statement& st);

// Column i of the current row without a copy (NULL reads as empty text); valid until the next step.
inline std::string_view column_view(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, i)))
             : std::string_view();
}
