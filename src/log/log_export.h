// The exports of the log list's toolbar ("Export ADIF", "Export CSV") run on a worker: the status
// text follows the progress ("Exporting 120,000 of 200,000 contacts…"), both buttons wait while
// one runs, and the file appears under its chosen name only when complete. UI thread, except the
// worker (adif::run_adif_export / run_csv_export on its own connection).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui.h"

class LogExport {
public:
    LogExport(Ui& ui, std::string db_path, std::string program_id, std::string toolbar);
    ~LogExport();

    enum class Format { Adif, Csv };
    // `contacts`: the log's size now, for the first status text.
    void start(Format format, const std::string& path, size_t contacts);
    bool running() const { return running_; }

private:
    void _set_running(bool on);
    void _finished(Format format, const std::string& status);

    Ui& ui_;
    std::string db_path_, program_id_, toolbar_;
    bool running_ = false;
    uint64_t generation_ = 0;
    // Shared with the worker: set when the window goes, so a running export stops and leaves no file.
    std::shared_ptr<std::atomic<bool>> cancel_;
};
