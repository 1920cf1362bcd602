#include "contacts/same_contact.h"

#include <string>

#include "contacts/qso_checks.h"

namespace {
bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

std::optional<int64_t> same_contact_seconds(const ContactKey& a, const ContactKey& b) {
    if (!same_text_ignoring_case(a.callsign, b.callsign) || !same_text_ignoring_case(a.band, b.band) ||
        !same_text_ignoring_case(a.mode, b.mode))
        return std::nullopt;
    const std::optional<int64_t> ta = qso_utc_seconds(a.qso_utc), tb = qso_utc_seconds(b.qso_utc);
    if (!ta || !tb) return std::nullopt;
    const int64_t d = *ta - *tb;
    if (d > kSameContactSeconds || d < -kSameContactSeconds) return std::nullopt;
    return d;
}

bool is_same_contact(const ContactKey& a, const ContactKey& b) { return same_contact_seconds(a, b).has_value(); }

std::string same_contact_question(std::string_view call, std::string_view band, std::string_view mode,
                                  int64_t seconds) {
    const int64_t minutes = (seconds < 0 ? -seconds : seconds) / 60;
    return std::string(call) + " was logged on " + std::string(band) + " " + std::string(mode) + " " +
           std::to_string(minutes) + " min ago. Save it again?";
}
