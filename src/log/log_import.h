// The "Import ADIF" toolbar button of the log list and the import it runs: the file dialog, the
// backup before it, the background task with its progress and "Cancel Import" button, and the
// closing box. UI thread, except the import worker (the copy before it, with its wait for a log
// another program holds, and adif::run_import, each on its own connection).
// It exists so the log tab stays about entering and listing contacts.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "adif/adif_import_job.h"
#include "platform/ui.h"
#include "store/contact_store.h"

struct LogImportConfig {
    std::string db_path;      // the log file, opened again by the worker
    std::string data_folder;  // backups/ lives here
    std::string program_id;   // PROGRAMID of our own exports
    // County FIPS codes for CNTY, asked for at the start of each import (may give an empty
    // lookup); may be empty.
    std::function<adif::FipsLookup()> fips_source = {};
    // A filler of the DXCC entity for the import's thread (a snapshot of the prefix table);
    // may be empty, and may give an empty filler.
    std::function<std::function<void(Contact&)>()> entity_source = {};
};

class LogImport {
public:
    LogImport(Ui& ui, LogConnection& log_file, ContactStore& db, LogImportConfig config);

    // Adds "Import ADIF" (and the hidden "Cancel Import") to the log list's toolbar.
    // Makes the buttons in `toolbar`; `place` packs the import button where its owner wants it.
    void build(const std::string& toolbar, const std::function<void(const std::string&)>& place = {});
    void import_adif();                        // the button: dialog, then start_import
    void start_import(const std::string& path);  // backup, then the background task
    void cancel_import();                      // the log stays as it was
    bool running() const { return running_; }

    // The entity filler an import started now would use (empty without one).
    std::function<void(Contact&)> entity_fill() const;
    // After contacts were stored: the list, the counter and the map follow.
    Signal<> imported;

    const std::string& import_button() const { return import_button_; }
    const std::string& cancel_button() const { return cancel_button_; }

private:
    void _finished(const adif::ImportOutcome& outcome);
    void _failed(const std::string& why);
    void _set_running(bool on);

    Ui& ui_;
    LogConnection& log_file_;  // the log; the worker copies its file before an import
    ContactStore& db_;
    LogImportConfig config_;
    std::string toolbar_, import_button_, cancel_button_;
    bool running_ = false;
    std::string file_name_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    uint64_t generation_ = 0;  // progress posts of an earlier import are ignored
};
