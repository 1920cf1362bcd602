#include "contacts/qso_checks.h"

#include "platform/text.h"

#include <charconv>
#include <cmath>

#include "contacts/band.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The value of s[pos, pos+n) when all are digits, else -1.
int number(std::string_view s, size_t pos, size_t n) {
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (!digit(s[i])) return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

std::optional<int64_t> qso_utc_seconds(std::string_view s) {
    if (s.size() != 16 && s.size() != 19) return std::nullopt;
    if (s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':') return std::nullopt;
    if (s.size() == 19 && s[16] != ':') return std::nullopt;
    const int y = number(s, 0, 4), mo = number(s, 5, 2), d = number(s, 8, 2);
    const int h = number(s, 11, 2), mi = number(s, 14, 2), sec = s.size() == 19 ? number(s, 17, 2) : 0;
    if (y < 1930 || mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo)) return std::nullopt;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) return std::nullopt;
    return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + sec;
}

bool valid_qso_utc(std::string_view utc) { return qso_utc_seconds(utc).has_value(); }

bool valid_callsign(std::string_view call) {
    bool letter = false, num = false;
    for (char c : call) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letter = true;
        else if (digit(c)) num = true;
        else if (c != '/') return false;
    }
    return letter && num;
}

std::optional<std::string> normalize_frequency(std::string_view f) {
    f = text::trim_ascii(f);
    if (f.empty()) return std::string();
    std::string out(f);
    size_t points = 0, digits = 0;
    for (char& c : out) {
        if (c == ',' || c == '.') {
            c = '.';
            ++points;
        } else if (digit(c)) {
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (points > 1 || digits == 0) return std::nullopt;
    double v = 0;
    const char* b = out.data();
    if (*b == '.') {  // ".5": from_chars wants a digit first
        std::string padded = "0" + out;
        std::from_chars(padded.data(), padded.data() + padded.size(), v);
    } else {
        std::from_chars(b, b + out.size(), v);
    }
    if (!std::isfinite(v) || v <= 0) return std::nullopt;
    return out;
}

FormProblem qso_utc_problem() { return {"UTC Date/Time", "Enter the date and time as YYYY-MM-DD HH:MM (UTC)."}; }
FormProblem callsign_problem() { return {"Callsign", "A callsign holds only letters, digits and /."}; }
FormProblem frequency_problem() {
    return {"Frequency", "Enter the frequency in MHz, for example 14.074, or leave it empty."};
}

std::optional<FormProblem> check_contact_values(const Contact& c) {
    if (!valid_qso_utc(c.qso_utc)) return qso_utc_problem();
    if (!valid_callsign(c.callsign)) return callsign_problem();
    if (!normalize_frequency(c.frequency)) return frequency_problem();
    return std::nullopt;
}

std::optional<FormProblem> normalize_contact_values(Contact& c) {
    if (auto p = check_contact_values(c)) return p;
    c.frequency = *normalize_frequency(c.frequency);
    c.band = frequency_to_band(c.frequency);
    return std::nullopt;
}
