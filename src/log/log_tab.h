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

#include "domain/pota.h"
#include "lookup/callbook_client.h"
#include "lookup/lookup_chain.h"
#include "lookup/lookup_parse.h"
#include "platform/signal.h"
#include "platform/ui.h"
#include "station/rig.h"
#include "store/contact_store.h"
#include "store/park_store.h"
#include "store/settings_store.h"

class StandingMessages;

class PotaUpload;
class LogCallbook;
class LookupCache;
namespace parks { class ActivationView; }
class LogListView;
namespace dxcc {
class PrefixTable;
class WorkedEntities;
}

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
    std::string db_path = {};  // the log file: a save waiting on a lock and the export worker open it again
    std::function<lookup::CallbookAccount()> callbook_account;  // the chosen callbook, read at each lookup
    LookupCache* lookup_cache = nullptr;                          // answers kept seven days; null: this run only
    // What the station shows now (StationLinks::current_follow); asked after a save and after
    // "Cancel Edit" so the form shows the rig's frequency and mode at once. May be empty.
    std::function<std::optional<FormFollow>()> station_now = {};
    // The station setting "Keep frequency and mode after a save". May be empty (no).
    std::function<bool()> keep_frequency_after_save = {};
};

class LogExport;

class LogTab {
public:
    LogTab(Ui& ui, ContactStore& db, ParkStore& parks, SettingsStore& settings, LogTabConfig config);
    ~LogTab();

    void build_log_tab(const std::string& page);
    void save_qso();
    void check_worked_before(bool show_dialog = true);
    void refresh_log();
    void delete_selected();
    void export_adif();  // dialog, then the export on its worker (log/log_export.cpp)
    void export_csv();
    bool exporting() const;  // an export's worker is writing

    // Callsign lookup (contacts/lookup.cpp).
    void lookup_callsign();
    void refresh_lookup();  // asks the services again, whatever was kept
    void callbook_changed();  // the callbook or its login changed: the sessions start again
    // Worker body: no member is read; the addresses, options and time-out come in by value.
    static lookup::LookupOutcome _lookup_worker(const std::string& call, const lookup::LookupEndpoints& where);
    void _apply_lookup(const lookup::LookupResult& values, const std::string& source);
    void _fill_looked_up(const lookup::LookupResult& values);  // the fields an answer gives, remembered as looked up
    void _lookup_failed(const std::string& err);
    void set_lookup_timeout(int seconds) { lookup_timeout_seconds_ = seconds; }

    // For the other features, through LogbookApp's wiring.
    // A button of another feature, on the toolbar's second line (log/log_tab_places.cpp).
    void add_toolbar_button(const std::string& name, const std::string& text, std::function<void()> fn);
    // The toolbar frame, and a place in it beside the exports for a button made there.
    const std::string& toolbar() const { return toolbar_; }
    void place_after_exports(const std::string& widget);
    // A spot picked in the Spots window: its call, and for a park spot the role "Hunter" and
    // the park; not while a contact is being edited.
    void fill_from_spot(const std::string& call, const std::string& park_reference);
    // `append` adds the park to those already in the field.
    void set_park_field(ParkField target, const std::string& reference, bool append = false);
    void update_pota_db_status();                     // "Park database: {count} parks"
    std::optional<Contact> selected_contact();         // the contact selected in the list, if any
    Signal<> contacts_changed;                         // after a contact was saved or deleted
    Signal<long long> contact_updated;                 // after a logged contact was edited (its id)
    Signal<ParkField> select_park_asked;               // the two "Select … Park…" buttons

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
    parks::ActivationView& activation() { return *activation_; }  // the lines under the POTA frame
    PotaUpload& pota_upload() { return *pota_upload_; }            // "Export for POTA…"

    // Keyboard-first entry (contacts/log_keys.cpp): Escape in the form clears the contact's own
    // fields (callsign, grid, state, county, FIPS, notes) and keeps mode, reports, country, parks.
    void form_escape();
    // The "UTC Date/Time" field follows the clock until typed in (contacts/log_clock.cpp).
    bool utc_live() const { return utc_live_; }
    void _utc_tick();                   // the minute timer's body: follow the clock while live
    const std::string& utc_mode_label() const { return utc_mode_label_; }  // "live" / "as typed"
    // A log that cannot be written: "Save Contact" disabled, saves refused with the status text.
    void set_read_only(const std::string& db_path);
    bool read_only() const { return !read_only_path_.empty(); }
    // The lines of messages that stay on this tab (log/standing_messages.h).
    StandingMessages& messages() { return *messages_; }
    // A save waiting on a worker for another program's lock on the log.
    bool save_pending() const { return save_pending_; }
    // While the start-up work writes the log on its own connection, new contacts of the form are
    // stored on a worker at once, so a save never holds the window behind that work's
    // transactions or the disk's commit.
    void set_writes_on_worker(bool on) { writes_on_worker_ = on; }
    const std::string& delete_button() const { return delete_button_; }

