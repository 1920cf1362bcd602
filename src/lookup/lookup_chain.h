// The order in which a callsign is asked, on the lookup's worker: the US service and the census
// for US calls, then the chosen callbook for every call (its base call for portable forms).
// The prefix table's answer, the last one, is the form's own (it fills the country). Any thread;
// the sessions are shared and locked, the fetch is the program's HTTPS GET.
#pragma once

#include <optional>
#include <string>

#include "lookup/callbook_client.h"
#include "lookup/lookup_parse.h"

namespace lookup {

struct ChainRequest {
    std::string call;                 // as the form holds it (upper-cased, trimmed)
    bool us_call = true;              // the prefix table places the call in a US entity (or knows none)
    LookupEndpoints us;               // the US service and the census
    CallbookAccount account;          // kind UsOnly: no callbook
};

// What every step gave; a step not asked leaves its part empty.
struct ChainOutcome {
    std::optional<LookupOutcome> us;  // the US service's values (and the census's)
    std::string us_error;             // why the US service gave none, when it was asked
    bool asked_callbook = false;
    CallbookAnswer callbook;
    std::string callbook_error;       // a failure of the request itself (network, not the service's XML)
    bool operator_needs_box() const;  // the US service was the only one asked and it failed
};

// The US service's two requests (the census step optional), as the lookup always made them.
LookupOutcome ask_us_service(const std::string& call, const LookupEndpoints& where);

ChainOutcome run_lookup_chain(const ChainRequest& request, CallbookSessions& sessions, const CallbookFetch& fetch);

// The text form of a chain's answer for the lookup cache, and back; nullopt for other text.
std::string outcome_to_text(const ChainOutcome& o);
std::optional<ChainOutcome> outcome_from_text(const std::string& text);

}  // namespace lookup
