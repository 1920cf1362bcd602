// Station settings: validation, keys and environment overrides (pure).
#include "station/station_settings.h"

#include "station/socket_compat.h"

#include <charconv>
#include <cstdlib>

namespace {

// Turns text into station settings values and back, refusing what does not fit. Small character
// and address checks feed parse_port, parse_host_port and parse_passband; the validators reuse
// those parsers or repeat their limits, and answer with an empty string or a reason to show. The
// map functions convert a StationSettings to and from key/value text, and reading is lenient where
// validation is strict. Environment overrides are laid over a copy of the stored settings, so
// in_effect_text can compare what was given with what applies. No function keeps state between
// calls.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Line ends are stripped at the back only, so a leading CR or LF stays and makes the later
    // parse fail.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool is_ipv6(std::string_view s) {
    if (s.empty() || s.size() > 45) return false;
    // inet_pton reads up to a terminating zero, and a view may be a slice such as the "::1" inside
    // "[::1]:4532", so it needs its own copy.
    std::string z(s);
    unsigned char buf[16];
    return inet_pton(AF_INET6, z.c_str(), buf) == 1;
}

// Tells only whether the text consists of digits and dots. Empty text passes too, which sends an
// empty host to is_ipv4, where it is refused.
bool is_ipv4_shape(std::string_view s) {
    for (char c : s)
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool is_ipv4(std::string_view s) {
    if (s.empty() || s.size() > 15) return false;
    std::string z(s);
    unsigned char buf[4];
    return inet_pton(AF_INET, z.c_str(), buf) == 1;
}

bool is_host_name(std::string_view s) {
    if (s.empty() || s.size() > 253) return false;
    size_t start = 0;
    // The bound is <= so that a trailing dot is still examined: for "rig." start becomes 4, equal
    // to the size, the label is empty and the name is refused.
    while (start <= s.size()) {
        size_t dot = s.find('.', start);
        std::string_view label = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-';
            if (!ok) return false;
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

// Only these four exact spellings are recognised; "TRUE", "yes" or " 1" gives the fallback.
bool parse_flag(const std::string& v, bool fallback) {
    if (v == "1" || v == "true") return true;
    if (v == "0" || v == "false") return false;
    return fallback;
}

}  // namespace

std::optional<int> parse_port(std::string_view text) {
    text = trim(text);
    // Five characters are enough for 65535 and keep the value far below int overflow; the limit
    // counts leading zeros, so "004532" is refused.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    // from_chars accepts a leading minus, so the sign is checked separately to keep the
    // digits-only rule.
    if (text.front() == '-' || text.front() == '+') return std::nullopt;
    if (v < 1 || v > 65535) return std::nullopt;
    return v;
}

// The order of the tests matters: digits and dots are also legal in host names, so text of that
// shape must be settled as IPv4 before is_host_name could accept it. A colon then leaves IPv6 as
// the only possibility.
bool is_valid_host(std::string_view host) {
    if (is_ipv4_shape(host)) return is_ipv4(host);  // "999.1.1.1" is no host name either
    if (host.find(':') != std::string_view::npos) return is_ipv6(host);
    return is_host_name(host);
}

// Splits the trimmed text at the colon before the port and checks both halves. "[::1]:4532" has
// its bracket at index 4, so the host is the 3 characters from index 1 and the port starts at
// index 6.
std::optional<HostPort> parse_host_port(std::string_view text) {
    text = trim(text);
    std::string_view host, port;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        // The bounds test comes before text[close + 1] is read, so "[::1]" without a port is
        // refused rather than read past its end.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        if (!is_ipv6(host)) return std::nullopt;
    } else {
        // Searching from the right makes "::1:4532" split into "::1" and "4532"; the colon left in
        // the host then shows that the brackets are missing.
        size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) return std::nullopt;  // bare IPv6 needs []
        if (!is_valid_host(host)) return std::nullopt;
    }
    // parse_port trims its input, so without this test "rig.local: 4532" would be accepted with a
    // space inside.
    if (port != trim(port)) return std::nullopt;
    auto p = parse_port(port);
    if (!p) return std::nullopt;
    return HostPort{std::string(host), *p};
}

