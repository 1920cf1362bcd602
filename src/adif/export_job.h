// The ADIF and CSV exports as the export worker runs them: the log read page by page on its own
// connection and written piece by piece, so memory stays a few pages whatever the log's size and
// the window never waits on the export. Worker thread (no Tk). It exists so the window, the tests
// and the benchmark run the one export.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "adif/adif.h"

namespace adif {

struct ExportProgress {
    size_t done = 0, total = 0;
};

struct ExportOutcome {
    size_t contacts = 0;  // records written
    ExportReport report;  // what the ADIF export left out (zero for CSV)
    bool cancelled = false;  // nothing written under the final name
};

// The whole log into `file_path` (replaced only when complete): ADIF oldest first, as
// adif::document writes it; CSV newest first, as csv_export::document writes it. `progress` runs
// on the calling thread after each page; `cancel` is read between pages. Throws ExportFileError
// (the file) or StoreError (the log); the final name is then untouched.
ExportOutcome run_adif_export(const std::string& db_path, const std::string& file_path, std::string_view program_id,
                              const std::atomic<bool>& cancel,
                              const std::function<void(const ExportProgress&)>& progress = {});
ExportOutcome run_csv_export(const std::string& db_path, const std::string& file_path,
                             const std::atomic<bool>& cancel,
                             const std::function<void(const ExportProgress&)>& progress = {});

// "Exporting 120,000 of 200,000 contacts…"
std::string export_progress_text(const ExportProgress& p);

}  // namespace adif
