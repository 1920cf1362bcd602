// The callsign lookup of the contact form: normalising the callsign and starting the worker on
// the UI thread, the two requests in the worker, and filling the form or reporting the failure
// back on the UI thread.
#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include "log/log_tab.h"
#include "lookup/lookup_parse.h"
#include "contacts/qso_checks.h"
#include "platform/background.h"
#include "platform/http.h"
#include "platform/text.h"
#include "dxcc/prefix_table.h"
#include "dxcc/resolver.h"
#include "dxcc/us_entities.h"
#include "domain/settings_keys.h"
#include "log/log_callbook.h"
#include "lookup/lookup_chain.h"

// Fills the contact form from a callbook answer, either one kept from earlier or one fetched over
// HTTPS. _lookup checks the call, tries the kept answer and otherwise starts a task; both ways
// lead to _lookup_answered, which writes the fields. The lookup, save and edit serials and the
// callsign are noted at the start and compared when a reply arrives, so a late reply cannot fill
// another contact. The lookup_filled_ and country_ members remember what was filled, and
// _callsign_edited relies on them when the call changes. Callbook zones wait in callbook_->zones
// until save_qso applies them.
std::string LogTab::_normalized_callsign() {
    tk::Interp& interp = ui_.interp;
    // Tcl's own trim and upper-case know all of Unicode, not only ASCII.
    return interp.str({"string", "toupper", interp.call({"string", "trim", vars_.callsign.get()})});
}

void LogTab::lookup_callsign() { _lookup(false); }

void LogTab::refresh_lookup() { _lookup(true); }

// The arrow resets the CallbookSessions object itself; a dot would only let go of the shared
// pointer.
void LogTab::callbook_changed() { callbook_->sessions()->reset(); }

// A press refreshes only if the last lookup of this same call was answered from the kept answers.
// So a first press may show the kept answer, a second asks the services again, and a third may use
// the newly kept one.
void LogTab::_lookup_button() { _lookup(!last_kept_call_.empty() && last_kept_call_ == _normalized_callsign()); }

void LogTab::_lookup(bool refresh) {
    tk::Interp& interp = ui_.interp;
    std::string call = _normalized_callsign();
    if (call.empty()) {
        ui_.dialogs.warning("Callsign", "Enter a callsign first.");
        return;
    }
    // Written back before the check, so the form shows the trimmed, upper-case call even when it
    // is then rejected.
    vars_.callsign.set(call);
    if (!valid_callsign(call)) {
        const FormProblem p = callsign_problem();
        ui_.dialogs.warning(p.title, p.message);
        return;
    }
    // The prefix table decides whether the US service knows the call; without a table every
    // call is asked there, as before.
    std::optional<dxcc::Entity> entity;
    if (prefixes_ && prefixes_->table()) entity = dxcc::resolve(*prefixes_->table(), call);
    // With a table but no entity found, us_call is false, and the call then needs a callbook
    // account.
    const bool us_call = !(prefixes_ && prefixes_->table()) || (entity && dxcc::is_us_entity(entity->dxcc));
    lookup::CallbookAccount account = callbook_->account();
    // A callbook chosen without a user name counts as not set.
    const bool callbook_set = account.kind != lookup::Callbook::UsOnly && !account.user.empty();
    if (!us_call && !callbook_set) {
        ui_.status(call + ": " + (entity ? entity->name : std::string("no entity known")) +
                   " (no callbook set for calls outside the US)");
        check_worked_before(false);
        return;
    }
    // Raising lookup_serial_ makes replies still under way stale, even if this lookup is then
    // answered from the kept ones: a reply carrying 4 is dropped once the serial is 5.
    const unsigned long long serial = ++lookup_serial_, saves = save_serial_, edits = edit_serial_;
    bool from_log_file = false;
    // Must come before kept(), which could otherwise return the old answer and end the refresh
    // without a request.
    if (refresh) callbook_->forget(account, call);
    if (std::optional<lookup::ChainOutcome> kept = callbook_->kept(account, call, ui_.now(), &from_log_file)) {
        last_kept_call_ = call;
        _lookup_answered(call, us_call, *kept, true);
        return;
    }
    // Cleared so that the next press is not taken for a refresh of a kept answer.
    last_kept_call_.clear();
    ui_.status("Looking up " + call + "\u2026");
    lookup::ChainRequest request{call, us_call,
                                 lookup::LookupEndpoints{config_.callook_url, config_.census_url, ui_.http.ca_bundle,
                                                         lookup_timeout_seconds_, ui_.http.user_agent,
                                                         ui_.http.lookup_total, ui_.http.idle_limit},
                                 account};
    // The worker's copy of this shared pointer keeps the sessions alive until the task is done
    // with them.
    std::shared_ptr<lookup::CallbookSessions> sessions = callbook_->sessions();
    HttpOptions opts;
    opts.timeout_seconds = lookup_timeout_seconds_;
    opts.user_agent = ui_.http.user_agent;
    opts.ca_bundle = ui_.http.ca_bundle;
    opts.idle_limit = ui_.http.idle_limit;
    opts.total_limit = ui_.http.lookup_total;
    opts.max_body_bytes = 2u * 1024 * 1024;  // a callbook record is a few kB
    start_task(
        interp.poster(),
        [request, sessions, opts] {
            return lookup::run_lookup_chain(request, *sessions,
                                            [opts](const std::string& url) { return https_get(url, opts); });
        },
        [this, serial, saves, edits, call, us_call, account](lookup::ChainOutcome out) {
            // A reply for a form that has moved on (another callsign, a save, a newer lookup, an
            // edit begun or ended since) would fill the wrong contact.
            if (serial != lookup_serial_ || saves != save_serial_ || edits != edit_serial_ ||
                _normalized_callsign() != call) {
                // A stale reply without data is dropped silently, leaving the newer status line
                // alone.
                if (out.us || out.callbook.record)
                    ui_.status("Lookup result for " + call + " discarded: the form has moved on.");
                return;
            }
            // Only an answer with data is kept, so a failed lookup is asked again next time. It is
            // filed under the account captured at the start, even if the settings changed
            // meanwhile.
            if (out.us || out.callbook.record) callbook_->keep(account, call, out, ui_.now());
            _lookup_answered(call, us_call, out, false);
        },
        [this, serial, saves, edits, call](std::string err) {
            _lookup_finished(serial, saves, edits, call, nullptr, &err);
        });
}

