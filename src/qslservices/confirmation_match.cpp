/*
 * Pairs confirmations with logged contacts by callsign, band, start time and mode. utc_seconds and
 * adif_seconds turn two text forms of a UTC time into seconds since 1970, with -1 for text they
 * reject, and match_confirmations skips negative starts on either side. It groups the log by
 * callsign and band, then looks for the closest start within the time window, first by exact mode
 * and then by mode_group. The result has one contact id per confirmation, in the same order, with
 * 0 for no match.
 */
#include "qslservices/confirmation_match.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <unordered_map>

namespace qslservices {
namespace {

// In seconds, and applied both before and after the confirmation's start.
constexpr int64_t kWindow = 30 * 60;

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

bool digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives 0 if nothing can be parsed and would accept a minus sign, so callers check with digits
// first.
int number(std::string_view s) {
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last.
    // For 1970-01-01 the year becomes 1969, era is 4, yoe 369, doy 306 and doe 135080; 584388 +
    // 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool valid_day(int y, int m, int d) {
    static constexpr std::array<int, 12> len = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table. February allows 29 here, and the leap test
    // below settles it: 2000 passes, 1900 does not.
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > len[static_cast<size_t>(m - 1)]) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m != 2 || d <= 28 || leap;
}

int64_t seconds_of(int y, int mo, int d, std::string_view hms) {
    if (!valid_day(y, mo, d)) return -1;
    // Accepts HHMM or HHMMSS, with seconds taken as 0 when absent. The length check must precede
    // the substr calls; "0130" adds 5400 seconds to the day.
    if (hms.size() != 4 && hms.size() != 6) return -1;
    if (!digits(hms)) return -1;
    int h = number(hms.substr(0, 2)), mi = number(hms.substr(2, 2)), s = hms.size() == 6 ? number(hms.substr(4, 2)) : 0;
    if (h > 23 || mi > 59 || s > 59) return -1;
    return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

}  // namespace

// The group names map to themselves. Any other non-empty mode, known or not, counts as DATA.
std::string mode_group(std::string_view mode) {
    const std::string m = upper(mode);
    if (m.empty()) return "";
    if (m == "CW") return "CW";
    static constexpr std::array<std::string_view, 12> phone = {"SSB", "USB", "LSB", "AM", "FM", "DIGITALVOICE",
                                                               "PHONE", "C4FM", "DSTAR", "FREEDV", "M17", "DMR"};
    static constexpr std::array<std::string_view, 5> image = {"SSTV", "FAX", "ATV", "IMAGE", "HFSSTV"};
    if (std::find(phone.begin(), phone.end(), m) != phone.end()) return "PHONE";
    if (std::find(image.begin(), image.end(), m) != image.end()) return "IMAGE";
    return "DATA";
}

int64_t utc_seconds(std::string_view t) {
    // YYYY-MM-DD, then a blank or "T", then HH:MM with optional :SS.
    if (t.size() < 16 || t[4] != '-' || t[7] != '-' || (t[10] != ' ' && t[10] != 'T') || t[13] != ':') return -1;
    std::string_view y = t.substr(0, 4), mo = t.substr(5, 2), d = t.substr(8, 2);
    if (!digits(y) || !digits(mo) || !digits(d)) return -1;
    std::string hms = std::string(t.substr(11, 2)) + std::string(t.substr(14, 2));
    // Incomplete seconds are dropped and count as 0, and text after the seconds is ignored.
    // Whether hms holds only digits is checked in seconds_of.
    if (t.size() >= 19 && t[16] == ':') hms += std::string(t.substr(17, 2));
    return seconds_of(number(y), number(mo), number(d), hms);
}

int64_t adif_seconds(std::string_view date, std::string_view time) {
    if (date.size() != 8 || !digits(date)) return -1;
    return seconds_of(number(date.substr(0, 4)), number(date.substr(4, 2)), number(date.substr(6, 2)), time);
}

std::vector<long long> match_confirmations(const std::vector<LoggedContact>& log,
                                           const std::vector<Confirmation>& confirmations) {
    // Contacts by callsign and band, each list in start order.
    struct Entry {
        int64_t start;
        // Points into log, which outlives this table.
        const LoggedContact* contact;
        std::string mode;  // upper case
    };
    std::unordered_map<std::string, std::vector<Entry>> by_key;
    by_key.reserve(log.size());
    for (const auto& c : log) {
        if (c.start < 0) continue;
        std::string key = upper(c.callsign);
        // The separator keeps callsign and band apart, so that different splits of the same
        // letters cannot share a key. The look-up below must build its key the same way.
        key += '\x1f';
        key += upper(c.band);
        by_key[std::move(key)].push_back({c.start, &c, upper(c.mode)});
    }
    // The binary search and the early end of the scan below both rely on this order.
    for (auto& [key, list] : by_key)
        std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.start < b.start; });

    std::vector<long long> out(confirmations.size(), 0);
    for (size_t i = 0; i < confirmations.size(); ++i) {
        const Confirmation& q = confirmations[i];
        if (q.start < 0) continue;
        auto it = by_key.find(upper(q.callsign) + '\x1f' + upper(q.band));
        if (it == by_key.end()) continue;
        const auto& list = it->second;
        auto first = std::lower_bound(list.begin(), list.end(), q.start - kWindow,
                                      [](const Entry& e, int64_t t) { return e.start < t; });
        const std::string mode = upper(q.mode), submode = upper(q.submode);
        // A group given by the confirmation wins; otherwise the submode, if present, decides it
        // rather than the mode.
        const std::string group = q.mode_group.empty() ? mode_group(submode.empty() ? mode : submode) : upper(q.mode_group);
        // Stage 0: the mode as logged; stage 1: the same mode group.
        for (int stage = 0; stage < 2 && out[i] == 0; ++stage) {
            long long best = 0;
            // One more than the window, so that a contact exactly 30 minutes away can still be
            // chosen.
            int64_t best_gap = kWindow + 1;
            bool tie = false;
            for (auto e = first; e != list.end() && e->start <= q.start + kWindow; ++e) {
                const std::string& logged = e->mode;
                // The submode must be non-empty, or a contact logged without a mode would match
                // each confirmation that lacks a submode. A contact logged as USB fails stage 0
                // against SSB but matches in stage 1, both being PHONE.
                bool fits = stage == 0 ? (logged == mode || (!submode.empty() && logged == submode))
                                       : mode_group(logged) == group;
                if (!fits) continue;
                int64_t gap = std::llabs(e->start - q.start);
                if (gap < best_gap) {
                    best_gap = gap;
                    best = e->contact->id;
                    // A closer contact cancels an earlier tie. With a confirmation at 10000,
                    // contacts at 9900 and 10100 tie at 100, but one at 10050 beats both.
                    tie = false;
                } else if (gap == best_gap) {
                    tie = true;
                }
            }
            // An id of 0 means none was found, so contact ids must not be 0. Contacts are not used
            // up: several confirmations may receive the same id.
            if (best != 0) {
                out[i] = tie ? 0 : best;
                if (tie) break;  // equally close candidates: left unmatched, not guessed by group
            }
        }
    }
    return out;
}

}  // namespace qslservices
