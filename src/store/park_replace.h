// The downloaded park list written while it is read: one transaction over the whole list, fed in
// batches, so the parsed list is never held whole. The outcome is that of deleting every
// imported park and inserting each record in order (a later record of a reference overwrites an
// earlier one; parks the operator added stay unless the list carries them). Destroyed without
// finish(), it rolls back: an error or a cancel leaves the stored list as it was.
// One thread at a time; the download worker uses it over a connection of its own.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "domain/park_record.h"

struct sqlite3;
class LogConnection;

class ParkListReplace {
public:
    // Over the log file at db_path through a connection of its own (the store's lock wait).
    explicit ParkListReplace(const std::string& db_path);
    // Over a connection already open (the window's, for a list parsed elsewhere).
    explicit ParkListReplace(sqlite3* conn);
    ~ParkListReplace();
    ParkListReplace(const ParkListReplace&) = delete;
    ParkListReplace& operator=(const ParkListReplace&) = delete;

    // Writes these records (a park that already holds a record's values is not rewritten).
    // Throws StoreError.
    void add(std::span<const ParkRecord> records);
    // Deletes the imported parks no record named and commits. Throws StoreError.
    void finish();

private:
    void begin();
    std::unique_ptr<LogConnection> own_;
    sqlite3* conn_ = nullptr;
    bool open_ = false;
    struct Statements;
    std::unique_ptr<Statements> st_;
};
