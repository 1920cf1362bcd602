// The "what is new" addition to the worked-before line: the entity of the call and whether it, the
// band, the US state or the county would be new for the operator. Pure text from plain history
// records, no Tk, no SQL; any thread.
#pragma once

#include <set>
#include <string>

#include "dxcc/resolver.h"

namespace dxcc {

// The operator's log as far as one entity is concerned.
struct EntityHistory {
    long long contacts = 0;       // contacts with the entity (by DXCC number)
    std::set<std::string> bands;  // bands worked with the entity ("20m")
    // US states (upper-case abbreviations) and counties (FIPS codes) worked in the whole log;
    // read only when the call is in the USA, Alaska or Hawaii.
    std::set<std::string> states;
    std::set<std::string> counties;
};

// What the form holds for the contact being entered.
struct FormArea {
    std::string band;   // "15m"; empty or "Other": no band note
    std::string state;  // "OH"; only the 50 state abbreviations give a state note
    std::string fips;   // county FIPS code; empty: no county note
};

// The suffix after the worked-before text, starting with " • ":
//   " • Japan (AS, CQ 25) — new DXCC entity"      never worked
//   " • Japan: worked 14 times, new on 15m"       worked, not on this band
//   " • Japan: worked 1 time"                     otherwise
// and for a call of the USA, Alaska or Hawaii " — new state", " — new county" or
// " — new state, new county" at the end when the entity was worked before.
std::string new_one_text(const Entity& entity, const EntityHistory& history, const FormArea& form);

}  // namespace dxcc
