#include "store/schema.h"

#include <algorithm>
#include <string>
#include <vector>

#include "store/confirmation_store.h"
#include "store/statement.h"

namespace schema {
namespace {

// Version 1: the log as every program before the numbering kept it. CREATE ... IF NOT EXISTS and
// the added columns complete a file of any earlier program, in table order; a new file gets it all.
void tables_and_indexes(sqlite3* db) {
    exec(db, R"SQL(
CREATE TABLE IF NOT EXISTS qsos (
    id INTEGER PRIMARY KEY,
    qso_utc TEXT NOT NULL,
    callsign TEXT NOT NULL,
    frequency TEXT,
    band TEXT,
    mode TEXT,
    rst_sent TEXT,
    rst_received TEXT,
    grid TEXT,
    state TEXT,
    county TEXT,
    fips TEXT,
    notes TEXT,
    lookup_source TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    pota_role TEXT DEFAULT '',
    my_pota_ref TEXT DEFAULT '',
    their_pota_ref TEXT DEFAULT '',
    country TEXT DEFAULT '',
    adif_extra TEXT DEFAULT '',
    dxcc INTEGER,
    entity TEXT DEFAULT '',
    continent TEXT DEFAULT '',
    cq_zone INTEGER,
    itu_zone INTEGER
);
CREATE TABLE IF NOT EXISTS county_colors (
    fips TEXT PRIMARY KEY,
    color TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS pota_parks (
    reference TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    location TEXT,
    grid TEXT,
    latitude TEXT,
    longitude TEXT,
    active TEXT,
    source TEXT
);
)SQL");
    std::vector<std::string> have;
    Statement info(db, "PRAGMA table_info(qsos)");
    while (info.step()) have.push_back(info.column_text(1).value_or(""));
    // Columns added since the first version, in table order (an older file gains them at the end).
    const std::pair<const char*, const char*> added[] = {
        {"pota_role", "TEXT DEFAULT ''"}, {"my_pota_ref", "TEXT DEFAULT ''"}, {"their_pota_ref", "TEXT DEFAULT ''"},
        {"country", "TEXT DEFAULT ''"},   {"adif_extra", "TEXT DEFAULT ''"},  {"dxcc", "INTEGER"},
        {"entity", "TEXT DEFAULT ''"},    {"continent", "TEXT DEFAULT ''"},   {"cq_zone", "INTEGER"},
        {"itu_zone", "INTEGER"}};
    for (const auto& [col, type] : added) {
        if (std::find(have.begin(), have.end(), col) != have.end()) continue;
        const std::string sql = std::string("ALTER TABLE qsos ADD COLUMN ") + col + " " + type;
        exec(db, sql.c_str());
    }
    // The worked-before check runs on every focus change; this index keeps it instant on a
    // large log. It changes no result.
    exec(db, "CREATE INDEX IF NOT EXISTS qsos_callsign_upper ON qsos(UPPER(callsign))");
    // The activation count reads one UTC day at a time.
    exec(db, "CREATE INDEX IF NOT EXISTS qsos_qso_utc ON qsos(qso_utc)");
    // The entity part of the same check counts contacts by DXCC number and band, and reads
    // the distinct states and counties of the log.
    exec(db, "CREATE INDEX IF NOT EXISTS qsos_dxcc_band ON qsos(dxcc, band)");
    exec(db, "CREATE INDEX IF NOT EXISTS qsos_state ON qsos(state)");
    exec(db, "CREATE INDEX IF NOT EXISTS qsos_fips ON qsos(fips)");
}

// Version 2: a contact saved after "Clear Map / Start Over" is always above the map's baseline.
// The baseline is the highest id when the map was cleared, and SQLite gives a new contact the
// highest id + 1: once the newest contacts were deleted, that id could be at or below the
// baseline and the contact never showed. A trigger keeps the baseline from standing above the
// highest id, whichever connection deletes; the contacts at or below it stay the same (every
// contact left was at or below it already), so the map shows what it showed, and the next id is
// above it. A file already in that state is brought back the same way. (AUTOINCREMENT would do
// it too, but costs every insert a write of sqlite_sequence: a tenth of a large import.)
void baseline_never_above_highest_id(sqlite3* db) {
    exec(db, R"SQL(
CREATE TRIGGER IF NOT EXISTS qsos_map_baseline_follows_delete AFTER DELETE ON qsos
BEGIN
    UPDATE settings SET value = (SELECT COALESCE(MAX(id), 0) FROM qsos)
     WHERE key = 'map_after_id' AND length(value) > 0
       AND CAST(value AS INTEGER) > (SELECT COALESCE(MAX(id), 0) FROM qsos);
END;
UPDATE settings SET value = (SELECT COALESCE(MAX(id), 0) FROM qsos)
 WHERE key = 'map_after_id' AND length(value) > 0
   AND CAST(value AS INTEGER) > (SELECT COALESCE(MAX(id), 0) FROM qsos);
)SQL");
}

struct Migration {
    int version;
    void (*apply)(sqlite3*);
};

// The migrations in order. To change the schema, write a function above that makes the change
// and add one line here with the next number; never change a migration that has shipped.
constexpr Migration kMigrations[] = {
    {1, tables_and_indexes},
    {2, baseline_never_above_highest_id},
    {3, add_confirmation_columns},
};

}  // namespace

int current_version() { return kMigrations[std::size(kMigrations) - 1].version; }

int version_of(sqlite3* db) {
    Statement st(db, "PRAGMA user_version");
    return st.step() ? static_cast<int>(st.column_int(0)) : 0;
}

// Every pending migration in one transaction: a new log is made with one commit (each commit
// makes, syncs and deletes the journal), and a log is left either as it was or fully current.
void migrate(sqlite3* db) {
    const int have = version_of(db);
    if (have >= current_version()) return;
    Transaction tx(db);
    for (const Migration& m : kMigrations)
        if (m.version > have) m.apply(db);
    exec(db, ("PRAGMA user_version=" + std::to_string(current_version())).c_str());
    tx.commit();
}

}  // namespace schema
