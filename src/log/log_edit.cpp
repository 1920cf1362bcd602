// Editing a logged contact in the form, and the log search bar with its filtered export. Part of
// the Log Contacts tab (LogTab); UI thread only.
#include "log/log_tab.h"

#include <unordered_set>

#include "adif/adif.h"
#include "contacts/contact_form.h"
#include "adif/export_file.h"
#include "log/log_list_view.h"
#include "platform/text.h"

namespace {
constexpr const char* kWorkedPromptText = "Enter a callsign to check previous contacts.";
constexpr const char* kFormFields[] = {"qso_utc", "callsign", "frequency", "mode",  "rst_sent",
                                       "rst_received", "grid", "state",  "county", "fips",
                                       "country", "pota_role", "my_pota_ref", "their_pota_ref"};
}  // namespace

void LogTab::_build_search_bar(const std::string& log_tab) {
    auto& ip = ui_.interp;
    const std::string bar = log_tab + ".search";
    ip.call({"ttk::frame", bar});
    ip.call({"pack", bar, "-fill", "x", "-padx", 10, "-pady", tk::list({8, 0})});
    ip.call({"ttk::label", bar + ".l", "-text", "Search log:"});
    ip.call({"pack", bar + ".l", "-side", "left"});
    search_text_ = tk::Var(ip, "::lb::log_search", "");
    search_entry_ = bar + ".e";
    ip.call({"ttk::entry", search_entry_, "-width", 40, "-textvariable", search_text_.name()});
    ip.call({"pack", search_entry_, "-side", "left", "-padx", 5});
    ip.call({"bind", search_entry_, "<KeyRelease>", ip.action("search_log", [this] { search_changed(); })});
    ip.call({"ttk::button", bar + ".clear", "-text", "Clear", "-command",
             ip.action("clear_search", [this] { clear_search(); })});
    ip.call({"pack", bar + ".clear", "-side", "left"});
    const std::string find = ip.action("focus_search", [this] { focus_search(); });
    ip.call({"bind", ".", "<Control-f>", find});
    ip.call({"bind", ".", "<Control-F>", find});

    cancel_button_ = form_ + ".cancel_edit";
    ip.call({"ttk::button", cancel_button_, "-text", "Cancel Edit", "-command",
             ip.action("cancel_edit", [this] { cancel_edit(); })});
}

void LogTab::edit_selected() {
    std::optional<long long> id = list_->selected_id();
    if (!id) return;
    std::optional<Row> row = db_.get_qso(*id);
    if (!row) {
        list_->contact_removed(*id);
        _update_count();
        ui_.status("The contact no longer exists");
        return;
    }
    if (!editing()) {
        form_before_edit_ = vars_.values();
        notes_before_edit_ = ui_.interp.str({notes_, "get"});
    }
    editing_id_ = *id;
    for (const char* key : kFormFields) vars_.by_key(key).set(row->str(key));
    if (text::trim_ascii(vars_.pota_role.get()).empty()) vars_.pota_role.set("Not POTA");
    ui_.interp.call({notes_, "delete", 0, "end"});
    ui_.interp.call({notes_, "insert", 0, row->str("notes")});
    _enter_edit_mode();
    ui_.status("Editing contact with " + row->str("callsign") + " from " + row->str("qso_utc"));
}

void LogTab::_enter_edit_mode() {
    auto& ip = ui_.interp;
    ip.call({form_, "configure", "-text", "Edit QSO"});
    ip.call({save_button_, "configure", "-text", "Update Contact"});
    ip.call({"grid", worked_label_, "-columnspan", 3});
    ip.call({"grid", cancel_button_, "-row", 8, "-column", 4, "-sticky", "ew", "-padx", 5, "-pady", tk::list({8, 0})});
    // The contact's own time is in the field: it does not follow the clock while editing.
    utc_live_before_edit_ = utc_live_;
    utc_live_ = false;
    if (!utc_mode_label_.empty()) ip.call({utc_mode_label_, "configure", "-text", "as typed"});
}

void LogTab::_leave_edit_mode() {
    auto& ip = ui_.interp;
    editing_id_.reset();
    ip.call({"grid", "remove", cancel_button_});
    ip.call({"grid", worked_label_, "-columnspan", 4});
    ip.call({form_, "configure", "-text", "New QSO"});
    ip.call({save_button_, "configure", "-text", "Save Contact"});
}

void LogTab::update_contact() {
    if (!editing_id_) return;
    const long long id = *editing_id_;
    SaveDecision d = build_contact(vars_.values(), ui_.interp.str({notes_, "get"}));
    if (d.problem) {
        ui_.dialogs.warning(d.problem->title, d.problem->message);
        return;
    }
    Contact c = *d.contact;
    fill_entity(c);
    bool found = false;
    try {
        found = db_.update(id, c);
    } catch (const StoreError& e) {
        // The form keeps the edit so nothing is lost; the status says why.
        ui_.status("Contact with " + c.callsign + " was NOT updated: " + e.what());
        return;
    }
    if (!found) {
        list_->contact_removed(id);
        _update_count();
        ui_.status("Contact with " + c.callsign + " was NOT updated: the contact no longer exists");
        return;
    }
    ++save_serial_;  // a lookup started before this update no longer fills the form
    list_->contact_changed(id);
    _update_count();
    _leave_edit_mode();
    ui_.status("Updated contact with " + c.callsign);
    _reset_after_save();
    contacts_changed.emit();
}

void LogTab::cancel_edit() {
    if (!editing()) return;
    for (const auto& [key, value] : form_before_edit_) vars_.by_key(key).set(value);
    ui_.interp.call({notes_, "delete", 0, "end"});
    ui_.interp.call({notes_, "insert", 0, notes_before_edit_});
    _leave_edit_mode();
    if (utc_live_before_edit_) _utc_follow_clock();
    worked_before_.set(kWorkedPromptText);
}

void LogTab::search_changed() {
    const std::string text = search_text_.get();
    if (text == list_->model().search_text()) return;
    list_->set_search(text);
    _update_count();
}

void LogTab::clear_search() {
    search_text_.set("");
    search_changed();
}

void LogTab::focus_search() {
    auto& ip = ui_.interp;
    if (search_entry_.empty()) return;
    const std::string page = ip.str({"winfo", "parent", search_entry_});
    const std::string tab = ip.str({"winfo", "parent", page});
    const std::string notebook = ip.str({"winfo", "parent", tab});
    if (!notebook.empty() && ip.str({"winfo", "class", notebook}) == "TNotebook") ip.call({notebook, "select", tab});
    ip.call({"focus", search_entry_});
    ip.call({search_entry_, "selection", "range", 0, "end"});
}

void LogTab::export_shown() {
    FileDialogOptions o;
    o.default_extension = ".adi";
    o.types = {{"ADIF", "*.adi"}};
    o.initial_file = "amateur-radio-logbook-shown.adi";
    auto path = ui_.dialogs.save_file(o);
    if (!path || path->empty()) return;
    const std::vector<long long> ids = list_->model().shown_ids();
    const std::unordered_set<long long> wanted(ids.begin(), ids.end());
    std::vector<Row> rows;
    for (Row& r : db_.rows())
        if (wanted.count(r.integer("id"))) rows.push_back(std::move(r));
    try {
        write_export_file(*path, adif::document(rows, adif::kLineEnd, config_.program_id));
    } catch (const ExportFileError& e) {
        ui_.status(std::string("ADIF export failed: ") + e.what());
        return;
    }
    ui_.status("Exported " + std::to_string(rows.size()) + " shown contacts to ADIF");
}
