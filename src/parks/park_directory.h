// The park directory's window side: the park selector, hand-entered parks and the download of
// the official list (worker plus its two UI-thread completions). UI thread, except the worker.
// A chosen park is announced through `park_chosen`; every park write through `parks_changed`.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parks/park_search.h"
#include "domain/pota.h"
#include "platform/signal.h"
#include "platform/ui.h"
#include "store/park_store.h"
#include "store/settings_store.h"

class ParkDirectory {
public:
    ParkDirectory(Ui& ui, ParkStore& db, SettingsStore& settings, std::string parks_url);

    // target: which form field a selection fills; "Use Selected Park" announces the park through
    // park_chosen.
    void open_pota_selector(ParkField target);
    void refresh_pota_results();
    void select_pota_park();
    void add_manual_pota_park();
    // The log's file: a downloaded list is stored through a connection of the download's own.
    void use_log_file(const std::string& db_path) { log_path_ = db_path; }
    void download_pota_database();
    // "Cancel" while the download runs: it ends without changing the stored parks.
    void cancel_pota_download();
    bool pota_downloading() const { return downloading_ != nullptr; }
    // Worker thread: downloads and parses the park list and stores it through a connection of
    // its own to db_path (one transaction), so the window never waits on a large list; returns
    // how many records were stored. Throws on failure, an unusable list or a cancel.
    static size_t _pota_download_worker(const std::string& url, const HttpOptions& http, const std::string& db_path);
    // UI thread: what follows a stored list (the selector's index, the date, the notices).
    void _pota_records_stored();
    void _apply_pota_records(const std::vector<ParkRecord>& records);
    void _pota_download_failed(const std::string& error);
    bool _pota_selector_open();

    Signal<> parks_changed;  // after every park write made here
    // "Use Selected Park": the field the selector was opened for, the park's reference, and
    // whether it is added to the parks already there (Shift held on the button).
    Signal<ParkField, const std::string&, bool> park_chosen;

    // Read by tests.
    const std::string& pota_window() const { return pota_window_; }
    const std::string& pota_tree() const { return pota_tree_; }
    const tk::Var& pota_search_var() const { return pota_search_var_; }
    const std::string& pota_selector_status() const { return pota_selector_status_; }
    ParkField pota_selector_target() const { return pota_selector_target_; }

private:
    Ui& ui_;
    ParkStore& db_;
    SettingsStore& settings_;  // when the list was last downloaded
    std::string parks_url_;
    std::string pota_window_;             // selector toplevel path; check _pota_selector_open()
    std::string pota_tree_;               // the selector's park list
    tk::Var pota_search_var_;             // the selector's search text (made with the window)
    std::string pota_selector_status_;    // the selector's status label
    ParkField pota_selector_target_ = ParkField::Mine;
    parks::ParkIndex pota_index_;         // copy of the park table the selector searches
    bool pota_index_stale_ = true;        // set by every park write made here
    bool shift_held_ = false;             // Shift was down on the event invoking "Use Selected Park"
    std::shared_ptr<std::atomic<bool>> downloading_;  // the running download's cancel flag
    std::string log_path_;
    void show_download_buttons();
};
