// The park directory (table pota_parks): the nightly list as downloaded, parks the operator
// added, and the search of the park selector. UI thread only, over the log's connection.
#pragma once

#include <string>
#include <vector>

#include "domain/park_record.h"
#include "store/connection.h"
#include "store/settings_store.h"
#include "store/row.h"

struct sqlite3;

class ParkStore {
public:
    explicit ParkStore(LogConnection& connection);
    ParkStore(const ParkStore&) = delete;
    ParkStore& operator=(const ParkStore&) = delete;

    long long pota_park_count();
    // Columns reference, name, location, grid of the parks whose texts hold `term` (white space
    // around it aside), by reference.
    std::vector<Row> search_pota_parks(const std::string& term = "", int limit = 200);
    void replace_pota_parks(const std::vector<ParkRecord>& records);  // one transaction
    // Stores the park at once, or, when another program holds the log, queues it for the log's
    // writer (store/queued_writes.h) and returns false: it is stored once the lock frees.
    bool add_manual_pota_park(const std::string& reference, const std::string& name);

private:
    sqlite3* conn_;
    SettingsStore queue_;  // the way to the log's write queue, shared with the settings
};
