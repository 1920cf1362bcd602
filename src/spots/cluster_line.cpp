/*
 * Turns the raw text of a cluster node into cleaned lines, spots and modes. The parsers expect
 * text that has been through clean_line(), as they split on blanks alone and match prefixes at the
 * first byte. parse_dx_line() cuts a line into tokens, checks each part with the small helpers,
 * and finishes by asking spot_mode() for the mode, which falls back from comment to frequency
 * tables. Nothing is kept between calls; the tables are constant, and the current time is passed
 * in.
 */
#include "spots/cluster_line.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "contacts/qso_checks.h"
#include "platform/text.h"

namespace spots {

namespace {

constexpr size_t kMaxCall = 20;  // longer "calls" are not callsigns

// The tokens are views into s, not copies, so s must outlive them. parse_dx_line() also relies on
// this to cut the comment out of the line by pointer.
std::vector<std::string_view> tokens(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Checks the range as well as the form: "2359Z" passes, "2460Z" does not. Callers may then do
// arithmetic on the digits unchecked.
bool is_time_token(std::string_view t) {
    if (t.size() != 5 || (t[4] != 'Z' && t[4] != 'z')) return false;
    for (int k = 0; k < 4; ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    const int hh = (t[0] - '0') * 10 + (t[1] - '0'), mm = (t[2] - '0') * 10 + (t[3] - '0');
    return hh < 24 && mm < 60;
}

// Takes four or six characters in either case, such as "JO62" or "jo62qm": letters A to R, two
// digits, then letters A to X.
bool is_locator(std::string_view t) {
    if (t.size() != 4 && t.size() != 6) return false;
    auto up = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
    if (up(t[0]) < 'A' || up(t[0]) > 'R' || up(t[1]) < 'A' || up(t[1]) > 'R') return false;
    if (t[2] < '0' || t[2] > '9' || t[3] < '0' || t[3] > '9') return false;
    if (t.size() == 6 && (up(t[4]) < 'A' || up(t[4]) > 'X' || up(t[5]) < 'A' || up(t[5]) > 'X')) return false;
    return true;
}

// The whole token must be a plain decimal number above 0 and up to 300e6 kHz, which is 300 GHz.
// from_chars would also accept "1.4e4"; the loop over the characters turns that away.
std::optional<double> khz(std::string_view t) {
    double v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v) || v <= 0 || v > 300e6) return std::nullopt;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;  // no "nan", "inf", exponents
    return v;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (text::lower_ascii(s[i]) != text::lower_ascii(prefix[i])) return false;
    return true;
}

// Pairs a word as operators write it with the mode it stands for; several words may share one
// mode, as USB and LSB do with SSB.
struct ModeWord {
    const char* word;
    const char* mode;
};
constexpr ModeWord kModeWords[] = {
    {"CW", "CW"},     {"SSB", "SSB"},   {"USB", "SSB"},     {"LSB", "SSB"},   {"FM", "FM"},
    {"AM", "AM"},     {"FT8", "FT8"},   {"FT4", "FT4"},     {"RTTY", "RTTY"}, {"PSK31", "PSK31"},
    {"PSK", "PSK31"}, {"JS8", "JS8"},   {"JT65", "JT65"},   {"Q65", "Q65"},   {"MSK144", "MSK144"},
    {"SSTV", "SSTV"}, {"FST4", "FST4"}, {"OLIVIA", "OLIVIA"}, {"DATA", "DATA"},
};

// FT8 and FT4 calling frequencies (kHz); a spot within 3 kHz above one is that mode.
constexpr std::pair<double, const char*> kDigitalSpots[] = {
    {1840, "FT8"},  {3573, "FT8"},  {5357, "FT8"},  {7074, "FT8"},  {10136, "FT8"}, {14074, "FT8"},
    {18100, "FT8"}, {21074, "FT8"}, {24915, "FT8"}, {28074, "FT8"}, {50313, "FT8"}, {3575.5, "FT4"},
    {7047.5, "FT4"}, {10140, "FT4"}, {14080, "FT4"}, {18104, "FT4"}, {21140, "FT4"}, {24919, "FT4"},
    {28180, "FT4"}, {50318, "FT4"},
};

// HF bands: where CW ends and phone begins (kHz), as the usual band plans have it.
struct BandEdge {
    // cw_top equal to high makes the whole band CW (10100 to 10150). Equal to low, it leaves
    // everything above that edge to phone (5330 to 5410).
    double low, cw_top, high;
};
constexpr BandEdge kHfBands[] = {
    {1800, 1840, 2000},    {3500, 3600, 4000},    {5330, 5330, 5410},    {7000, 7040, 7300},
    {10100, 10150, 10150}, {14000, 14070, 14350}, {18068, 18095, 18168}, {21000, 21070, 21450},
    {24890, 24915, 24990}, {28000, 28070, 29700}, {50000, 50100, 54000},
};

}  // namespace

std::string clean_line(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0x1B) {  // ESC [ … final byte, or ESC and one byte
            if (i + 1 < raw.size() && raw[i + 1] == '[') {
                // Skips the parameters and stops on the final byte, which the loop's own ++i then
                // passes: "ESC[1mDX" gives "DX". A sequence cut off by the end of the line takes
                // the rest with it.
                i += 2;
                while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7E)) ++i;
            } else {
                ++i;
            }
            continue;
        }
        // Bytes from 0x80 up are kept, so accented or UTF-8 comments survive.
        if (c == '\t') out += ' ';
        else if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Works on token positions: 0 is the frequency, 1 the call, and the time is searched for behind
