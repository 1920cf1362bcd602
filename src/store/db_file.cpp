/*
 * Asks SQLite for the path; null becomes an empty string.
 */
#include "store/db_file.h"

#include <sqlite3.h>

std::string database_file(const Database& db) {
    const char* f = sqlite3_db_filename(db.conn(), "main");
    return f ? std::string(f) : std::string();
}