    // The DXCC entity of the callsign (contacts/log_tab_entity.cpp). The table is the program's
    // (LogbookApp's); without one the form works as before and contacts keep no entity.
    void set_prefix_table(const dxcc::PrefixTable* table) { prefixes_ = table; }
    // Sets the contact's five entity fields from its callsign (see dxcc::fill_entity); for every
    // path that stores a contact.
    void fill_entity(Contact& contact) const;
    // Whether the operator typed in the "Country / DXCC" entry since the last save.
    bool country_typed() const { return country_typed_; }
    const std::string& country_entry() const { return country_entry_; }

private:
    Ui& ui_;
    ContactStore& db_;
    ParkStore& parks_;          // the park database status line
    SettingsStore& settings_;  // handed to the park upload
    LogTabConfig config_;
    FormVars vars_;
    tk::Var worked_before_;
    std::string notes_;           // entry path
    std::string worked_label_;    // label path
    std::string pota_db_status_;  // label path
    std::string count_label_;     // label path
    std::string tree_;            // tree view path
    std::string toolbar_;         // toolbar frame path
    std::string callsign_entry_;  // entry path
    int lookup_timeout_seconds_ = lookup::TIMEOUT_SECONDS;  // per wait of each request
    std::unique_ptr<parks::ActivationView> activation_;
    std::unique_ptr<PotaUpload> pota_upload_;
    std::shared_ptr<LogExport> exports_;  // the export worker's side in the window (log/log_export.h)
    LogExport& _exports();

    // Stale-lookup guard: a reply is applied only for the latest request, while the callsign
    // field still holds the looked-up call and no save happened since it started.
    unsigned long long lookup_serial_ = 0;  // number of the latest lookup request
    unsigned long long save_serial_ = 0;    // number of saves so far
    unsigned long long edit_serial_ = 0;    // number of edits begun so far
    bool lookup_failure_shown_ = false;     // the failure box is shown once per run
    void _lookup_finished(unsigned long long serial, unsigned long long saves, unsigned long long edits,
                          const std::string& call,
                          const lookup::LookupOutcome* outcome, const std::string* error);
    std::string _normalized_callsign();     // the field trimmed and upper-cased as the lookup does
    // The lookup chain (log/log_lookup.cpp): the US service for US calls, the chosen callbook.
    void _lookup(bool refresh);
    void _lookup_button();  // the button: a refresh when the shown answer was a kept one
    void _lookup_answered(const std::string& call, bool us_call, const lookup::ChainOutcome& out, bool kept);
    std::unique_ptr<LogCallbook> callbook_;
    std::string last_kept_call_;  // the call whose shown answer came from what was kept
    // A callbook's CQ and ITU zones replace the prefix table's for the call it was asked about.
    void _apply_callbook_zones(Contact& c) const;

    // Live date/time state.
    bool utc_live_ = true;
    std::string utc_live_text_;   // what the clock last wrote into the field
    std::string utc_entry_;       // entry path
    std::string utc_mode_label_;  // label path
    tk::TimerId utc_timer_ = 0;
    void _utc_follow_clock();     // back to live: the field shows the clock now
    void _utc_check_typed();      // after a key in the field: a changed text is "as typed"
    void _arm_utc_timer();
    std::string _qso_utc_for_save(const std::string& field) const;

    void _bind_form_keys(const std::string& form, const std::string& pota);
    std::string save_button_;     // button path
    std::string read_only_path_;  // set when the log cannot be written

    // The list, editing and search (contacts/log_edit.cpp).
    void _build_search_bar(const std::string& log_tab);
    void _enter_edit_mode();
    void _leave_edit_mode();
    void _reset_after_save();
    void _update_count();
    std::unique_ptr<LogListView> list_;
    std::optional<long long> editing_id_;
    std::map<std::string, std::string> form_before_edit_;  // field values when the edit began
    // "Card sent" and "Card received" of Edit QSO (paper cards), and the stored values they edit.
    tk::Var card_sent_, card_received_;
    std::string cards_frame_, stored_card_sent_, stored_card_received_;
    std::string notes_before_edit_;
    bool utc_live_before_edit_ = true;

