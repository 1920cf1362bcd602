// The callsign lookup of the contact form: normalising the callsign and starting the worker on
// the UI thread, the two requests in the worker, and filling the form or reporting the failure
// back on the UI thread.
#include <exception>
#include <string>

#include "contacts/log_tab.h"
#include "contacts/lookup_parse.h"
#include "platform/background.h"
#include "platform/http.h"

void LogTab::lookup_callsign() {
    tk::Interp& interp = ui_.interp;
    // Tcl's own trim and upper-case know all of Unicode, not only ASCII.
    std::string call = interp.str({"string", "toupper", interp.call({"string", "trim", vars_.callsign.get()})});
    if (call.empty()) {
        ui_.dialogs.warning("Callsign", "Enter a callsign first.");
        return;
    }
    vars_.callsign.set(call);
    ui_.status("Looking up " + call + "\u2026");
    lookup::LookupEndpoints where{config_.callook_url, config_.census_url, ui_.http.ca_bundle,
                                  lookup_timeout_seconds_, ui_.http.user_agent};
    start_task(
        interp.poster(), [call, where] { return _lookup_worker(call, where); },
        [this](lookup::LookupOutcome out) { _apply_lookup(out.values, out.source); },
        [this](std::string err) { _lookup_failed(err); });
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
    ui_.status("Automatic lookup unavailable; enter location manually.");
    ui_.dialogs.info("Lookup", "Automatic lookup did not complete.\n\n" + err +
                                 "\n\nYou can enter or correct the grid, state, county, and FIPS manually.");
}
