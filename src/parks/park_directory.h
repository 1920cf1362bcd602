// The park directory's window side: the park selector, hand-entered parks and the download of
// the official list (worker plus its two UI-thread completions). UI thread, except the worker.
// A chosen park reaches the form through the callback handed to open_pota_selector; every park
// write is announced through `parks_changed`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "parks/park_search.h"
#include "platform/signal.h"
#include "platform/ui.h"
#include "store/park_store.h"
#include "store/settings_store.h"

class ParkDirectory {
public:
    // target: which form field a selection fills ("my" or "their"); use(reference) fills it,
    // adding to the parks already there when `append` (Shift held on "Use Selected Park").
    using UsePark = std::function<void(const std::string& target, const std::string& reference, bool append)>;

    ParkDirectory(Ui& ui, ParkStore& db, SettingsStore& settings, std::string parks_url);

    void open_pota_selector(const std::string& target, UsePark use);
    void refresh_pota_results();
    void select_pota_park();
    void add_manual_pota_park();
    void download_pota_database();
    // Worker thread: downloads and parses the park list; throws on failure or an unusable list.
    static std::vector<ParkRecord> _pota_download_worker(const std::string& url, const HttpOptions& http);
    void _apply_pota_records(const std::vector<ParkRecord>& records);
    void _pota_download_failed(const std::string& error);
    bool _pota_selector_open();

    Signal<> parks_changed;  // after every park write made here

    // Read by tests.
    const std::string& pota_window() const { return pota_window_; }
    const std::string& pota_tree() const { return pota_tree_; }
    const tk::Var& pota_search_var() const { return pota_search_var_; }
    const std::string& pota_selector_status() const { return pota_selector_status_; }
    const std::string& pota_selector_target() const { return pota_selector_target_; }

private:
    Ui& ui_;
    ParkStore& db_;
    SettingsStore& settings_;  // when the list was last downloaded
    std::string parks_url_;
    std::string pota_window_;             // selector toplevel path; check _pota_selector_open()
    std::string pota_tree_;               // the selector's park list
    tk::Var pota_search_var_;             // the selector's search text (made with the window)
    std::string pota_selector_status_;    // the selector's status label
    std::string pota_selector_target_ = "my";
    UsePark use_;
    parks::ParkIndex pota_index_;         // copy of the park table the selector searches
    bool pota_index_stale_ = true;        // set by every park write made here
    bool shift_held_ = false;             // Shift was down on the event invoking "Use Selected Park"
};
