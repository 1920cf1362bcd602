// The "same contact" rule: two contacts with one callsign (letter case aside), band and mode
// whose times are at most two minutes apart are one contact logged twice. Pure, any thread.
// Every path that asks "is this already logged?" uses this one rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct ContactKey {
    std::string_view callsign, band, mode, qso_utc;  // qso_utc as stored ("YYYY-MM-DD HH:MM[:SS]")
};

inline constexpr int64_t kSameContactSeconds = 120;

// Seconds from b to a when a and b are the same contact; nothing otherwise (also when either
// time is not a valid date/time).
std::optional<int64_t> same_contact_seconds(const ContactKey& a, const ContactKey& b);
bool is_same_contact(const ContactKey& a, const ContactKey& b);

// "{call} was logged on {band} {mode} {n} min ago. Save it again?"; n the whole minutes from the
// logged contact to the new one (0 for less than one, negative values count as their size).
std::string same_contact_question(std::string_view call, std::string_view band, std::string_view mode,
                                  int64_t seconds);
