/*
 * Turns the raw texts of the contact form into a Contact, or into the first problem found, and
 * words the lines about earlier contacts and the contact count. build_contact checks callsign,
 * time, frequency, grid, FIPS code and park references in that order and returns at the first
 * problem. The Contact is filled only after all checks have passed, so a decision carries either a
 * problem or a contact.
 */
#include "contacts/contact_form.h"

#include "contacts/band.h"
#include "contacts/qso_checks.h"
#include "contacts/pota_refs.h"
#include "domain/pota.h"
#include "platform/text.h"

namespace {
std::string trim(const std::string& s) { return std::string(text::trim_ascii(s)); }
using text::upper_ascii;
}  // namespace

// Keeps the digits and pads them with zeros in front to five: "1001" becomes "01001". Longer input
// is not shortened, and a blank field stays "". build_contact calls it only after valid_fips_field
// has accepted the field.
std::string normalize_fips(const std::string& field) {
    if (trim(field).empty()) return "";
    std::string digits;
    for (char c : field)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    return digits;
}

// A key missing from the map reads like a blank field, so a required one ends in the same message.
static std::string get(const std::map<std::string, std::string>& f, const char* key) {
    auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

SaveDecision build_contact(const std::map<std::string, std::string>& f, const std::string& notes) {
    SaveDecision d;
    // Upper-cased before the checks, so the text that is checked is also the text that is stored.
    std::string call = upper_ascii(trim(get(f, "callsign")));
    if (call.empty()) {
        d.problem = FormProblem{"Required", "Callsign is required."};
        return d;
    }
    // The values the exports need to be readable: a real UTC instant, a plain callsign, a number.
    const std::string utc = trim(get(f, "qso_utc"));
    if (!valid_qso_utc(utc)) {
        d.problem = qso_utc_problem();
        return d;
    }
    if (!valid_callsign(call)) {
        d.problem = callsign_problem();
        return d;
    }
    // The normalized text is what gets stored and what the band is derived from, not the text as
    // typed.
    std::optional<std::string> normalized_freq = normalize_frequency(get(f, "frequency"));
    if (!normalized_freq) {
        d.problem = frequency_problem();
        return d;
    }
    std::string freq = *normalized_freq;
    const std::string grid = upper_ascii(trim(get(f, "grid")));
    // The grid is optional: only one that was typed has to be valid.
    if (!grid.empty() && !valid_grid_square(grid)) {
        d.problem = grid_problem();
        return d;
    }
    if (!valid_fips_field(get(f, "fips"))) {
        d.problem = fips_problem();
        return d;
    }
    std::string mode = upper_ascii(trim(get(f, "mode")));  // no mode typed: stored empty
    std::string role = get(f, "pota_role");
    std::string my = upper_ascii(trim(get(f, "my_pota_ref")));
    std::string their = upper_ascii(trim(get(f, "their_pota_ref")));
    // While the contact is a park contact, each field is a list of references ("US-1234,US-5678");
    // a field of separators only is as empty as a blank one.
    const std::optional<PotaRole> kind = pota_role_of(role);  // none for a text not of the list
    // An empty optional differs from NotPota, so a role text not on the list counts as a park
    // contact too: its references are normalized and checked, but none of the role rules below
    // demands one.
    const bool park_contact = kind != PotaRole::NotPota;
    if (park_contact) {
        // Has to happen before the emptiness tests below, or a field holding just "," would pass
        // as a reference.
        my = parks::normalize_refs(my);
        their = parks::normalize_refs(their);
    }
    if (kind == PotaRole::Activator && my.empty()) {
        d.problem = FormProblem{"POTA", "Enter your POTA number for an activation."};
        return d;
    }
    if (kind == PotaRole::Hunter && their.empty()) {
        d.problem = FormProblem{"POTA", "Enter the activator's POTA number."};
        return d;
    }
    if (kind == PotaRole::ParkToPark && (my.empty() || their.empty())) {
        d.problem = FormProblem{"POTA", "Park-to-Park contacts require both POTA numbers."};
        return d;
    }
    if (park_contact) {
        // Both lists are checked whatever the role, so a hunter's own reference must be right too
        // if given. The operator's own list comes first and its problem is the one shown.
        for (const std::string* refs : {&my, &their}) {
            if (auto problem = parks::check_refs(*refs)) {
                d.problem = FormProblem{problem->title, problem->message};
                return d;
            }
        }
    }
    Contact c;
    c.qso_utc = utc;
    c.callsign = call;
    c.frequency = freq;
    // The band is derived from the frequency and not read from the form: "14.074" gives "20m", and
    // a frequency outside the band table gives "Other".
    c.band = frequency_to_band(freq);
    c.mode = mode;
    c.rst_sent = trim(get(f, "rst_sent"));
    c.rst_received = trim(get(f, "rst_received"));
    c.grid = grid;
    c.state = upper_ascii(trim(get(f, "state")));
    c.county = trim(get(f, "county"));
    c.fips = normalize_fips(get(f, "fips"));
    c.notes = trim(notes);
    c.lookup_source = "automatic/manual";
    c.pota_role = role;
    // For a contact that is no park contact these are the typed texts, trimmed and upper-cased but
    // neither normalized nor checked.
    c.my_pota_ref = my;
    c.their_pota_ref = their;
    c.country = trim(get(f, "country"));
    d.contact = std::move(c);
    return d;
}

// Returns the text together with its colour. With a total of 0 the other fields of the history are
// not read. Otherwise the count is worded "1 QSO" or "3 QSOs", and an empty band or mode list
// shows as a dash.
WorkedBefore worked_before_text(const std::string& call, const CallsignHistory& history) {
    const long long total = history.total;
    if (total == 0) return {"NEW STATION: No previous contacts with " + call + ".", "#9a5a00"};
    auto list_or_dash = [&](const std::string& v) { return v.empty() ? std::string("\u2014") : v; };
    std::string text = "WORKED BEFORE: " + std::to_string(total) + " QSO" + (total == 1 ? "" : "s") +
                       " \u2022 Last: " + history.last_qso + " \u2022 Bands: " + list_or_dash(history.bands) +
                       " \u2022 Modes: " + list_or_dash(history.modes);
    return {text, "#16713a"};
}

// Only 1 takes the singular: "0 contacts", "1 contact", "2 contacts".
std::string contact_count_text(size_t n) { return std::to_string(n) + " contact" + (n == 1 ? "" : "s"); }

