/*
 * Reads the log in pages over a read-only connection, resuming each page from the (qso_utc, id) of
 * the last row handed out instead of from a row offset. Rows added or deleted between pages
 * therefore do not shift the position. The statement lives only inside next_page, so no read stays
 * open while the caller works on a page.
 */
#include "store/contact_export.h"

#include <sqlite3.h>

#include "store/statement.h"

ContactExportReader::ContactExportReader(const std::string& db_path, Order order) : order_(order) {
    const int rc = sqlite3_open_v2(db_path.c_str(), &conn_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = conn_ ? sqlite3_errmsg(conn_) : sqlite3_errstr(rc);
        sqlite3_close(conn_);
        conn_ = nullptr;
        throw StoreError("cannot open " + db_path + ": " + msg, rc);
    }
    sqlite3_busy_timeout(conn_, 5000);
    sqlite3_extended_result_codes(conn_, 1);
}

ContactExportReader::~ContactExportReader() { sqlite3_close(conn_); }

size_t ContactExportReader::count() {
    Statement st(conn_, "SELECT COUNT(*) FROM qsos");
    return st.step() ? static_cast<size_t>(st.column_int(0)) : 0;
}

const std::vector<std::string>& ContactExportReader::columns() {
    if (!columns_) {
        // LIMIT 0 returns no rows, but the prepared statement still reports its column names.
        Statement st(conn_, "SELECT * FROM qsos LIMIT 0");
        columns_ = std::make_shared<std::vector<std::string>>();
        for (int i = 0; i < st.column_count(); ++i) columns_->push_back(st.column_name(i));
    }
    return *columns_;
}

std::vector<Row> ContactExportReader::next_page(size_t page) {
    // Fills columns_, which the lookups below dereference.
    columns();
    const bool oldest = order_ == Order::OldestFirst;
    // The qso_utc index holds (qso_utc, id) in order: each page is a range of it, no sorting.
    std::string sql = "SELECT * FROM qsos";
    // The id breaks ties: after ('2026-03-14', 7), oldest first goes on with id 8 of the same
    // text, which a comparison of qso_utc alone would skip.
    if (started_) sql += oldest ? " WHERE (qso_utc, id) > (?1, ?2)" : " WHERE (qso_utc, id) < (?1, ?2)";
    sql += oldest ? " ORDER BY qso_utc, id LIMIT ?3" : " ORDER BY qso_utc DESC, id DESC LIMIT ?3";
    Statement st(conn_, sql);
    if (started_) st.bind(1, last_utc_).bind(2, last_id_);
    // ?3 is numbered explicitly, so the limit keeps its index on the first page, where ?1 and ?2
    // are absent.
    st.bind(3, static_cast<long long>(page));
    const int n = st.column_count();
    int id_col = -1, utc_col = -1;
    for (int i = 0; i < n; ++i) {
        if ((*columns_)[static_cast<size_t>(i)] == "id") id_col = i;
        if ((*columns_)[static_cast<size_t>(i)] == "qso_utc") utc_col = i;
    }
    std::vector<Row> out;
    out.reserve(page);
    while (st.step()) {
        std::vector<std::optional<std::string>> vals;
        vals.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) vals.push_back(st.column_text(i));
        last_id_ = st.column_int(id_col);
        // Taken before vals is moved into the row.
        last_utc_ = vals[static_cast<size_t>(utc_col)].value_or(std::string());
        out.emplace_back(columns_, std::move(vals));
    }
    started_ = true;
    return out;
}

