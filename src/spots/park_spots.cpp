/*
 * Turns the park programme's JSON reply into Spot records in one pass, keeping no state between
 * calls. Fields are read as trimmed strings before they are checked, so a frequency may come as a
 * string or as a number. A reply that is not a JSON array throws, whereas a bad record only adds
 * to a counter and leaves the rest intact. The time must pass utc_epoch before it is cut to hours
 * and minutes, because the cutting relies on fixed positions.
 */
#include "spots/park_spots.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include <simdjson.h>

#include "contacts/qso_checks.h"
#include "platform/text.h"
#include "spots/cluster_line.h"

namespace spots {

namespace {

// A missing key, null, boolean, array or object gives an empty string, so callers need test only
// for that. A number becomes its shortest text that reads back the same, such as 14250.5.
std::string text_of(simdjson::dom::object o, const char* key) {
    simdjson::dom::element e;
    if (o[key].get(e) != simdjson::SUCCESS) return {};
    std::string_view s;
    if (e.get(s) == simdjson::SUCCESS) return std::string(text::trim_ascii(s));
    double d;
    if (e.get(d) == simdjson::SUCCESS && std::isfinite(d)) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        return std::string(buf, r.ptr);
    }
    return {};
}

// Gives -1 for a non-digit or a position past the end, which the range checks in utc_epoch then
// refuse.
int digits(std::string_view s, size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
long long days_from_civil(int y, unsigned m, unsigned d) {
    // Years start in March here, so a leap day comes last. 1970-01-01 is month 10 of 1969, counted
    // from March as 0: era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 =
    // 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

std::optional<long long> utc_epoch(std::string_view s) {
    // The length test comes first, as the separators are read by index.
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    const int y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2), h = digits(s, 11, 2),
              mi = digits(s, 14, 2), se = digits(s, 17, 2);
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 60)
        return std::nullopt;
    // Fractions are dropped, not rounded. An offset such as +02:00 is refused, since the result is
    // taken as UTC.
    std::string_view tail = s.substr(19);
    if (!tail.empty() && tail[0] == '.') {
        size_t i = 1;
        while (i < tail.size() && tail[i] >= '0' && tail[i] <= '9') ++i;
        tail = tail.substr(i);
    }
    if (!(tail.empty() || tail == "Z")) return std::nullopt;
    return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400LL + h * 3600LL + mi * 60LL + se;
}

ParkSpots parse_park_spots(std::string_view body) {
    simdjson::dom::parser parser;
    // simdjson may read past the end of its input, so the body is copied with padding. The parser
    // owns the parsed tree and has to outlive the loop below.
    simdjson::padded_string padded(body);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS)
        throw SpotListError("The park spot list is not JSON.");
    simdjson::dom::array list;
    if (root.get(list) != simdjson::SUCCESS) throw SpotListError("The park spot list is not a JSON array.");
    ParkSpots out;
    for (simdjson::dom::element item : list) {
        simdjson::dom::object o;
        if (item.get(o) != simdjson::SUCCESS) {
            ++out.passed_over;
            continue;
        }
        Spot s;
        s.kind = SpotSource::Park;
        s.source = "POTA";
        s.call = text::upper_ascii(text_of(o, "activator"));
        s.comment = text_of(o, "comments");
        // Tested before the other fields, so a record with QRT and a bad frequency counts in qrt
        // only.
        if (text::upper_ascii(s.comment).find("QRT") != std::string::npos) {
            ++out.qrt;
            continue;
        }
        const std::string f = text_of(o, "frequency");
        double khz = 0;
        auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), khz);
        const std::string when = text_of(o, "spotTime");
        const std::optional<long long> epoch = utc_epoch(when);
        // from_chars also takes forms such as 1e4 or inf; this lets only digits and points
        // through.
        bool plain_number = !f.empty();
        for (char c : f) plain_number = plain_number && ((c >= '0' && c <= '9') || c == '.');
        if (s.call.size() > 20 || !valid_callsign(s.call) || ec != std::errc() || p != f.data() + f.size() ||
            !plain_number || !std::isfinite(khz) || khz <= 0 || !epoch) {
            ++out.passed_over;
            continue;
        }
        s.frequency_khz = khz;
        s.epoch = *epoch;
        s.time_utc = when.substr(11, 2) + when.substr(14, 2);  // as the cluster gives it: spots are minutes old
        s.mode = text::upper_ascii(text_of(o, "mode"));
        if (s.mode.empty()) s.mode = spot_mode(khz, s.comment);
        s.park_reference = text::upper_ascii(text_of(o, "reference"));
        s.park_name = text_of(o, "name");
        if (s.park_name.empty()) s.park_name = text_of(o, "parkName");
        s.spotter = text::upper_ascii(text_of(o, "spotter"));
        s.locator = text_of(o, "grid6");
        if (s.locator.empty()) s.locator = text_of(o, "grid4");
        out.spots.push_back(std::move(s));
    }
    return out;
}

}  // namespace spots
