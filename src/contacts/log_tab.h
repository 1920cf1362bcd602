// The Log Contacts tab: the entry form, the POTA frame, the toolbar and the log list, the
// callsign lookup that fills the form and the two exports. UI thread only, except the lookup's
// worker. It announces every store write of contacts through `contacts_changed`; the park
// selector and the card maker reach it only through the operations below.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "contacts/lookup_parse.h"
#include "platform/signal.h"
#include "platform/ui.h"
#include "store/database.h"

class LogListView;

// The Tk variables of the form, one per field.
struct FormVars {
    tk::Var qso_utc, callsign, frequency, mode, rst_sent, rst_received, grid, state, county, fips, country;
    tk::Var pota_role, my_pota_ref, their_pota_ref;

    // The variable of a field key ("qso_utc", "callsign", ...); throws std::out_of_range.
    const tk::Var& by_key(std::string_view key) const;
    // Every field's text by key.
    std::map<std::string, std::string> values() const;
};

// What the log tab needs to know about the program besides the store.
struct LogTabConfig {
    std::string callook_url, census_url;
    std::string program_id;  // PROGRAMID of the ADIF export
};

class LogTab {
public:
    LogTab(Ui& ui, Database& db, LogTabConfig config);
    ~LogTab();

    void _build_log_tab(const std::string& page);
    void save_qso();
    void check_worked_before(bool show_dialog = true);
    void refresh_log();
    void delete_selected();
    void export_adif();
    void export_csv();

    // Callsign lookup (contacts/lookup.cpp).
    void lookup_callsign();
    // Worker body: no member is read; the addresses, options and time-out come in by value.
    static lookup::LookupOutcome _lookup_worker(const std::string& call, const lookup::LookupEndpoints& where);
    void _apply_lookup(const lookup::LookupResult& values, const std::string& source);
    void _lookup_failed(const std::string& err);
    void set_lookup_timeout(int seconds) { lookup_timeout_seconds_ = seconds; }

    // For the other features, through LogbookApp's wiring.
    void set_park_field(const std::string& target, const std::string& reference);  // "my" or "their"
    void _update_pota_db_status();                     // "Park database: {count} parks"
    std::optional<Row> selected_contact();             // the contact selected in the list, if any
    Signal<> contacts_changed;                         // after a contact was saved or deleted
    std::function<void(const std::string& target)> on_select_park;  // the two "Select … Park…" buttons

    // Editing a logged contact and searching the log (contacts/log_edit.cpp).
    void edit_selected();   // loads the selected contact into the form ("Edit QSO")
    void update_contact();  // writes the form into the contact being edited
    void cancel_edit();     // back to "New QSO" with what the form held before the edit
    bool editing() const { return editing_id_.has_value(); }
    void search_changed();  // the search entry's text was changed
    void clear_search();
    void export_shown();    // ADIF of the contacts the search shows
    void focus_search();
    LogListView& list() { return *list_; }

    // Read by tests.
    const FormVars& vars() const { return vars_; }
    const tk::Var& worked_before() const { return worked_before_; }
    const std::string& notes() const { return notes_; }
    const std::string& tree() const { return tree_; }
    const std::string& count_label() const { return count_label_; }
    const std::string& worked_label() const { return worked_label_; }
    const std::string& pota_db_status() const { return pota_db_status_; }
    const std::string& callsign_entry() const { return callsign_entry_; }

private:
    Ui& ui_;
    Database& db_;
    LogTabConfig config_;
    FormVars vars_;
    tk::Var worked_before_;
    std::string notes_;           // entry path
    std::string worked_label_;    // label path
    std::string pota_db_status_;  // label path
    std::string count_label_;     // label path
    std::string tree_;            // tree view path
    std::string callsign_entry_;  // entry path
    int lookup_timeout_seconds_ = lookup::TIMEOUT_SECONDS;  // per wait of each request

    // The list, editing and search (contacts/log_edit.cpp).
    void _build_search_bar(const std::string& log_tab);
    void _enter_edit_mode();
    void _leave_edit_mode();
    void _reset_after_save();
    void _update_count();
    void _escape_in_form();
    std::unique_ptr<LogListView> list_;
    std::optional<long long> editing_id_;
    std::map<std::string, std::string> form_before_edit_;  // field values when the edit began
    std::string notes_before_edit_;
    std::string form_, save_button_, cancel_button_, search_entry_;  // widget paths
    tk::Var search_text_;

public:
    const std::string& search_entry() const { return search_entry_; }
    const std::string& form_frame() const { return form_; }
    const std::string& save_button() const { return save_button_; }
    const std::string& cancel_button() const { return cancel_button_; }
};
