// The one "same contact" rule: two contacts are the same when they have the same callsign (letter
// case and surrounding blanks aside), the same band and mode (the same), and starts at most two
// minutes apart; a start that is no valid date/time matches only the very same text. The ADIF
// import's duplicate check, the check before a digital-mode contact is stored and the digital-mode
// logging's resend check all ask it. Pure, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/contact.h"

// How far apart, in seconds, the starts of the same contact may be (either way, inclusive).
inline constexpr int64_t kSameContactSeconds = 120;

// What the rule looks at; views into texts the caller keeps.
struct ContactIdentity {
    std::string_view callsign, band, mode, qso_utc;
};
inline ContactIdentity identity_of(const Contact& c) { return {c.callsign, c.band, c.mode, c.qso_utc}; }

// The part of the rule that must be equal, as one text: the callsign upper-cased, the band
// lower-cased and the mode upper-cased, each trimmed. Equal keys and near starts: the same contact.
std::string same_contact_key(std::string_view callsign, std::string_view band, std::string_view mode);

// Two starts of the same contact: valid times at most kSameContactSeconds apart, or texts that are
// no valid time and equal.
bool same_start(std::string_view a_utc, std::string_view b_utc);
// As same_start when the first start is already read (qso_utc_seconds, nullopt for no valid time).
bool same_start(std::optional<int64_t> a_seconds, std::string_view a_utc, std::string_view b_utc);

// The rule.
bool same_contact(const ContactIdentity& a, const ContactIdentity& b);
