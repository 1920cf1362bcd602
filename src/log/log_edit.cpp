// Editing a logged contact in the form, and the log search bar with its filtered export. Part of
// the Log Contacts tab (LogTab); UI thread only.
#include "log/log_tab.h"

#include <unordered_set>

#include "adif/adif.h"
#include "contacts/contact_form.h"
#include "domain/contact_fields.h"
#include "adif/export_file.h"
#include "log/log_list_view.h"
#include "platform/text.h"

namespace {
constexpr const char* kWorkedPromptText = "Enter a callsign to check previous contacts.";
}  // namespace

// Makes the search row of the log tab, and also the widgets an edit needs: "Cancel Edit" and the
// card boxes are created under form_, so the form must exist before this runs. Those widgets are
// only made here and not packed or gridded; _enter_edit_mode and _leave_edit_mode call
// _place_edit_buttons when the form changes its role.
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
    // Bound to the release of a key because the entry's text has changed by then; on the press the
    // search would still read the text before the key.
    ip.call({"bind", search_entry_, "<KeyRelease>", ip.action("search_log", [this] { search_changed(); })});
    ip.call({"ttk::button", bar + ".clear", "-text", "Clear", "-command",
             ip.action("clear_search", [this] { clear_search(); })});
    ip.call({"pack", bar + ".clear", "-side", "left"});
    const std::string find = ip.action("focus_search", [this] { focus_search(); });
    ip.call({"bind", ".", "<Control-f>", find});
    // Tk tells "f" from "F" in a binding, and Ctrl+F arrives as "F" with Caps Lock on, so both are
    // bound.
    ip.call({"bind", ".", "<Control-F>", find});

    cancel_button_ = form_ + ".cancel_edit";
    ip.call({"ttk::button", cancel_button_, "-text", "Cancel Edit", "-command",
             ip.action("cancel_edit", [this] { cancel_edit(); })});
    // Paper cards, shown while a logged contact is edited.
    card_sent_ = tk::Var(ip, "::lb::edit_card_sent", "0");
    card_received_ = tk::Var(ip, "::lb::edit_card_received", "0");
    cards_frame_ = form_ + ".cards";
    ip.call({"ttk::frame", cards_frame_});
    ip.call({"ttk::checkbutton", cards_frame_ + ".sent", "-text", "Card sent", "-variable", card_sent_.name(),
             "-onvalue", "1", "-offvalue", "0"});
    ip.call({"ttk::checkbutton", cards_frame_ + ".received", "-text", "Card received", "-variable",
             card_received_.name(), "-onvalue", "1", "-offvalue", "0"});
    ip.call({"pack", cards_frame_ + ".sent", "-side", "left"});
    ip.call({"pack", cards_frame_ + ".received", "-side", "left", "-padx", tk::list({8, 0})});
}

// Loads the stored contact into the form. Each check that can refuse comes before the first change
// to the form, so a refused edit leaves what the operator typed untouched.
void LogTab::edit_selected() {
    std::optional<long long> id = list_->selected_id();
    if (!id) return;
    if (save_pending_) {
        ui_.status(pending_status_);
        return;
    }
    std::optional<Contact> stored;
    if (!db_.contact_unless_locked(*id, stored)) {  // the window does not wait for the lock
        ui_.status("The log is in use by another program \u2014 try Edit Selected again in a moment");
        return;
    }
    // The read worked but found no such row, so the contact was deleted behind the list's back;
    // the list drops it and the count follows.
    if (!stored) {
        list_->contact_removed(*id);
        _update_count();
        ui_.status("The contact no longer exists");
        return;
    }
    // Only the step from a new contact into an edit keeps the draft. With contact A open and Edit
    // Selected pressed on B, the form holds A's values, and saving those here would lose the draft
    // that cancelling puts back.
    if (!editing()) {
        form_before_edit_ = vars_.values();
        notes_before_edit_ = ui_.interp.str({notes_, "get"});
    }
    editing_id_ = *id;
    // The notes are read and written through their widget, not through vars_, so they are emptied
    // and filled by hand; without the delete the stored notes would be put in front of the old
    // text.
    ui_.interp.call({notes_, "delete", 0, "end"});
    for (const ContactField& f : kContactFields) {
        if (f.form == ContactField::Form::Entry) vars_.by_key(f.column).set(*stored.*f.text);
        if (f.form == ContactField::Form::Notes) ui_.interp.call({notes_, "insert", 0, *stored.*f.text});
    }
    // A contact stored without a role, or with blanks only, shows the "not POTA" choice instead of
    // an empty field.
    if (text::trim_ascii(vars_.pota_role.get()).empty()) vars_.pota_role.set(pota_role_text(PotaRole::NotPota));
    // The raw values are kept beside the boxes because a box knows only "Y" or not; update_contact
    // needs them to tell an untouched box from a cleared one.
    stored_card_sent_ = stored->qsl_sent;
    stored_card_received_ = stored->qsl_rcvd;
    card_sent_.set_bool(stored->qsl_sent == "Y");
    card_received_.set_bool(stored->qsl_rcvd == "Y");
    _enter_edit_mode();
    ui_.status("Editing contact with " + stored->callsign + " from " + stored->qso_utc);
}

