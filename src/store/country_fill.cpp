/*
 * Reads the distinct entities of contacts with a blank country, then has country_of name each one
 * and updates the matching contacts in one write transaction. The read ends before BEGIN
 * IMMEDIATE, so a log with nothing to fill takes no write lock.
 */
#include "store/country_fill.h"

#include <vector>

#include <sqlite3.h>

#include "store/statement.h"

long long fill_missing_countries(LogConnection& log, const std::function<std::string(const std::string&)>& country_of) {
    sqlite3* conn = log.conn();
    std::vector<std::string> entities;
    {
        Statement st(conn, "SELECT DISTINCT entity FROM qsos WHERE TRIM(COALESCE(country, ''))='' AND COALESCE(entity, '')<>''");
        while (st.step()) entities.push_back(st.column_text(0).value_or(""));
    }
    if (entities.empty()) return 0;
    if (int rc = sqlite3_exec(conn, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        throw_store_error(conn, rc, "BEGIN IMMEDIATE");
    long long changed = 0;
    try {
        Statement up(conn, "UPDATE qsos SET country=? WHERE TRIM(COALESCE(country, ''))='' AND entity=?");
        for (const std::string& entity : entities) {
            const std::string country = country_of(entity);
            if (country.empty()) continue;
            up.reset();
            up.bind(1, country).bind(2, entity);
            up.run();
            changed += sqlite3_changes(conn);
        }
        if (int rc = sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK)
            throw_store_error(conn, rc, "COMMIT");
    } catch (...) {
        // A failed COMMIT lands here too, so no transaction is left open on the caller's
        // connection when the error goes on up.
        sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return changed;
}
