/*
 * Counts distinct contacts per own park and UTC day and words the result for display. A contact
 * passes the role check, then the day check, then becomes a folded key stored under each of its
 * parks; a park's count is the number of different keys, not of rows. Adding and removing derive
 * the day and key the same way, so a removal must be given the values that were added.
 */
#include "parks/activation.h"

#include "platform/text.h"

#include <algorithm>
#include <charconv>

#include "contacts/pota_refs.h"
#include "domain/pota.h"

namespace parks {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

int number(std::string_view s) {
    // Stays 0 when no digits can be read; the callers pass only slices that contact_day has
    // checked to be digits.
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

void append_folded(std::string& out, std::string_view s) {
    out += text::upper_ascii(text::trim_ascii(s));
}

void two_digits(std::string& out, unsigned v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

}  // namespace

bool activates(std::string_view pota_role) {
    const std::optional<PotaRole> role = pota_role_of(pota_role);
    // A text that gives no role counts as not activating. The leading :: names the global function
    // taking a PotaRole, not this one.
    return role && ::activates(*role);
}

std::optional<std::string> contact_day(std::string_view qso_utc) {
    // The length test comes first, so the fixed positions read here and below exist.
    if (qso_utc.size() < 10 || qso_utc[4] != '-' || qso_utc[7] != '-') return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digit(qso_utc[i])) return std::nullopt;
    // A date run straight into more digits ("2026-03-141") is not a day.
    if (qso_utc.size() > 10 && digit(qso_utc[10])) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{number(qso_utc.substr(0, 4))},
                                    std::chrono::month{static_cast<unsigned>(number(qso_utc.substr(5, 2)))},
                                    std::chrono::day{static_cast<unsigned>(number(qso_utc.substr(8, 2)))}};
    // Digits alone are not enough: "2026-02-30" gets this far and is refused here.
    if (!ymd.ok()) return std::nullopt;
    return std::string(qso_utc.substr(0, 10));
}

std::string utc_day(std::chrono::system_clock::time_point t) {
    std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(t)};
    int y = static_cast<int>(ymd.year());
    std::string out;
    char buf[8];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, y < 0 ? -y : y);
    (void)ec;
    if (y < 0) out += '-';
    // Pads the year to four digits after any sign, so 987 becomes "0987". The min keeps the
    // unsigned subtraction from wrapping for a year of five digits.
    out.append(4 - std::min<size_t>(4, static_cast<size_t>(end - buf)), '0');
    out.append(buf, end);
    out += '-';
    two_digits(out, static_cast<unsigned>(ymd.month()));
    out += '-';
    two_digits(out, static_cast<unsigned>(ymd.day()));
    return out;
}

std::string contact_key(const PotaContact& c) {
    std::string key;
    key.reserve(c.callsign.size() + c.band.size() + c.mode.size() + 2);
    append_folded(key, c.callsign);
    // Without a separator, neighbouring fields could run together and different contacts share a
    // key.
    key += '\x1f';
    append_folded(key, c.band);
    key += '\x1f';
    append_folded(key, c.mode);
    return key;
}

void ActivationTally::add(const PotaContact& c) {
    if (!activates(c.pota_role)) return;
    auto day = contact_day(c.qso_utc);
    if (!day) return;
    std::string key = contact_key(c);
    // The key holds two separators even when all fields are blank, so front() is valid; a
    // separator in first place means the trimmed callsign is empty.
    if (key.front() == '\x1f') return;  // blank callsign
    // A new key starts at 0 and is raised to 1. A second row with the same key makes it 2, while
    // the park's count stays 1.
    for (auto& park : split_refs(c.my_pota_ref)) ++keys_.try_emplace(ParkDay{std::move(park), *day}).first->second[key];
}

void ActivationTally::remove(const PotaContact& c) {
    if (!activates(c.pota_role)) return;
    auto day = contact_day(c.qso_utc);
    if (!day) return;
    // Blank callsigns need no test here: add never stores their keys, so the lookup below finds
    // nothing.
    std::string key = contact_key(c);
    for (auto& park : split_refs(c.my_pota_ref)) {
        auto pd = keys_.find({std::move(park), *day});
        if (pd == keys_.end()) continue;
        auto k = pd->second.find(key);
        if (k == pd->second.end()) continue;
        // The key goes only with its last row, because count() and all() report the map's size.
        // With two equal rows, removing one leaves the count unchanged.
        if (--k->second == 0) pd->second.erase(k);
        // Dropping the emptied park-day keeps all() free of entries with a zero count.
        if (pd->second.empty()) keys_.erase(pd);
    }
}

// The park is matched exactly, without folding, so it should be spelled as split_refs returns it.
int ActivationTally::count(std::string_view park, std::string_view day) const {
    auto it = keys_.find({std::string(park), std::string(day)});
    return it == keys_.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<std::pair<ActivationTally::ParkDay, int>> ActivationTally::all() const {
    std::vector<std::pair<ParkDay, int>> out;
    out.reserve(keys_.size());
    for (const auto& [pd, keys] : keys_) out.emplace_back(pd, static_cast<int>(keys.size()));
    return out;
}

ActivationTally tally(std::span<const PotaContact> rows) {
    ActivationTally t;
    t.add(rows);
    return t;
}

std::string activation_line(std::string_view park, int count) {
    std::string out(park);
    out += " today (UTC): ";
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, count);
    (void)ec;
    out.append(buf, end);
    // ActivationView picks the label colour by searching for "activation valid", so a change of
    // this wording must be made there too.
    if (count >= ACTIVATION_CONTACTS)
        out += " contacts \xE2\x80\xA2 activation valid";
    else
        out += " of 10 contacts";
    return out;
}

std::vector<std::string> activation_lines(std::string_view role, std::string_view my_pota_field,
                                          const ActivationTally& counts, std::string_view today) {
    std::vector<std::string> out;
    if (!activates(role)) return out;
    for (const auto& park : split_refs(my_pota_field))
        if (is_park_ref(park)) out.push_back(activation_line(park, counts.count(park, today)));
    return out;
}

std::optional<std::string> day_after(std::string_view day) {
    // contact_day also accepts a day followed by other text, such as a time; the length test
    // limits this to a bare date.
    if (day.size() != 10 || !contact_day(day)) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{number(day.substr(0, 4))},
                                    std::chrono::month{static_cast<unsigned>(number(day.substr(5, 2)))},
                                    std::chrono::day{static_cast<unsigned>(number(day.substr(8, 2)))}};
    // Going through sys_days carries over month and year ends: "2026-12-31" gives "2027-01-01".
    return utc_day(std::chrono::sys_days{ymd} + std::chrono::days{1});
}

// The result is later than t even when t is exactly midnight, which gives the midnight 24 hours
// on.
std::chrono::system_clock::time_point next_utc_midnight(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::days>(t) + std::chrono::days{1};
}

}  // namespace parks