void LogTab::_enter_edit_mode() {
    auto& ip = ui_.interp;
    ++edit_serial_;  // a lookup started before this edit fills nothing
    ip.call({form_, "configure", "-text", "Edit QSO"});
    ip.call({save_button_, "configure", "-text", "Update Contact"});
    _place_edit_buttons();
    // The contact's own time is in the field: it does not follow the clock while editing.
    utc_live_before_edit_ = utc_live_;
    utc_live_ = false;
    if (!utc_mode_label_.empty()) ip.call({utc_mode_label_, "configure", "-text", "as typed"});
}

// Turns the form back to entering new contacts. The serial goes up here as well, so a lookup
// started during the edit does not fill the form that follows it.
void LogTab::_leave_edit_mode() {
    auto& ip = ui_.interp;
    editing_id_.reset();
    ++edit_serial_;
    _place_edit_buttons();
    ip.call({form_, "configure", "-text", "New QSO"});
    ip.call({save_button_, "configure", "-text", "Save Contact"});
}

// Builds the contact from the form as a new one would be, then stores it under the id being
// edited. A problem in the fields or a declined band question returns early with the edit still
// open, so the operator can correct the entry and press the button again.
void LogTab::update_contact() {
    if (!editing_id_) return;
    const long long id = *editing_id_;
    SaveDecision d = build_contact(vars_.values(), ui_.interp.str({notes_, "get"}));
    if (d.problem) {
        ui_.dialogs.warning(d.problem->title, d.problem->message);
        return;
    }
    Contact c = *d.contact;
    if (!_confirm_band(c)) return;
    fill_entity(c);
    // A box left as it was keeps what the contact held ("N", "R" from an import); a change
    // writes "Y" or clears it.
    auto card = [](bool checked, const std::string& stored) {
        // With "R" stored and the box left empty, "R" stays; with "Y" stored and the box cleared,
        // the value becomes empty; with "N" stored and the box ticked, it becomes "Y".
        return checked ? std::string("Y") : stored == "Y" ? std::string() : stored;
    };
    c.qsl_sent = card(card_sent_.get_bool(), stored_card_sent_);
    c.qsl_rcvd = card(card_received_.get_bool(), stored_card_received_);
    _store_update(id, c);
}

void LogTab::cancel_edit() {
    if (!editing()) return;
    if (save_pending_) {  // the update waiting on the worker decides how the edit ends
        ui_.status(pending_status_);
        return;
    }
    _restore_before_edit();
}

void LogTab::search_changed() {
    const std::string text = search_text_.get();
    // Arrow keys, Shift and the like also release a key without changing the text; comparing with
    // the model's text spares the list a new search for them.
    if (text == list_->model().search_text()) return;
    list_->set_search(text);
    _update_count();
}

// A search term that is not known takes the place of the count, so the operator sees why the list
// is not what was expected.
void LogTab::_update_count() {
    const std::string unknown = unknown_search_term(search_text_.get());
    ui_.interp.call({count_label_, "configure", "-text",
                     unknown.empty() ? list_->count_text() : unknown_search_term_text(unknown)});
}

void LogTab::clear_search() {
    search_text_.set("");
    // Setting the variable from code releases no key, so the search has to be started by hand.
    search_changed();
}

// Brings the log tab to the front before focusing, since Ctrl+F works from the other tabs too. The
// path is climbed from the entry to the search bar, to the tab and to its parent, which is
// selected on only if it really is a notebook.
void LogTab::focus_search() {
    auto& ip = ui_.interp;
    if (search_entry_.empty()) return;
    const std::string page = ip.str({"winfo", "parent", search_entry_});
    const std::string tab = ip.str({"winfo", "parent", page});
    const std::string notebook = ip.str({"winfo", "parent", tab});
    if (!notebook.empty() && ip.str({"winfo", "class", notebook}) == "TNotebook") ip.call({notebook, "select", tab});
    ip.call({"focus", search_entry_});
    // The old search is selected whole, so typing replaces it.
    ip.call({search_entry_, "selection", "range", 0, "end"});
}

void LogTab::export_shown() {
    FileDialogOptions o;
    o.default_extension = ".adi";
    o.types = {{"ADIF", "*.adi"}};
    o.initial_file = "amateur-radio-logbook-shown.adi";
    auto path = ui_.dialogs.save_file(o);
    if (!path || path->empty()) return;
    // Read after the dialog has closed, so the file gets what the list shows at that moment;
    // without a search that is the whole list.
    const std::vector<long long> ids = list_->model().shown_ids();
    const std::unordered_set<long long> wanted(ids.begin(), ids.end());
    std::vector<Row> rows;
    // The rows come out in the order of the store, not in that of the list. An id in the list with
    // no row in the store any more is passed over, and the status counts the rows really written.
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
