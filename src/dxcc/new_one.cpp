// The "what is new" text. See new_one.h.
#include "dxcc/new_one.h"

#include "platform/text.h"

#include "dxcc/awards.h"

namespace dxcc {

namespace {

std::string upper_trimmed(std::string_view s) { return text::upper_ascii(text::trim_ascii(s)); }

bool in_us_states(int dxcc) { return dxcc == DXCC_USA || dxcc == DXCC_ALASKA || dxcc == DXCC_HAWAII; }

}  // namespace

std::string new_one_text(const Entity& entity, const EntityHistory& history, const FormArea& form) {
    std::string out = " • " + entity.name;
    // The text ends here for an entity without contacts, so band, state and county are judged only
    // from the first contact on.
    if (history.contacts <= 0) {
        out += " (" + entity.continent + ", CQ " + std::to_string(entity.cq_zone) + ") — new DXCC entity";
        return out;
    }
    out += ": worked " + std::to_string(history.contacts) + (history.contacts == 1 ? " time" : " times");
    if (!form.band.empty() && form.band != "Other" && !history.bands.count(form.band))
        out += ", new on " + form.band;
    if (in_us_states(entity.dxcc)) {
        // The set lookups compare whole strings, so the form's text is first brought to the
        // trimmed upper-case form that EntityTally::add counts under: " oh " then finds "OH".
        std::string state = upper_trimmed(form.state);
        std::string fips = upper_trimmed(form.fips);
        // A blank or unfinished state fails is_us_state, so it gives no note instead of being
        // announced as new.
        bool new_state = is_us_state(state) && !history.states.count(state);
        bool new_county = !fips.empty() && !history.counties.count(fips);
        if (new_state && new_county) out += " — new state, new county";
        else if (new_state) out += " — new state";
        else if (new_county) out += " — new county";
    }
    return out;
}

}  // namespace dxcc
