/*
 * Looks one call up at the US service and at the chosen callbook, and converts the combined
 * outcome to text and back. run_lookup_chain asks them in turn; a failure of one is stored as text
 * in the outcome and does not stop the other. Within the US part, the callsign reply supplies the
 * coordinates for the census request, and both share one time limit. outcome_to_text and
 * outcome_from_text must agree on names and escaping, with the "v=1" line marking the form.
 */
#include "lookup/lookup_chain.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "platform/http.h"

namespace lookup {

// True only when the US service failed and no callbook was asked; once a callbook was asked it is
// false, even if that failed too.
bool ChainOutcome::operator_needs_box() const { return !us && !us_error.empty() && !asked_callbook; }

LookupOutcome ask_us_service(const std::string& call, const LookupEndpoints& where) {
    HttpOptions opts;
    opts.timeout_seconds = where.timeout_seconds;
    opts.user_agent = where.user_agent;
    opts.ca_bundle = where.ca_bundle;
    opts.idle_limit = where.idle_limit;
    // One limit for the lookup as a whole: the census step gets what the callsign reply left.
    const auto deadline = std::chrono::steady_clock::now() + where.total_limit;
    opts.total_limit = where.total_limit;
    CallookReply reply = parse_callook(https_get(callook_address(where.callook_url, call), opts));
    LookupOutcome out{std::move(reply.result), SOURCE_CALLOOK};
    if (reply.coordinates) {
        try {
            // With a total limit of 10 s and a callsign reply after 7 s, the census gets 3 s. The
            // floor of 1 ms keeps the limit above zero when the time is already used up.
            opts.total_limit = std::max(std::chrono::milliseconds(1),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now()));
            const auto& [lat, lon] = *reply.coordinates;
            apply_census(https_get(census_address(where.census_url, lat, lon), opts), out.values);
            // Set last, so a failed census request leaves the source at SOURCE_CALLOOK.
            out.source = SOURCE_CALLOOK_CENSUS;
        } catch (const std::exception&) {
            // The census step is optional: the lookup goes on with what it has.
        }
    }
    return out;
}

ChainOutcome run_lookup_chain(const ChainRequest& r, CallbookSessions& sessions, const CallbookFetch& fetch) {
    ChainOutcome out;
    if (r.us_call) {
        try {
            out.us = ask_us_service(r.call, r.us);
        } catch (const std::exception& e) {
            out.us_error = e.what();
        }
    }
    if (r.account.kind != Callbook::UsOnly && !r.account.user.empty()) {
        out.asked_callbook = true;
        try {
            // The callbook gets the base call, while the US service was asked for r.call as it
            // came.
            out.callbook = sessions.look_up(r.account, callbook_call(r.call), fetch);
        } catch (const std::exception& e) {
            out.callbook_error = std::string(callbook_name(r.account.kind)) + ": " + e.what();
        }
    }
    return out;
}

namespace {

// The record text under "book" is escaped a second time here: its newlines become "\n", so it fits
// on one line. outcome_from_text undoes this level and record_from_text the inner one.
void line(std::string& out, const char* name, const std::string& v) {
    out += name;
    out += '=';
    for (char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    out += '\n';
}

}  // namespace

// us_error, callbook_error and the answer's count and sub_exp are not written, so they are empty
// in an outcome read back.
std::string outcome_to_text(const ChainOutcome& o) {
    std::string out = "v=1\n";
    if (o.us) {
        line(out, "us.source", o.us->source);
        line(out, "us.grid", o.us->values.grid);
        line(out, "us.state", o.us->values.state);
        line(out, "us.county", o.us->values.county);
        line(out, "us.fips", o.us->values.fips);
        line(out, "us.country", o.us->values.country);
    }
    if (o.callbook.record) {
        std::string rec = record_to_text(*o.callbook.record);
        line(out, "book", rec);
    }
    line(out, "book.message", o.callbook.message);
    line(out, "book.problem", std::to_string(static_cast<int>(o.callbook.problem)));
    line(out, "asked", o.asked_callbook ? "1" : "0");
    return out;
}

std::optional<ChainOutcome> outcome_from_text(const std::string& t) {
    if (t.rfind("v=1\n", 0) != 0) return std::nullopt;
    ChainOutcome o;
    size_t start = 4;
    while (start < t.size()) {
        size_t end = t.find('\n', start);
        if (end == std::string::npos) end = t.size();
        const std::string l = t.substr(start, end - start);
        start = end + 1;
        const size_t eq = l.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const std::string name = l.substr(0, eq);
        std::string v;
        for (size_t i = eq + 1; i < l.size(); ++i) {
            if (l[i] == '\\' && i + 1 < l.size()) {
                ++i;
                v += l[i] == 'n' ? '\n' : l[i];
            } else {
                v += l[i];
            }
        }
        // The first "us." line creates the US part, even if its value is empty, so the presence of
        // that part survives the round trip.
        if (name.rfind("us.", 0) == 0 && !o.us) o.us = LookupOutcome{};
        if (name == "us.source") o.us->source = v;
        else if (name == "us.grid") o.us->values.grid = v;
        else if (name == "us.state") o.us->values.state = v;
        else if (name == "us.county") o.us->values.county = v;
        else if (name == "us.fips") o.us->values.fips = v;
        else if (name == "us.country") o.us->values.country = v;
        else if (name == "book") {
            o.callbook.record = record_from_text(v);
            if (!o.callbook.record) return std::nullopt;
        } else if (name == "book.message") o.callbook.message = v;
        else if (name == "book.problem") {
            // One digit is enough, since the enum runs from 0 to 4. Empty text reads as 0, None;
            // "7" or a letter lies outside and rejects the whole text.
            const int p = v.empty() ? 0 : v[0] - '0';
            if (p < 0 || p > static_cast<int>(CallbookProblem::Other)) return std::nullopt;
            o.callbook.problem = static_cast<CallbookProblem>(p);
        } else if (name == "asked") o.asked_callbook = v == "1";
    }
    return o;
}

}  // namespace lookup
