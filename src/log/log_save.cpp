// Saving a contact from the form: the checks and the questions before it is stored (the band of
// the frequency, the same contact logged a moment ago), the write that waits on a worker when
// another program holds the log, and the form after the save: the rig's frequency and mode at
// once, the looked-up fields following the callsign. Part of LogTab; UI thread only.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "contacts/band.h"
#include "contacts/contact_form.h"
#include "contacts/qso_checks.h"
#include "contacts/same_contact.h"
#include "dxcc/world_names.h"
#include "dxcc/prefix_table.h"
#include "log/log_list_view.h"
#include "log/log_tab.h"
#include "log/standing_messages.h"
#include "platform/background.h"
#include "platform/text.h"
#include "store/form_write.h"
#include "store/log_probe.h"

namespace {
constexpr const char* kWorkedPromptText = "Enter a callsign to check previous contacts.";
constexpr const char* kSaveMessage = "save";  // the standing message of a failed save
// Fields the lookup fills besides the country (which follows the entity).
constexpr const char* kLookupKeys[] = {"grid", "state", "county", "fips"};
// How long the "Logged Before" look-up waits on another connection's commit before it asks the
// listed rows instead: a save holds the window for a few milliseconds besides.
constexpr auto kLoggedBeforeWait = std::chrono::milliseconds(8);
}  // namespace

void LogTab::save_qso() {
    tk::Interp& interp = ui_.interp;
    if (read_only()) {
        ui_.status("The log is read-only: " + read_only_path_ + " \u2014 contacts cannot be saved.");
        return;
    }
    if (save_pending_) {
        ui_.status(pending_status_);
        return;
    }
    if (editing_id_) {
        update_contact();
        return;
    }
    std::string notes_text = interp.str({notes_, "get"});
    _callsign_edited();
    _fill_country_for_save();
    std::map<std::string, std::string> fields = vars_.values();
    _utc_check_typed();
    fields["qso_utc"] = _qso_utc_for_save(fields["qso_utc"]);
    SaveDecision d = build_contact(fields, notes_text);
    if (d.problem) {
        ui_.dialogs.warning(d.problem->title, d.problem->message);
        return;
    }
    Contact c = *d.contact;
    if (!_confirm_band(c)) return;
    fill_entity(c);
    _apply_callbook_zones(c);
    if (!_confirm_not_logged_again(c)) return;
    _store_new_contact(c);
}

// A frequency outside every amateur band is saved only when the operator says so; one that reads
// as a band frequency in kHz or Hz is offered in MHz.
bool LogTab::_confirm_band(Contact& c) {
    if (c.frequency.empty() || c.band != "Other") return true;
    if (std::optional<std::string> mhz = frequency_in_mhz_for(c.frequency)) {
        if (!ui_.dialogs.yes_no("Frequency", "No amateur band holds " + c.frequency + " MHz. Save it as " + *mhz +
                                                 " MHz (" + frequency_to_band(*mhz) + ")?"))
            return false;
        c.frequency = *mhz;
        c.band = frequency_to_band(*mhz);
        vars_.frequency.set(*mhz);
        return true;
    }
    return ui_.dialogs.yes_no("Frequency", "No amateur band holds " + c.frequency + " MHz. Save it with band Other?");
}

bool LogTab::_confirm_not_logged_again(const Contact& c) {
    const ContactIdentity fresh = identity_of(c);
    const std::string_view fresh_call = text::trim_ascii(c.callsign);
    const auto same_call = [&](std::string_view call) {
        call = text::trim_ascii(call);
        return call.size() == fresh_call.size() &&
               std::equal(call.begin(), call.end(), fresh_call.begin(),
                          [](char x, char y) { return text::lower_ascii(x) == text::lower_ascii(y); });
    };
    struct Logged {
        std::string band, mode, qso_utc;
    };
    std::optional<Logged> logged;
    bool asked_store = false;
    {
        // The store's indexed look-up by callsign sees every contact, also while a large log is
        // still read (the list then holds only its first rows), and costs a fraction of a
        // millisecond where a pass over 200,000 listed rows took 5 ms. A write of the moment is
        // waited for up to a few milliseconds, so the save stays within a frame; a lock held
        // longer leaves the listed rows.
        try {
            asked_store = db_.each_logged_key_within(
                kLoggedBeforeWait, c.callsign,
                [&](std::string_view call, std::string_view band, std::string_view mode, std::string_view utc) {
                    const ContactIdentity row{call, band, mode, utc};
                    if (!logged && same_contact(fresh, row))
                        logged = Logged{std::string(band), std::string(mode), std::string(utc)};
                });
        } catch (const StoreError& e) {
            if (!store::is_lock_code(e.code())) throw;
        }
    }
    if (!asked_store) {
        const LogListModel& m = list_->model();
        // Columns of the listing: 1 qso_utc, 2 callsign, 4 band, 5 mode. The callsign is looked
        // at first, so only that station's contacts are held against the whole rule (whose times
        // cost a parse each).
        for (size_t i = 0; i < m.total() && !logged; ++i) {
            if (!same_call(m.cell_of_all(i, 2))) continue;
            const ContactIdentity row{m.cell_of_all(i, 2), m.cell_of_all(i, 4), m.cell_of_all(i, 5), m.cell_of_all(i, 1)};
            if (same_contact(fresh, row))
                logged = Logged{std::string(row.band), std::string(row.mode), std::string(row.qso_utc)};
        }
    }
    if (!logged) return true;
    const std::optional<int64_t> a = qso_utc_seconds(fresh.qso_utc), b = qso_utc_seconds(logged->qso_utc);
    return ui_.dialogs.yes_no("Logged Before",
                              same_contact_question(c.callsign, logged->band, logged->mode, a && b ? *a - *b : 0));
}

