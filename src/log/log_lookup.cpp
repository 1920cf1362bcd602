// The callsign lookup of the contact form: normalising the callsign and starting the worker on
// the UI thread, the two requests in the worker, and filling the form or reporting the failure
// back on the UI thread.
#include <exception>
#include <string>

#include "log/log_tab.h"
#include "lookup/lookup_parse.h"
#include "contacts/qso_checks.h"
#include "platform/background.h"
#include "platform/http.h"

std::string LogTab::_normalized_callsign() {
    tk::Interp& interp = ui_.interp;
    // Tcl's own trim and upper-case know all of Unicode, not only ASCII.
    return interp.str({"string", "toupper", interp.call({"string", "trim", vars_.callsign.get()})});
}

void LogTab::lookup_callsign() {
    tk::Interp& interp = ui_.interp;
    std::string call = _normalized_callsign();
    if (call.empty()) {
        ui_.dialogs.warning("Callsign", "Enter a callsign first.");
        return;
    }
    vars_.callsign.set(call);
    if (!valid_callsign(call)) {
        const FormProblem p = callsign_problem();
        ui_.dialogs.warning(p.title, p.message);
        return;
    }
    ui_.status("Looking up " + call + "\u2026");
    lookup::LookupEndpoints where{config_.callook_url, config_.census_url, ui_.http.ca_bundle,
                                  lookup_timeout_seconds_, ui_.http.user_agent};
    const unsigned long long serial = ++lookup_serial_, saves = save_serial_;
    start_task(
        interp.poster(), [call, where] { return _lookup_worker(call, where); },
        [this, serial, saves, call](lookup::LookupOutcome out) { _lookup_finished(serial, saves, call, &out, nullptr); },
        [this, serial, saves, call](std::string err) { _lookup_finished(serial, saves, call, nullptr, &err); });
}

void LogTab::_lookup_finished(unsigned long long serial, unsigned long long saves, const std::string& call,
                              const lookup::LookupOutcome* outcome, const std::string* error) {
    // A reply for a form that has moved on (another callsign, a save, a newer lookup) would fill
    // the wrong contact.
    if (serial != lookup_serial_ || saves != save_serial_ || _normalized_callsign() != call) {
        if (outcome) ui_.status("Lookup result for " + call + " discarded: the form has moved on.");
        return;
    }
    if (outcome) _apply_lookup(outcome->values, outcome->source);
    else _lookup_failed(*error);
}

lookup::LookupOutcome LogTab::_lookup_worker(const std::string& call, const lookup::LookupEndpoints& where) {
    HttpOptions opts;
    opts.timeout_seconds = where.timeout_seconds;
    opts.user_agent = where.user_agent;
    opts.ca_bundle = where.ca_bundle;
    lookup::CallookReply reply = lookup::parse_callook(https_get(lookup::callook_address(where.callook_url, call), opts));
    lookup::LookupOutcome out{std::move(reply.result), lookup::SOURCE_CALLOOK};
    if (reply.coordinates) {
        try {
            const auto& [lat, lon] = *reply.coordinates;
            lookup::apply_census(https_get(lookup::census_address(where.census_url, lat, lon), opts), out.values);
            out.source = lookup::SOURCE_CALLOOK_CENSUS;
        } catch (const std::exception&) {
            // The census step is optional: the lookup goes on with what it has.
        }
    }
    return out;
}

void LogTab::_apply_lookup(const lookup::LookupResult& values, const std::string& source) {
    for (const auto& [key, value] : values.ordered())
        if (!value.empty()) vars_.by_key(key).set(value);
    ui_.status("Lookup complete via " + source + ". Verify county and FIPS before saving.");
    check_worked_before(false);
}

void LogTab::_lookup_failed(const std::string& err) {
    if (lookup_failure_shown_) {
        // The operator was told once this run; later failures only say so on the status line.
        ui_.status("Automatic lookup unavailable; enter location manually. (" + err + ")");
        return;
    }
    lookup_failure_shown_ = true;
    ui_.status("Automatic lookup unavailable; enter location manually.");
    ui_.dialogs.info("Lookup", "Automatic lookup did not complete.\n\n" + err +
                                 "\n\nYou can enter or correct the grid, state, county, and FIPS manually.");
}
