// Rig replies, mode mapping and frequency text (pure).
#include "station/rig.h"

#include <array>
#include <charconv>

namespace {

bool all_digits(std::string_view s) {
    // Refusing empty text is what turns away a lone "-" as passband and a frequency without digits
    // before the point.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A line rigctld sends for an error: "RPRT -11". Returns the reason text or nothing.
std::optional<std::string> rprt_error(std::string_view line) {
    if (line.substr(0, 5) != "RPRT ") return std::nullopt;
    std::string_view code = line.substr(5);
    int n = 0;
    auto [p, ec] = std::from_chars(code.data(), code.data() + code.size(), n);
    // from_chars stops at the first character it cannot use, so p is compared with the end too:
    // "RPRT -11x" is an unexpected reply. Any whole number gives an error text, 0 included, as it
    // stands where a value was expected.
    if (ec != std::errc() || p != code.data() + code.size())
        return std::string("unexpected reply \"") + std::string(line.substr(0, 40)) + "\"";
    return "rigctld error RPRT " + std::string(code);
}

std::string quoted_prefix(std::string_view s) {
    std::string out;
    // At most 40 characters are kept and control bytes become '?', so a garbled reply fits in a
    // one-line message.
    for (char c : s.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return "unexpected reply \"" + out + "\"";
}

}  // namespace

std::optional<std::string> rig_mode_to_log_mode(std::string_view m, std::string_view data_mode) {
    if (m == "PKTUSB" || m == "PKTLSB") {
        // Spaces and tabs are dropped, so a data_mode of blanks ends up empty and falls back to
        // FT8 like a missing one.
        std::string d;
        for (char c : data_mode)
            if (c != ' ' && c != '\t') d += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        return d.empty() ? std::string("FT8") : d;
    }
    if (m == "PKTFM") return "PKT";
    if (m == "USB" || m == "LSB") return "SSB";
    if (m == "CW" || m == "CWR") return "CW";
    if (m == "FM" || m == "WFM") return "FM";
    if (m == "AM") return "AM";
    if (m == "RTTY" || m == "RTTYR") return "RTTY";
    return std::nullopt;
}

std::optional<std::string> format_frequency_mhz(std::string_view hz) {
    size_t dot = hz.find('.');
    std::string_view whole = hz.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : hz.substr(dot + 1);
    if (!all_digits(whole) || (dot != std::string_view::npos && !frac.empty() && !all_digits(frac)))
        return std::nullopt;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    if (whole.size() > 15) return std::nullopt;  // beyond any radio
    // Digits of the frequency in Hz with the decimal point moved six places left.
    std::string digits(whole);
    digits += frac;
    size_t point = whole.size();  // position of the Hz point within digits
    std::string mhz_int, mhz_frac;
    // "14074000" has point = 8, giving "14" and "074000", later cut to "074". Below 1 MHz zeros
    // are put in front: "1500" has point = 4, giving "00" + "1500" and so "0.0015".
    if (point > 6) {
        mhz_int = digits.substr(0, point - 6);
        mhz_frac = digits.substr(point - 6);
    } else {
        mhz_int = "0";
        mhz_frac = std::string(6 - point, '0') + digits;
    }
    while (!mhz_frac.empty() && mhz_frac.back() == '0') mhz_frac.pop_back();
    while (mhz_frac.size() < 3) mhz_frac += '0';
    // The padding has made an empty fraction "000" by now, so zero hertz shows up as zeros on both
    // sides of the point and is refused.
    if (mhz_int == "0" && mhz_frac.find_first_not_of('0') == std::string::npos) return std::nullopt;
    return mhz_int + "." + mhz_frac;
}

std::string format_frequency_mhz(uint64_t hz) {
    // A uint64_t has at most 20 digits, so to_chars cannot run out of room. The result is empty
    // for 0 and for more than 15 digits, which the text version refuses.
    std::array<char, 24> buf;
    auto [p, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), hz);
    (void)ec;
    return format_frequency_mhz(std::string_view(buf.data(), size_t(p - buf.data()))).value_or("");
}

RigctldReply parse_frequency_reply(std::string_view line, std::string& hz_text) {
    if (auto e = rprt_error(line)) return {false, *e};
    // The conversion serves only as a check here; hz_text gets the text as sent and stays
    // unchanged on failure.
    if (!format_frequency_mhz(line)) return {false, quoted_prefix(line)};
    hz_text = std::string(line);
    return {true, {}};
}

RigctldReply parse_mode_reply(std::string_view line1, std::string_view line2, std::string& mode) {
    if (auto e = rprt_error(line1)) return {false, *e};
    bool name_ok = !line1.empty() && line1.size() <= 16;
    for (char c : line1)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) name_ok = false;
    if (!name_ok) return {false, quoted_prefix(line1)};
    // The passband is checked but not handed back. One minus sign is allowed in front, so "-1"
    // passes and "-" does not.
    std::string_view pb = line2;
    if (!pb.empty() && pb.front() == '-') pb.remove_prefix(1);
    if (!all_digits(pb)) return {false, quoted_prefix(line2)};
    mode = std::string(line1);
    return {true, {}};
}

std::string rig_status_text(const RigReading& r) {
    if (r.connected) {
        std::string t = "Rig: " + r.frequency_mhz + " MHz";
        if (!r.rig_mode.empty()) t += " " + r.rig_mode;
        return t;
    }
    return "Rig: not connected (" + (r.reason.empty() ? std::string("not started") : r.reason) + ")";
}