    // A low window (contacts/log_fit.cpp): the compact layout keeps rows of the list in view.
    void _bind_fit(const std::string& log_tab);
    void _fit_to_height();
    void _place_edit_buttons();  // "Cancel Edit" and the worked-before line for the layout in use
    std::string page_;
    bool compact_ = false;  // whether the date/time followed the clock when the edit began
    std::string form_, cancel_button_, search_entry_;  // widget paths
    tk::Var search_text_;

    // The entity note of the worked-before line (" • Japan …", "" without an entity); fills the
    // country field when the operator has not typed one.
    std::string _entity_note(const std::string& call);
    void _track_country_typing(const std::string& entry);
    const dxcc::PrefixTable* prefixes_ = nullptr;
    std::unique_ptr<dxcc::WorkedEntities> worked_entities_;  // made at the first note
    bool country_typed_ = false;
    std::string country_filled_ = "United States of America";  // what this form last put in the country field
    void _fill_country_for_save();
    std::string country_entry_;  // entry path

    // The form's save (log/log_save.cpp).
    bool _confirm_band(Contact& c);            // the frequency question; false: nothing is saved
    bool _confirm_not_logged_again(const Contact& c);  // the "same contact" question
    void _store_new_contact(const Contact& c);
    void _save_on_worker(const Contact& c, const std::string& status);
    void _saved(const Contact& c, long long id, bool reset_form);
    void _save_failed(const std::string& call, const std::string& why);
    void _follow_station_now();
    void _restore_before_edit();
    bool writes_on_worker_ = false;
    bool save_pending_ = false;  // a save, update or delete of the form waits on a worker
    // The waiting write's status line, shown again when another write is asked meanwhile.
    std::string pending_status_;
    // "Update Contact" and "Delete Selected" when another program holds the log (log/log_write_wait.cpp).
    void _store_update(long long id, const Contact& c);
    void _updated(long long id, const Contact& c, bool found);
    void _store_delete(const std::vector<long long>& ids);
    void _deleted(const std::vector<long long>& ids);
    void _write_waits(const std::string& status);
    void _write_ended();
    std::unique_ptr<StandingMessages> messages_;
    std::string delete_button_;

    // What the rig may not overwrite: the operator typed there since the last save.
    bool frequency_typed_ = false, mode_typed_ = false;
    std::optional<std::string> spot_rig_mode_;  // the rig mode a spot tune set, while it holds
    void _track_typing(const std::string& entry, const std::string& key);
    // Fields the lookup filled, with the value it put there, and the callsign it was for: when
    // the callsign changes, those still holding that value are emptied.
    std::map<std::string, std::string> lookup_filled_;
    std::string lookup_filled_call_;
    bool callsign_check_queued_ = false;
    void _callsign_edited();

public:
    // The station links (contacts/log_tab_station.cpp).
    Signal<> station_settings_asked;  // the "Station…" button
    Signal<> qsl_services_asked;      // the "QSL Services…" button
    // Puts the rig's frequency (and mode, when given) into the form; a field whose entry has the
    // keyboard focus keeps what the operator is typing.
    // Not while the operator typed into that field since the last save; a rig data mode leaves
    // a data mode the form holds as it is.
    void follow_station(const FormFollow& values);
    // A spot the rig was tuned to: the form takes the spot's mode (FT8, not the SSB the rig's USB
    // would give) and keeps it while the rig stays in `rig_mode`, the mode the tune set.
    void take_spot_mode(const std::string& spot_mode, const std::string& rig_mode);
    bool frequency_typed() const { return frequency_typed_; }
    // After contacts were stored elsewhere (digital-mode logging): the list, the worked-before
    // line and, through contacts_changed, the map follow.
    void contacts_added(const std::vector<long long>& ids);
    // After an import stored contacts: the list is read again and, through contacts_changed,
    // the map and the award window follow.
    void contacts_imported();
    // After older contacts got their entity or country (the start-up fill): through
    // contacts_changed the award window and the map count them; the list stays.
    void contacts_filled();

    const std::string& search_entry() const { return search_entry_; }
    const std::string& form_frame() const { return form_; }
    const std::string& save_button() const { return save_button_; }
    const std::string& cancel_button() const { return cancel_button_; }
    const std::string& cards_frame() const { return cards_frame_; }  // the two card check boxes
};