void LogTab::_lookup_answered(const std::string& call, bool us_call, const lookup::ChainOutcome& out, bool kept) {
    // Only a US error with no callbook asked goes to _lookup_failed and its dialog; other empty
    // answers are reported on the status line below.
    if (out.operator_needs_box() || (!out.us && us_call && !out.callbook.record)) {
        if (!out.us_error.empty() && !out.asked_callbook) {
            _lookup_failed(out.us_error);
            return;
        }
    }
    std::vector<std::string> notes;
    std::string source;
    // Called even without a US answer: the empty values fill nothing, but the record of the
    // previous lookup is cleared. It must run before fill_empty, whose entries it would otherwise
    // wipe.
    _fill_looked_up(out.us ? out.us->values : lookup::LookupResult{"", "", "", "", ""});
    if (out.us) source = out.us->source;
    if (const auto& rec = out.callbook.record) {
        // The callbook only fills blanks: a grid already set by the US service or the operator
        // stays. Recording the value lets _callsign_edited empty the field later if it is still
        // unchanged.
        auto fill_empty = [this](const char* key, const std::string& value) {
            const tk::Var& v = vars_.by_key(key);
            if (value.empty() || !text::trim_ascii(v.get()).empty()) return;
            v.set(value);
            lookup_filled_[key] = value;
        };
        fill_empty("grid", rec->grid);
        if (us_call) {
            fill_empty("state", rec->state);
            fill_empty("county", rec->county);
        }
        if (!country_typed_ && text::trim_ascii(vars_.country.get()).empty() && !rec->country.empty()) {
            vars_.country.set(rec->country);
            // _callsign_edited replaces the country only while it equals country_filled_, so both
            // must be set together.
            country_filled_ = rec->country;
        }
        // notes_ is the widget's path, so the first test asks whether there is a widget and the
        // second whether it is blank.
        if (!rec->name.empty() && !notes_.empty() &&
            text::trim_ascii(ui_.interp.str({notes_, "get"})).empty())
            ui_.interp.call({notes_, "insert", 0, "Name: " + rec->name});
        // Stored with the call, so that _apply_callbook_zones can refuse them for another contact.
        callbook_->zones = CallbookZones{call, rec->cq_zone, rec->itu_zone};
        const std::string book = lookup::callbook_name(callbook_->account().kind);
        source = source.empty() ? book : source + " + " + book;
        if (!rec->qsl_via.empty()) notes.push_back("QSL via " + rec->qsl_via);
        if (rec->lotw) notes.push_back("LoTW user");
    } else {
        callbook_->zones.reset();
    }
    if (!out.callbook.message.empty()) notes.push_back(out.callbook.message);
    if (!out.callbook_error.empty()) notes.push_back(out.callbook_error);
    std::string status;
    if (!source.empty()) {
        status = "Lookup complete via " + source + ".";
        if (out.us) status += " Verify county and FIPS before saving.";
    } else {
        status = call + ":";
        if (!out.us_error.empty() && us_call) status += " " + out.us_error;
    }
    for (const std::string& n : notes) status += " \u2022 " + n;
    if (kept) status += " (kept from an earlier lookup; Look Up Callsign again to refresh)";
    ui_.status(status);
    // One non-empty figure is enough to write both settings, the other then as an empty string.
    if (!out.callbook.count.empty() || !out.callbook.sub_exp.empty()) {
        try {
            settings_.set_setting(settings_keys::callbook_count, out.callbook.count);
            settings_.set_setting(settings_keys::callbook_sub_exp, out.callbook.sub_exp);
        } catch (const std::exception&) {
            // Only shown in the station settings; a busy log keeps the earlier figures.
        }
    }
    check_worked_before(false);
}

