// The operator's station settings (own callsign and location, the rigctld link, the digital-mode
// UDP listener): validation with the reason for a refusal, the settings-table keys and the
// per-run environment overrides. Pure, any thread; the station window and the links share it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "domain/settings_keys.h"

struct StationSettings {
    std::string my_call, my_grid, my_state, my_county;
    bool rig_enabled = false;
    std::string rig_address = "127.0.0.1:4532";
    bool udp_enabled = false;
    int udp_port = 2237;
    std::string udp_bind = "127.0.0.1";
    bool keep_frequency = false;  // the form keeps frequency and mode after a save (operators on a run)
    // A spot's rig tune: `M` with these passbands (Hz; 0 is the rig's normal width for the mode),
    // data modes as PKTUSB when the rig takes data through its data mode, else as USB.
    int passband_cw = 0, passband_phone = 0, passband_data = 0;
    bool data_mode = false;
    bool operator==(const StationSettings&) const = default;
};

// A host and port read from "host:port", "[v6]:port" (host without brackets in `host`).
struct HostPort {
    std::string host;
    int port = 0;
    bool operator==(const HostPort&) const = default;
};

// "127.0.0.1:4532", "rig.local:4532", "[::1]:4532" -> host and port; nothing for anything else
// (no port, port 0 or above 65535, a host that is neither IPv4, a host name nor bracketed IPv6).
std::optional<HostPort> parse_host_port(std::string_view text);

// A UDP/TCP port typed as text: 1..65535, digits only (white space around is allowed).
std::optional<int> parse_port(std::string_view text);

// True for a Maidenhead locator of 2, 4, 6 or 8 characters (AA-RR, 00-99, aa-xx, 00-99), any case.
bool is_maidenhead_locator(std::string_view grid);

// True for an IPv4 dotted quad, a bracket-free IPv6 address or a host name (letters, digits,
// '-' and '.' labels of at most 63 characters).
bool is_valid_host(std::string_view host);

// Empty when the settings may be stored, otherwise the reason to show the operator, e.g.
// "UDP port must be a number from 1 to 65535". An empty grid is allowed (not yet known).
std::string validate_station_settings(const StationSettings& s);

// Same for the port typed as text in the window, before it becomes an int.
std::string validate_udp_port_text(std::string_view text);

inline constexpr int kMaxPassbandHz = 20000;
// A passband typed as text: 0..kMaxPassbandHz Hz, digits only (white space around is allowed).
std::optional<int> parse_passband(std::string_view text);
// "" or the reason, naming the field: "CW passband must be a number of Hz from 0 to 20000 (0: the rig's normal width)".
std::string validate_passband_text(std::string_view field, std::string_view text);

// The settings-table keys, one per field (named in domain/settings_keys.h).
namespace station_keys {
inline constexpr const char* my_call = settings_keys::station_call;
inline constexpr const char* my_grid = settings_keys::station_grid;
inline constexpr const char* my_state = settings_keys::station_state;
inline constexpr const char* my_county = settings_keys::station_county;
inline constexpr const char* rig_enabled = settings_keys::station_rig_enabled;
inline constexpr const char* rig_address = settings_keys::station_rig_address;
inline constexpr const char* udp_enabled = settings_keys::station_udp_enabled;
inline constexpr const char* udp_port = settings_keys::station_udp_port;
inline constexpr const char* udp_bind = settings_keys::station_udp_bind;
inline constexpr const char* keep_frequency = settings_keys::station_keep_frequency;
inline constexpr const char* passband_cw = settings_keys::station_passband_cw;
inline constexpr const char* passband_phone = settings_keys::station_passband_phone;
inline constexpr const char* passband_data = settings_keys::station_passband_data;
inline constexpr const char* data_mode = settings_keys::station_data_mode;
}  // namespace station_keys

// What the window calls these settings (and the callbook and cluster ones saved with them) when
// their save waits for another program's lock.
inline constexpr const char* kStationSettingsLabel = "station settings";

// Every field under its key; booleans as "1"/"0", the port as decimal text.
std::map<std::string, std::string> station_settings_to_map(const StationSettings& s);
// Fields read back from the keys present; a missing or unreadable value keeps the default.
StationSettings station_settings_from_map(const std::map<std::string, std::string>& m);

// Environment values for one run; an unset variable is nothing.
struct StationEnvironment {
    std::optional<std::string> rigctld;   // HALVORAN_RIGCTLD, host:port
    std::optional<std::string> udp_port;  // HALVORAN_UDP_PORT
};
StationEnvironment read_station_environment();  // getenv of the two variables

// The settings with the environment applied: a valid HALVORAN_RIGCTLD replaces rig_address and
// turns rig control on; a valid HALVORAN_UDP_PORT replaces udp_port and turns the listener on.
// An invalid value is passed over and its reason added to `problems` (when given).
StationSettings apply_station_environment(StationSettings s, const StationEnvironment& env,
                                          std::string* problems = nullptr);

// What the Station Settings window says is in effect for this run, one line each for the rig
// and the digital-mode listener, naming the environment variable a value comes from:
// "Rig control: on, rigctld 127.0.0.1:4533 (from HALVORAN_RIGCTLD, for this run)",
// "Digital-mode logging: off".
std::string in_effect_text(const StationSettings& stored, const StationEnvironment& env);
