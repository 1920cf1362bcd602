/*
 * Checks the text fields of a contact and brings its frequency into stored form.
 * check_contact_values runs the single checks in a fixed order and returns the first problem as a
 * ready warning text. normalize_contact_values calls it first and only then rewrites the frequency
 * and derives the band. The functions keep no changing state, and bad input is reported through
 * empty optionals, false or a FormProblem.
 */
#include "contacts/qso_checks.h"

#include "platform/text.h"

#include <charconv>
#include <cmath>

#include "contacts/band.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The value of s[pos, pos+n) when all are digits, else -1.
int number(std::string_view s, size_t pos, size_t n) {
    // The caller must make sure that pos + n lies within the text. The -1 for a non-digit falls
    // outside every range tested in qso_utc_seconds.
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (!digit(s[i])) return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, because it indexes the table.
int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end. For 1970-01-01 y becomes 1969,
    // era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

std::optional<int64_t> qso_utc_seconds(std::string_view s) {
    // The length test comes first because the lines below index fixed positions. 16 characters are
    // a time to the minute, 19 one with seconds.
    if (s.size() != 16 && s.size() != 19) return std::nullopt;
    if (s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':') return std::nullopt;
    if (s.size() == 19 && s[16] != ':') return std::nullopt;
    const int y = number(s, 0, 4), mo = number(s, 5, 2), d = number(s, 8, 2);
    const int h = number(s, 11, 2), mi = number(s, 14, 2), sec = s.size() == 19 ? number(s, 17, 2) : 0;
    // The month is tested before days_in_month uses it as an index; the order of the conditions
    // matters.
    if (y < 1930 || mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo)) return std::nullopt;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) return std::nullopt;
    // "1970-01-02 01:02" gives 86400 + 3600 + 120 = 90120. Dates before 1970 give negative values.
    return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + sec;
}

bool valid_qso_utc(std::string_view utc) { return qso_utc_seconds(utc).has_value(); }

// Needs at least one letter and one digit: "W1AW/P" passes, "ABC" and "123" do not. Blanks are
// refused, so the caller has to trim first.
bool valid_callsign(std::string_view call) {
    bool letter = false, num = false;
    // Every part around a "/" holds something: "W1AW/", "/W1AW" and "W1AW//P" are typing slips.
    if (call.empty() || call.front() == '/' || call.back() == '/' || call.find("//") != std::string_view::npos)
        return false;
    for (char c : call) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letter = true;
        else if (digit(c)) num = true;
        else if (c != '/') return false;
    }
    return letter && num;
}

// A blank field gives an empty string, which is valid; nullopt means the text is wrong. "14,074"
// becomes "14.074", while signs, exponents and a second separator, as in "1,234.5", are refused.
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
    // from_chars leaves `v` unchanged when the number is out of range, so it stays 0 and is
    // refused below.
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

// Pairs alternate between letters and digits: in "FN31pr", FN must lie in A to R, 31 are digits
// and pr must lie in A to X. An empty text fails, so callers test for it first.
bool valid_grid_square(std::string_view g) {
    if (g.size() != 2 && g.size() != 4 && g.size() != 6 && g.size() != 8) return false;
    for (size_t i = 0; i < g.size(); ++i) {
        char c = g[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const size_t pair = i / 2;
        const bool ok = pair == 0 ? (c >= 'A' && c <= 'R') : pair == 2 ? (c >= 'A' && c <= 'X') : digit(c);
        if (!ok) return false;
    }
    return true;
}

// Dashes and blanks may separate the digits, so "09-003" counts as five.
bool valid_fips_field(std::string_view field) {
    field = text::trim_ascii(field);
    if (field.empty()) return true;
    size_t digits = 0;
    for (char c : field) {
        if (digit(c)) ++digits;
        else if (c != '-' && c != ' ') return false;
    }
    // Four digits are a code whose leading zero a spreadsheet dropped ("6037" for 06037).
    return digits == 4 || digits == 5;
}

// Unlike normalize_frequency, a blank field gives nullopt here, as there is no number to return.
std::optional<double> frequency_mhz_value(std::string_view freq) {
    std::optional<std::string> f = normalize_frequency(freq);
    if (!f || f->empty()) return std::nullopt;
    std::string padded = f->front() == '.' ? "0" + *f : *f;
    double v = 0;
    auto [p, ec] = std::from_chars(padded.data(), padded.data() + padded.size(), v);
    if (ec != std::errc() || p != padded.data() + padded.size()) return std::nullopt;
    return v;
}

std::optional<std::string> frequency_in_mhz_for(std::string_view freq) {
    std::optional<double> v = frequency_mhz_value(freq);
    // Text that already falls in a band is left alone. The dereference holds because `v` exists
    // only when normalize_frequency succeeded.
    if (!v || frequency_to_band(*normalize_frequency(freq)) != "Other") return std::nullopt;
    // Tries the number as kHz, then as Hz. If only the second falls in a band, 7000000 gives
    // 7000.000 first and then "7.000".
    for (double divisor : {1e3, 1e6}) {
        const double mhz = *v / divisor;
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mhz, std::chars_format::fixed, 6);
        if (ec != std::errc()) continue;
        // Fixed format with six decimals always writes a point, so stripping zeros stops there and
        // never reaches the whole digits.
        std::string text(buf, end);
        while (!text.empty() && text.back() == '0') text.pop_back();
        // At least three decimals, as the rig's frequencies are written ("7.000").
        const size_t dot = text.find('.');
        while (text.size() - dot - 1 < 3) text += '0';
        if (frequency_to_band(text) != "Other") return text;
    }
    return std::nullopt;
}

FormProblem qso_utc_problem() { return {"UTC Date/Time", "Enter the date and time as YYYY-MM-DD HH:MM (UTC)."}; }
FormProblem callsign_problem() {
    return {"Callsign", "A callsign holds only letters, digits and /, with something on both sides of each /."};
}
FormProblem grid_problem() {
    return {"Grid Square", "Enter the grid square as a Maidenhead locator of 2, 4, 6 or 8 characters, for example FN31 "
                           "or FN31pr, or leave it empty."};
}
FormProblem fips_problem() {
    return {"County FIPS", "Enter the County FIPS as five digits, for example 09003, or leave it empty."};
}
FormProblem frequency_problem() {
    return {"Frequency", "Enter the frequency in MHz, for example 14.074, or leave it empty."};
}

// Blank frequency, grid and FIPS pass, but date and callsign are required.
std::optional<FormProblem> check_contact_values(const Contact& c) {
    if (!valid_qso_utc(c.qso_utc)) return qso_utc_problem();
    if (!valid_callsign(c.callsign)) return callsign_problem();
    if (!normalize_frequency(c.frequency)) return frequency_problem();
    if (!c.grid.empty() && !valid_grid_square(c.grid)) return grid_problem();
    if (!valid_fips_field(c.fips)) return fips_problem();
    return std::nullopt;
}

std::optional<FormProblem> normalize_contact_values(Contact& c) {
    // Nothing is written until all checks pass, so a refused contact stays unchanged.
    if (auto p = check_contact_values(c)) return p;
    c.frequency = *normalize_frequency(c.frequency);
    // The band is derived from the normalised text, so it must follow the line above.
    c.band = frequency_to_band(c.frequency);
    return std::nullopt;
}