bool is_maidenhead_locator(std::string_view g) {
    if (g.size() != 2 && g.size() != 4 && g.size() != 6 && g.size() != 8) return false;
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < g.size(); ++i) {
        char c = up(g[i]);
        size_t pair = i / 2;
        // The rule changes with each pair of characters: in FN31pr, FN must lie in A-R, 31 must be
        // digits and pr, raised to PR, must lie in A-X. A fourth pair is digits again.
        bool ok = pair == 0   ? (c >= 'A' && c <= 'R')
                  : pair == 2 ? (c >= 'A' && c <= 'X')
                              : (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

std::string validate_udp_port_text(std::string_view text) {
    if (!parse_port(text)) return "UDP port must be a number from 1 to 65535";
    return {};
}

std::optional<int> parse_passband(std::string_view text) {
    const std::string_view t = trim(text);
    // The length limit comes before the arithmetic: five digits reach at most 99999, so v cannot
    // overflow before it is compared with kMaxPassbandHz.
    if (t.empty() || t.size() > 5) return std::nullopt;
    int v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > kMaxPassbandHz) return std::nullopt;
    return v;
}

std::string validate_passband_text(std::string_view field, std::string_view text) {
    if (parse_passband(text)) return {};
    return std::string(field) + " must be a number of Hz from 0 to " + std::to_string(kMaxPassbandHz) +
           " (0: the rig's normal width)";
}

std::string validate_station_settings(const StationSettings& s) {
    std::string_view grid = trim(s.my_grid);
    if (!grid.empty() && !is_maidenhead_locator(grid))
        return "My grid square \"" + std::string(grid) +
               "\" is not a Maidenhead locator (2, 4, 6 or 8 characters, e.g. FN31pr)";
    // An address is checked even while rig control is off, so a bad one cannot wait unnoticed
    // until it is turned on. A blank address passes only with rig control off.
    if (s.rig_enabled || !trim(s.rig_address).empty()) {
        if (!parse_host_port(s.rig_address))
            return "rigctld address \"" + s.rig_address +
                   "\" is not host:port (e.g. 127.0.0.1:4532, [::1]:4532)";
    }
    if (s.udp_port < 1 || s.udp_port > 65535) return "UDP port must be a number from 1 to 65535";
    // The values are already ints here, so "-" is passed as text that parse_passband always
    // refuses, which yields the same wording as for typed input.
    for (const auto& [field, hz] : {std::pair{"CW passband", s.passband_cw}, std::pair{"Phone passband", s.passband_phone},
                                    std::pair{"Data passband", s.passband_data}})
        if (hz < 0 || hz > kMaxPassbandHz) return validate_passband_text(field, "-");
    if (!is_ipv4(s.udp_bind) && !is_ipv6(s.udp_bind))
        return "UDP listen address \"" + s.udp_bind + "\" is not an IP address";
    return {};
}

std::map<std::string, std::string> station_settings_to_map(const StationSettings& s) {
    namespace k = station_keys;
    return {
        {k::my_call, s.my_call},
        {k::my_grid, s.my_grid},
        {k::my_state, s.my_state},
        {k::my_county, s.my_county},
        {k::rig_enabled, s.rig_enabled ? "1" : "0"},
        {k::rig_address, s.rig_address},
        {k::udp_enabled, s.udp_enabled ? "1" : "0"},
        {k::udp_port, std::to_string(s.udp_port)},
        {k::udp_bind, s.udp_bind},
        {k::keep_frequency, s.keep_frequency ? "1" : "0"},
        {k::passband_cw, std::to_string(s.passband_cw)},
        {k::passband_phone, std::to_string(s.passband_phone)},
        {k::passband_data, std::to_string(s.passband_data)},
        {k::data_mode, s.data_mode ? "1" : "0"},
    };
}

// Starts from the struct's defaults and overwrites only what is present and usable. The four
// operator texts are taken even when empty, whereas an empty rig_address or udp_bind keeps its
// default.
StationSettings station_settings_from_map(const std::map<std::string, std::string>& m) {
    namespace k = station_keys;
    StationSettings s;
    auto get = [&](const char* key, std::string& out) {
        auto it = m.find(key);
        if (it != m.end()) out = it->second;
    };
    get(k::my_call, s.my_call);
    get(k::my_grid, s.my_grid);
    get(k::my_state, s.my_state);
    get(k::my_county, s.my_county);
    // An unreadable flag becomes false, which matches the struct's default; if a default there
    // changes, the fallback here must change with it.
    if (auto it = m.find(k::rig_enabled); it != m.end()) s.rig_enabled = parse_flag(it->second, false);
    if (auto it = m.find(k::rig_address); it != m.end() && !it->second.empty()) s.rig_address = it->second;
    if (auto it = m.find(k::udp_enabled); it != m.end()) s.udp_enabled = parse_flag(it->second, false);
    if (auto it = m.find(k::udp_port); it != m.end())
        if (auto p = parse_port(it->second)) s.udp_port = *p;
    if (auto it = m.find(k::udp_bind); it != m.end() && !it->second.empty()) s.udp_bind = it->second;
    if (auto it = m.find(k::keep_frequency); it != m.end()) s.keep_frequency = parse_flag(it->second, false);
    // Pairs each key with a pointer to member, so one loop body fills all three widths; "20001" is
    // refused by parse_passband and leaves the 0.
    for (auto [key, field] : {std::pair{k::passband_cw, &StationSettings::passband_cw},
                              std::pair{k::passband_phone, &StationSettings::passband_phone},
                              std::pair{k::passband_data, &StationSettings::passband_data}})
        if (auto it = m.find(key); it != m.end())
            if (auto hz = parse_passband(it->second)) s.*field = *hz;
    if (auto it = m.find(k::data_mode); it != m.end()) s.data_mode = parse_flag(it->second, false);
    return s;
}

// Copies the values, because the text getenv points to may change later. A variable that is set
// but empty still counts as given, and apply_station_environment then reports it as invalid.
StationEnvironment read_station_environment() {
    StationEnvironment env;
    if (const char* v = std::getenv("HALVORAN_RIGCTLD")) env.rigctld = v;
    if (const char* v = std::getenv("HALVORAN_UDP_PORT")) env.udp_port = v;
    return env;
}

std::string in_effect_text(const StationSettings& stored, const StationEnvironment& env) {
    const StationSettings active = apply_station_environment(stored, env);
    // Uses the same parsers as apply_station_environment, so the source is named only when the
    // variable really took effect and not when it was passed over.
    const bool rig_env = env.rigctld && parse_host_port(*env.rigctld);
    const bool udp_env = env.udp_port && parse_port(*env.udp_port);
    std::string t = "In effect now:\nRig control: ";
    t += active.rig_enabled ? "on, rigctld " + active.rig_address : std::string("off");
    if (rig_env) t += " (from HALVORAN_RIGCTLD, for this run)";
    t += "\nDigital-mode logging: ";
    t += active.udp_enabled ? "on, UDP " + active.udp_bind + ":" + std::to_string(active.udp_port) : std::string("off");
    if (udp_env) t += " (from HALVORAN_UDP_PORT, for this run)";
    return t;
}

// Works on a by-value copy, so the caller's stored settings never pick up a value meant for one
// run. With the listener stored as off on 2237, a variable of "2238" gives on and 2238. The two
// variables are handled independently, so one bad value does not block the other.
StationSettings apply_station_environment(StationSettings s, const StationEnvironment& env,
                                          std::string* problems) {
    auto note = [&](const std::string& text) {
        if (!problems) return;
        // Adds the separator only when there is earlier text, including text the caller had
        // already put into the string.
        if (!problems->empty()) *problems += " • ";
        *problems += text;
    };
    if (env.rigctld) {
        if (parse_host_port(*env.rigctld)) {
            s.rig_address = std::string(trim(*env.rigctld));
            s.rig_enabled = true;
        } else {
            note("HALVORAN_RIGCTLD \"" + *env.rigctld + "\" is not host:port");
        }
    }
    if (env.udp_port) {
        if (auto p = parse_port(*env.udp_port)) {
            s.udp_port = *p;
            s.udp_enabled = true;
        } else {
            note("HALVORAN_UDP_PORT \"" + *env.udp_port + "\" is not a port from 1 to 65535");
        }
    }
    return s;
}