void LogTab::_store_new_contact(const Contact& c) {
    ui_.resolve(kSaveMessage);
    if (writes_on_worker_) {
        _save_on_worker(c, "Saving " + c.callsign + "\u2026");
        return;
    }
    std::optional<long long> id;
    try {
        id = db_.add_unless_locked(c);
    } catch (const StoreError& e) {
        _save_failed(c.callsign, e.what());
        return;
    }
    if (!id) {
        _save_on_worker(c, "Saving " + c.callsign + ": the log is in use by another program\u2026");
        return;
    }
    _saved(c, *id, true);
}

// Another program holds the log (or the start-up work writes it): the form keeps the contact and
// "Save Contact" waits while a worker stores it with a connection of its own, waiting for the lock.
void LogTab::_save_on_worker(const Contact& c, const std::string& status) {
    _write_waits(status);
    const std::string path = config_.db_path;
    auto finish = [this] { _write_ended(); };
    start_task(
        ui_.interp.poster(),
        [path, c, counted = std::make_shared<const FormWriteUnderWay>()] { return add_on_own_connection(path, c); },
        [this, c, finish](long long id) {
            finish();
            // The form still holding this contact is cleared for the next one; one the operator
            // moved on in meanwhile is left as it is.
            _saved(c, id, text::upper_ascii(text::trim_ascii(vars_.callsign.get())) == c.callsign && !editing());
        },
        [this, c, finish](const std::string& why) {
            finish();
            _save_failed(c.callsign, why);
        });
}

void LogTab::_saved(const Contact& c, long long id, bool reset_form) {
    ++save_serial_;  // a lookup started before this save no longer fills the form
    const bool shown = list_->contact_added(id);
    _update_count();
    ui_.status("Saved contact with " + c.callsign + (c.frequency.empty() ? " (no frequency: band Other)" : "") +
               (shown ? "" : " (hidden by the search)"));
    if (reset_form) {
        country_typed_ = false;
        _reset_after_save();
    }
    contacts_changed.emit();
}

void LogTab::_save_failed(const std::string& call, const std::string& why) {
    // The form keeps what was typed so nothing is lost; the line stays until the next save.
    ui_.keep(kSaveMessage, "Contact with " + call + " was NOT saved: " + why);
}

// The form after a save or an update: the clock followed again, the contact's own fields
// cleared, the rig's frequency and mode shown, the focus back in the callsign entry.
void LogTab::_reset_after_save() {
    _utc_follow_clock();
    const bool keep = config_.keep_frequency_after_save && config_.keep_frequency_after_save();
    for (const char* key : {"callsign", "frequency", "grid", "state", "county", "fips"})
        if (!(keep && std::string_view(key) == "frequency")) vars_.by_key(key).set("");
    ui_.interp.call({notes_, "delete", 0, "end"});
    vars_.their_pota_ref.set("");
    worked_before_.set(kWorkedPromptText);
    lookup_filled_.clear();
    lookup_filled_call_.clear();
    ui_.interp.call({"focus", callsign_entry_});
    frequency_typed_ = mode_typed_ = false;
    _follow_station_now();
}

void LogTab::_follow_station_now() {
    if (editing() || !config_.station_now) return;
    if (std::optional<FormFollow> now = config_.station_now()) follow_station(*now);
}

void LogTab::_track_typing(const std::string& entry, const std::string& key) {
    // Key validation runs for the operator's edits only, never for the program's own changes.
    const std::string cmd = "::lb::typed_" + key;
    ui_.interp.command(cmd, [this, key](tk::CommandArgs& a) {
        if (key == "frequency") frequency_typed_ = true;
        else if (key == "mode") mode_typed_ = true;
        else if (!callsign_check_queued_) {
            // The new text is in the variable once the key's edit is done.
            callsign_check_queued_ = true;
            ui_.interp.after(0, [this] { _callsign_edited(); });
        }
        a.interp.set_result(tk::Obj::integer(1));
    });
    ui_.interp.call({entry, "configure", "-validate", "key", "-validatecommand", cmd});
}

// The callsign changed: what the lookup filled for another call is emptied (a field the operator
// changed since stays), and a country this form filled follows the new call's entity.
void LogTab::_callsign_edited() {
    callsign_check_queued_ = false;
    const std::string call = text::upper_ascii(text::trim_ascii(vars_.callsign.get()));
    if (!lookup_filled_.empty() && call != lookup_filled_call_) {
        for (const auto& [key, value] : lookup_filled_)
            if (vars_.by_key(key).get() == value) vars_.by_key(key).set("");
        lookup_filled_.clear();
        lookup_filled_call_.clear();
    }
    if (!prefixes_ || country_typed_ || vars_.country.get() != country_filled_) return;
    std::optional<dxcc::Entity> entity = call.empty() ? std::nullopt : prefixes_->resolve(call);
    if (call.empty()) return;  // an emptied field keeps the last country until a call is typed
    country_filled_ = entity ? dxcc::world_country_name(entity->name) : std::string();
    vars_.country.set(country_filled_);
}

void LogTab::_restore_before_edit() {
    for (const auto& [key, value] : form_before_edit_) vars_.by_key(key).set(value);
    ui_.interp.call({notes_, "delete", 0, "end"});
    ui_.interp.call({notes_, "insert", 0, notes_before_edit_});
    _leave_edit_mode();
    if (utc_live_before_edit_) _utc_follow_clock();
    worked_before_.set(kWorkedPromptText);
    _follow_station_now();
}
