/*
 * Decides whether two contacts are one by comparing a normalised text key and, separately, their
 * starts. Nearness in time does not chain (12:00 matches 12:02, 12:02 matches 12:04, 12:00 not
 * 12:04), so the start cannot be part of the key.
 */
#include "contacts/same_contact.h"

#include "contacts/qso_checks.h"
#include "platform/text.h"

std::string same_contact_key(std::string_view callsign, std::string_view band, std::string_view mode) {
    callsign = text::trim_ascii(callsign), band = text::trim_ascii(band), mode = text::trim_ascii(mode);
    std::string k;
    k.reserve(callsign.size() + band.size() + mode.size() + 2);
    for (char c : callsign) k += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    // Without the separator, "K1A" with "20m" and "K1A2" with "0m" would give the same key.
    k += '\x1f';
    for (char c : band) k += text::lower_ascii(c);
    k += '\x1f';
    for (char c : mode) k += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return k;
}

bool same_start(std::optional<int64_t> a_seconds, std::string_view a_utc, std::string_view b_utc) {
    const std::optional<int64_t> b_seconds = qso_utc_seconds(b_utc);
    // Inclusive both ways: 12:00:00 matches 12:02:00 (120) but not 12:02:01 (121).
    if (a_seconds && b_seconds) return *a_seconds - *b_seconds <= kSameContactSeconds && *b_seconds - *a_seconds <= kSameContactSeconds;
    // A valid start never matches an invalid one; two invalid texts are compared untrimmed.
    return !a_seconds && !b_seconds && a_utc == b_utc;
}

bool same_start(std::string_view a_utc, std::string_view b_utc) {
    return same_start(qso_utc_seconds(a_utc), a_utc, b_utc);
}

bool same_contact(const ContactIdentity& a, const ContactIdentity& b) {
    return same_start(a.qso_utc, b.qso_utc) &&
           same_contact_key(a.callsign, a.band, a.mode) == same_contact_key(b.callsign, b.band, b.mode);
}