// them. After the colon, "14025.0 CALL up 2 1234Z JO62" has its time at 4, so tokens 2 and 3 form
// the comment "up 2" and token 5 is the locator. A missing or unusable required part gives
// nullopt; a missing locator or comment just stays empty.
std::optional<Spot> parse_dx_line(std::string_view line, long long today_epoch, long long now_epoch) {
    if (!starts_with_nocase(line, "DX de ")) return std::nullopt;
    std::string_view rest = line.substr(6);
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    Spot s;
    s.spotter = text::upper_ascii(text::trim_ascii(rest.substr(0, colon)));
    if (s.spotter.empty() || s.spotter.size() > kMaxCall) return std::nullopt;
    std::vector<std::string_view> t = tokens(rest.substr(colon + 1));
    if (t.size() < 2) return std::nullopt;
    std::optional<double> f = khz(t[0]);
    if (!f) return std::nullopt;
    s.frequency_khz = *f;
    s.call = text::upper_ascii(t[1]);
    if (s.call.size() > kMaxCall || !valid_callsign(s.call)) return std::nullopt;
    // The time is the last HHMMZ token; a locator may follow it. Everything between the call and
    // the time is the comment, blanks inside it kept as sent.
    size_t time_at = t.size();
    // Runs from the last token down to 2, so a time inside the comment loses to the one at the
    // end, and frequency and call are never taken for it.
    for (size_t k = t.size(); k-- > 2;) {
        if (is_time_token(t[k])) {
            time_at = k;
            break;
        }
    }
    if (time_at == t.size()) return std::nullopt;
    // Only the first two letters are raised, the rest stays as sent: "jo62qm" becomes "JO62qm".
    if (time_at + 1 < t.size() && is_locator(t[time_at + 1])) s.locator = text::upper_ascii(t[time_at + 1].substr(0, 2)) + std::string(t[time_at + 1].substr(2));
    if (time_at > 2) {
        const char* from = t[2].data();
        const char* to = t[time_at - 1].data() + t[time_at - 1].size();
        s.comment = std::string(text::trim_ascii(std::string_view(from, static_cast<size_t>(to - from))));
    }
    std::string_view tt = t[time_at];
    s.time_utc = std::string(tt.substr(0, 4));
    const int hh = (tt[0] - '0') * 10 + (tt[1] - '0'), mm = (tt[2] - '0') * 10 + (tt[3] - '0');
    s.epoch = today_epoch + hh * 3600LL + mm * 60LL;
    // A spot of 2350Z read at 00:05 is first put at 85800 s into today, far past now + 3600 =
    // 3900, and so moves back to 23:50 of yesterday. The hour of slack lets a sender's clock run
    // somewhat ahead without losing a day.
    if (s.epoch > now_epoch + 3600) s.epoch -= 86400;
    s.mode = spot_mode(s.frequency_khz, s.comment);
    return s;
}

bool is_propagation_line(std::string_view line) {
    return starts_with_nocase(line, "WWV de ") || starts_with_nocase(line, "WCY de ");
}

// Only the end of the text counts, in any case and with blanks trimmed, so "Please enter your
// call: " matches whatever greeting stands before it.
bool is_login_prompt(std::string_view partial) {
    std::string p = text::lower_ascii(text::trim_ascii(partial));
    auto ends = [&p](std::string_view e) { return p.size() >= e.size() && p.compare(p.size() - e.size(), e.size(), e) == 0; };
    return ends("login:") || ends("call:") || ends("callsign:") || ends("your call:");
}

// The comment is asked first because the operator's own word beats a guess from the band plan. Its
// first known word wins, and it must match whole once trailing ',', '.' and '!' are off: "FT8!"
// counts, "FT8DX" does not.
std::string spot_mode(double f, std::string_view comment) {
    for (std::string_view w : tokens(comment)) {
        std::string up = text::upper_ascii(w);
        while (!up.empty() && (up.back() == ',' || up.back() == '.' || up.back() == '!')) up.pop_back();
        for (const ModeWord& m : kModeWords)
            if (up == m.word) return m.mode;
    }
    for (auto [at, mode] : kDigitalSpots)
        if (f >= at && f <= at + 3) return mode;
    for (const BandEdge& b : kHfBands) {
        if (f < b.low || f > b.high) continue;
        if (f < b.cw_top) return "CW";
        // Reached with f at or above cw_top. Exactly on the edge HF stays CW, which keeps 10150
        // from becoming phone, while 50100 is already SSB.
        if (b.low >= 50000 || f > b.cw_top) return "SSB";
        return "CW";
    }
    return "";
}

// DATA is the remainder: any mode that is neither CW nor listed as phone lands there, even one the
// tables above don't know. Only an empty mode gives "", which spot_need() takes as no mode to
// judge.
std::string mode_group(std::string_view mode) {
    const std::string m = text::upper_ascii(mode);
    if (m == "CW") return "CW";
    if (m == "SSB" || m == "USB" || m == "LSB" || m == "FM" || m == "AM" || m == "PHONE" || m == "DIGITALVOICE")
        return "PHONE";
    if (m.empty()) return "";
    return "DATA";
}

}  // namespace spots
