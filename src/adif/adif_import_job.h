// The whole import of one ADIF file into the log, as the background task runs it: read and map
// every record, then one transaction on the import's own connection that skips duplicates of
// the log and of the file. Worker thread (no Tk; its own SQLite connection). It exists so the
// import is one tested function that the window, the tests and the benchmark all run.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adif/adif_import.h"

namespace adif {

inline constexpr size_t kProblemsShown = 20;

struct ImportJob {
    std::string file_path;
    std::string db_path;
    std::string own_program_id;  // PROGRAMID of our own exports (lengths count characters)
    FipsLookup fips;             // may be empty
    // Sets a contact's DXCC entity from its callsign before it is stored; may be empty. Runs on
    // the import's thread, so it holds its own copy of what it reads.
    std::function<void(Contact&)> fill_entity;
};

struct ImportProgress {
    size_t done = 0;      // records read, or contacts stored
    size_t estimate = 0;  // records the file probably holds, or contacts to store
    bool storing = false;
};

struct ImportOutcome {
    size_t imported = 0, duplicates = 0, unreadable = 0;
    std::vector<std::string> problems;  // the first kProblemsShown, "Record 12: no callsign (CALL)"
    std::optional<std::string> error;   // nothing imported: the file is no ADIF log or cannot be read
    bool cancelled = false;             // nothing imported
};

// Runs the import. `cancel` is read between records: once set, the transaction is rolled back
// and the log stays as it was. `progress` runs on the calling thread about every 1,000 records.
// A store failure throws StoreError after the rollback.
ImportOutcome run_import(const ImportJob& job, const std::atomic<bool>& cancel,
                         const std::function<void(const ImportProgress&)>& progress = {});

// "Imported 3 contacts • 1 duplicates skipped • 2 records not readable", then, when records were
// not readable, an empty line and the first problems, one a line.
std::string import_summary(const ImportOutcome& outcome);

// "Importing log.adi… 12,400 of ~65,000 contacts"; while storing "Importing log.adi… storing
// 12,400 of 65,000 contacts".
std::string import_progress_text(std::string_view file_name, const ImportProgress& p);

}  // namespace adif