// When outcome is null, error must point to a message, as it is then dereferenced. A stale failure
// is dropped without a word.
void LogTab::_lookup_finished(unsigned long long serial, unsigned long long saves, unsigned long long edits,
                              const std::string& call, const lookup::LookupOutcome* outcome,
                              const std::string* error) {
    // A reply for a form that has moved on (another callsign, a save, a newer lookup, an edit
    // begun or ended since the lookup started) would fill the wrong contact.
    if (serial != lookup_serial_ || saves != save_serial_ || edits != edit_serial_ || _normalized_callsign() != call) {
        if (outcome) ui_.status("Lookup result for " + call + " discarded: the form has moved on.");
        return;
    }
    if (outcome) _apply_lookup(outcome->values, outcome->source);
    else _lookup_failed(*error);
}

lookup::LookupOutcome LogTab::_lookup_worker(const std::string& call, const lookup::LookupEndpoints& where) {
    return lookup::ask_us_service(call, where);
}

void LogTab::_fill_looked_up(const lookup::LookupResult& values) {
    // What it fills is emptied again when the callsign changes; the country follows the entity.
    lookup_filled_.clear();
    // Taken from the form, so callers must first make sure that it still holds the call that was
    // asked.
    lookup_filled_call_ = _normalized_callsign();
    for (const auto& [key, value] : values.ordered()) {
        // An empty value leaves the field as it is; a non-empty one overwrites even typed text,
        // unlike fill_empty.
        if (value.empty()) continue;
        vars_.by_key(key).set(value);
        if (std::string_view(key) == "country") {
            country_filled_ = value;
            // The looked-up country replaces a typed one and counts as filled by the form, so it
            // follows the next callsign again.
            country_typed_ = false;
        } else if (std::string_view(key) != "callsign") {
            // The callsign is left out of the record, or _callsign_edited would empty the very
            // field being typed in.
            lookup_filled_[key] = value;
        }
    }
}

void LogTab::_apply_lookup(const lookup::LookupResult& values, const std::string& source) {
    _fill_looked_up(values);
    ui_.status("Lookup complete via " + source + ". Verify county and FIPS before saving.");
    check_worked_before(false);
}

void LogTab::_lookup_failed(const std::string& err) {
    if (lookup_failure_shown_) {
        // The operator was told once this run; later failures only say so on the status line.
        ui_.status("Automatic lookup unavailable; enter location manually. (" + err + ")");
        return;
    }
    // Set before the dialog opens, so a second failure arriving meanwhile goes to the status line
    // instead of opening another box.
    lookup_failure_shown_ = true;
    ui_.status("Automatic lookup unavailable; enter location manually.");
    ui_.dialogs.info("Lookup", "Automatic lookup did not complete.\n\n" + err +
                                 "\n\nYou can enter or correct the grid, state, county, and FIPS manually.");
}

// save_qso calls this after fill_entity, so the callbook's zones have the last word. A zone of 0
// or less means none given: with CQ zone 5 and ITU zone 0, only c.cq_zone changes.
void LogTab::_apply_callbook_zones(Contact& c) const {
    if (!callbook_->zones || callbook_->zones->call != c.callsign) return;
    if (callbook_->zones->cq_zone > 0) c.cq_zone = callbook_->zones->cq_zone;
    if (callbook_->zones->itu_zone > 0) c.itu_zone = callbook_->zones->itu_zone;
}
