// The Log Contacts tab: the entry form, the POTA frame, the toolbar and the log list, the
// callsign lookup that fills the form and the two exports. UI thread only, except the lookup's
// worker. It announces every store write of contacts through `contacts_changed`; the park
// selector and the card maker reach it only through the operations below.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "contacts/lookup_parse.h"
#include "platform/signal.h"
#include "platform/ui.h"
#include "store/database.h"

namespace dxcc {
class PrefixTable;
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
};

class LogTab {
public:
    LogTab(Ui& ui, Database& db, LogTabConfig config);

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

    // Read by tests.
    const FormVars& vars() const { return vars_; }
    const tk::Var& worked_before() const { return worked_before_; }
    const std::string& notes() const { return notes_; }
    const std::string& tree() const { return tree_; }
    const std::string& count_label() const { return count_label_; }
    const std::string& worked_label() const { return worked_label_; }
    const std::string& pota_db_status() const { return pota_db_status_; }
    const std::string& callsign_entry() const { return callsign_entry_; }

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

    // The entity note of the worked-before line (" • Japan …", "" without an entity); fills the
    // country field when the operator has not typed one.
    std::string _entity_note(const std::string& call);
    void _track_country_typing(const std::string& entry);
    const dxcc::PrefixTable* prefixes_ = nullptr;
    bool country_typed_ = false;
    std::string country_entry_;  // entry path
};
