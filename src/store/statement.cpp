/*
 * Wraps SQLite's prepare, bind and step so that a failing result code becomes a StoreError
 * carrying that code. A statement is prepared on construction, its values are bound from position
 * 1, and step moves through the rows, whose columns are read from position 0. collect runs that
 * loop and returns rows that outlive the statement.
 */
#include "store/statement.h"

void throw_store_error(sqlite3* db, int rc, std::string_view context) {
    std::string msg(context);
    msg += ": ";
    // sqlite3_errmsg tells of the connection's latest call, so this must run before anything else
    // uses db.
    msg += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw StoreError(msg, rc);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr);
    // A throw here skips the destructor; a failed prepare leaves st_ null, so there is nothing to
    // finalize.
    if (rc != SQLITE_OK) throw_store_error(db, rc, "prepare");
}

Statement::~Statement() { sqlite3_finalize(st_); }

Statement& Statement::bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's may end right after.
    int rc = sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throw_store_error(db_, rc, "bind");
    return *this;
}
Statement& Statement::bind(int i, long long value) {
    int rc = sqlite3_bind_int64(st_, i, value);
    if (rc != SQLITE_OK) throw_store_error(db_, rc, "bind");
    return *this;
}
Statement& Statement::bind_null(int i) {
    int rc = sqlite3_bind_null(st_, i);
    if (rc != SQLITE_OK) throw_store_error(db_, rc, "bind");
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw_store_error(db_, rc, "query");
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(st_);
    // sqlite3_reset keeps the bound values; clearing them makes each NULL until it is bound again.
    sqlite3_clear_bindings(st_);
}

std::optional<std::string> Statement::column_text(int i) const {
    if (sqlite3_column_type(st_, i) == SQLITE_NULL) return std::nullopt;
    // The text comes before the byte count: reading it may convert the value, and the count must
    // fit the converted text.
    const unsigned char* t = sqlite3_column_text(st_, i);
    int n = sqlite3_column_bytes(st_, i);
    return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw StoreError(msg, rc);
    }
}

std::vector<Row> collect(Statement& st) {
    std::vector<Row> out;
    const int n = st.column_count();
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
