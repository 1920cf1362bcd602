#include "store/schema.h"

#include <algorithm>
#include <string>
#include <vector>

#include "domain/settings_keys.h"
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

// Version 2: contact ids are never given again. "Clear Map / Start Over" keeps the highest id as
// the map's baseline; with a plain INTEGER PRIMARY KEY a contact saved after the newest was
// deleted took that id again and stayed off the map. The table is rebuilt with AUTOINCREMENT,
// keeping every row and id and the columns in the file's own order (an older file has its added
// columns where they were added, and the CSV export follows the table order), and the id
// sequence starts above the stored baseline too, so a contact saved after a clear is always above
// it. The baseline keeps its meaning.
void ids_never_reused(sqlite3* db) {
    auto quoted = [](const std::string& name) {
        std::string out = "\"";
        for (char ch : name) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return out + "\"";
    };
    std::string columns, names;
    {
        Statement info(db, "PRAGMA table_info(qsos)");  // cid, name, type, notnull, dflt_value, pk
        while (info.step()) {
            const std::string name = quoted(info.column_text(1).value_or(""));
            if (!columns.empty()) {
                columns += ", ";
                names += ", ";
            }
            names += name;
            columns += name;
            if (info.column_int(5) != 0) {
                columns += " INTEGER PRIMARY KEY AUTOINCREMENT";
                continue;
            }
            const std::string type = info.column_text(2).value_or("");
            if (!type.empty()) columns += " " + type;
            if (info.column_int(3) != 0) columns += " NOT NULL";
            if (const auto dflt = info.column_text(4)) columns += " DEFAULT " + *dflt;
        }
    }
    exec(db, ("CREATE TABLE qsos_v2 (" + columns + ")").c_str());
    exec(db, ("INSERT INTO qsos_v2 (" + names + ") SELECT " + names + " FROM qsos ORDER BY id").c_str());
    exec(db, R"SQL(
DROP TABLE qsos;
ALTER TABLE qsos_v2 RENAME TO qsos;
CREATE INDEX qsos_callsign_upper ON qsos(UPPER(callsign));
CREATE INDEX qsos_qso_utc ON qsos(qso_utc);
CREATE INDEX qsos_dxcc_band ON qsos(dxcc, band);
CREATE INDEX qsos_state ON qsos(state);
CREATE INDEX qsos_fips ON qsos(fips);
)SQL");
    Statement base(db, "SELECT CAST(value AS INTEGER) FROM settings WHERE key=? AND length(value)>0");
    base.bind(1, settings_keys::map_after_id);
    if (!base.step()) return;
    const long long baseline = base.column_int(0);
    // The insert above made the row of qsos in sqlite_sequence (when it copied any row).
    Statement seq(db, "UPDATE sqlite_sequence SET seq=MAX(seq, ?1) WHERE name='qsos'");
    seq.bind(1, baseline).run();
    if (sqlite3_changes(db) == 0) {
        Statement first(db, "INSERT INTO sqlite_sequence (name, seq) VALUES ('qsos', ?)");
        first.bind(1, baseline).run();
    }
}

struct Migration {
    int version;
    void (*apply)(sqlite3*);
};

// The migrations in order. A change of the schema is one more line here with the next number
// and a function above that makes it; never change a migration that has shipped.
constexpr Migration kMigrations[] = {
    {1, tables_and_indexes},
    {2, ids_never_reused},
};

}  // namespace

int current_version() { return kMigrations[std::size(kMigrations) - 1].version; }

int version_of(sqlite3* db) {
    Statement st(db, "PRAGMA user_version");
    return st.step() ? static_cast<int>(st.column_int(0)) : 0;
}

void migrate(sqlite3* db) {
    const int have = version_of(db);
    for (const Migration& m : kMigrations) {
        if (m.version <= have) continue;
        Transaction tx(db);
        m.apply(db);
        exec(db, ("PRAGMA user_version=" + std::to_string(m.version)).c_str());
        tx.commit();
    }
}

}  // namespace schema
