/*
 * Writes a park list into pota_parks within one transaction held from construction to finish().
 * Each add() upserts its records and notes their references in a temporary table; finish() deletes
 * the rows of the same source that the table does not name, then commits. The destructor rolls
 * back whatever was not committed, so a batch that throws leaves no half-written list.
 */
#include "store/park_replace.h"

#include <sqlite3.h>

#include "store/connection.h"
#include "store/statement.h"

namespace {
// finish() deletes by this text, and the upsert below spells it out in SQL: were the two to
// differ, parks gone from the list would stay.
constexpr const char* kSource = "POTA nightly CSV";
}  // namespace

// The references written so far live in a temporary table (paged like any table, so its memory
// stays that of SQLite's cache); finish() deletes the imported parks not in it.
struct ParkListReplace::Statements {
    // IS NOT treats NULL as a comparable value, so a stored NULL differs from a record's text. A
    // manual park that the list carries takes the list's source here, and a later list without it
    // deletes it.
    explicit Statements(sqlite3* conn)
        : upsert(conn,
                 "INSERT INTO pota_parks (reference, name, location, grid, latitude, longitude, active, source)"
                 " VALUES (?,?,?,?,?,?,?,'POTA nightly CSV')"
                 " ON CONFLICT(reference) DO UPDATE SET name=excluded.name, location=excluded.location,"
                 " grid=excluded.grid, latitude=excluded.latitude, longitude=excluded.longitude,"
                 " active=excluded.active, source='POTA nightly CSV'"
                 " WHERE name IS NOT excluded.name OR location IS NOT excluded.location"
                 " OR grid IS NOT excluded.grid OR latitude IS NOT excluded.latitude"
                 " OR longitude IS NOT excluded.longitude OR active IS NOT excluded.active"
                 " OR source IS NOT 'POTA nightly CSV'"),
          seen(conn, "INSERT OR IGNORE INTO temp.park_list_seen (reference) VALUES (?)") {}
    Statement upsert, seen;
};

ParkListReplace::ParkListReplace(const std::string& db_path)
    : own_(std::make_unique<LogConnection>(db_path)), conn_(own_->conn()) {
    begin();
}

ParkListReplace::ParkListReplace(sqlite3* conn) : conn_(conn) { begin(); }

void ParkListReplace::begin() {
    // IMMEDIATE takes the write lock now, not at the first record.
    exec(conn_, "BEGIN IMMEDIATE");
    open_ = true;
    exec(conn_, "CREATE TEMP TABLE IF NOT EXISTS park_list_seen (reference TEXT PRIMARY KEY) WITHOUT ROWID");
    exec(conn_, "DELETE FROM temp.park_list_seen");
    st_ = std::make_unique<Statements>(conn_);
}

ParkListReplace::~ParkListReplace() {
    // Statements are finalized first, as one left in mid-step would block the DROP.
    st_.reset();
    if (open_) sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(conn_, "DROP TABLE IF EXISTS temp.park_list_seen", nullptr, nullptr, nullptr);
}

void ParkListReplace::add(std::span<const ParkRecord> records) {
    sqlite3_stmt* up = st_->upsert.raw();
    sqlite3_stmt* seen = st_->seen.raw();
    for (const ParkRecord& r : records) {
        // The record outlives the step, so its texts are bound without a copy.
        const std::string* v[] = {&r.reference, &r.name, &r.location, &r.grid, &r.latitude, &r.longitude, &r.active};
        for (int k = 0; k < 7; ++k) {
            const int rc = sqlite3_bind_text(up, k + 1, v[k]->data(), static_cast<int>(v[k]->size()), SQLITE_STATIC);
            if (rc != SQLITE_OK) throw_store_error(conn_, rc, "bind");
        }
        st_->upsert.run();
        // SQLite refuses to bind to a statement that was stepped and not reset.
        sqlite3_reset(up);
        const int rc = sqlite3_bind_text(seen, 1, r.reference.data(), static_cast<int>(r.reference.size()), SQLITE_STATIC);
        if (rc != SQLITE_OK) throw_store_error(conn_, rc, "bind");
        st_->seen.run();
        sqlite3_reset(seen);
    }
}

void ParkListReplace::finish() {
    // NULL NOT IN a non-empty list is NULL, not true, hence the separate test. With no record
    // added, every park of this source goes.
    Statement gone(conn_,
                   "DELETE FROM pota_parks WHERE source=? AND (reference IS NULL OR reference NOT IN"
                   " (SELECT reference FROM temp.park_list_seen))");
    gone.bind(1, kSource).run();
    st_.reset();
    exec(conn_, "COMMIT");
    // Cleared only after COMMIT succeeds, so a commit that throws is still rolled back by the
    // destructor.
    open_ = false;
}
