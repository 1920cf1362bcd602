// What the station reads from a rig through rigctld: the replies to `f` and `m`, the mapping of
// rig modes to log modes, the frequency as MHz text and the status-bar texts. Pure, any thread;
// shared by the rigctld worker and the form that follows the rig.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One state of the rig link as reported to the UI thread.
struct RigReading {
    bool connected = false;
    std::string frequency_mhz;  // "14.074" (empty when not connected)
    std::string rig_mode;       // the rig's own mode name, "USB", "PKTUSB" (empty when not connected)
    std::string reason;         // why not connected: "connection refused", "no reply within 2 s", ...
    bool operator==(const RigReading&) const = default;
};

// The log mode for a rig mode: USB/LSB -> "SSB", CW/CWR -> "CW", FM/WFM -> "FM", AM -> "AM",
// RTTY/RTTYR -> "RTTY"; the data modes PKTUSB and PKTLSB -> `data_mode` (the mode the digital
// program reports, upper-cased, else "FT8", the mode most run on a sideband data setting) and
// PKTFM -> "PKT"; nothing for any other name, which means: leave the form's mode as it is.
std::optional<std::string> rig_mode_to_log_mode(std::string_view rig_mode, std::string_view data_mode = {});

// MHz text for a frequency in Hz, given as integer or decimal text ("14074000", "14074000.000000"):
// the rig's precision, trailing zeros cut but at least three decimals ("14.074", "14.0745",
// "7.000", "144.174000123" for sub-Hz digits). Nothing for text that is not a positive number.
std::optional<std::string> format_frequency_mhz(std::string_view hz_text);
std::string format_frequency_mhz(uint64_t hz);

// A reply of rigctld: either its lines (without the line ends) or the error number of "RPRT -n".
struct RigctldReply {
    bool ok = false;
    std::string error;  // readable reason when !ok
};

// Reply to `f`: one line, the frequency in Hz. Sets hz_text (as sent) or error.
RigctldReply parse_frequency_reply(std::string_view line, std::string& hz_text);
// Reply to `m`: two lines, mode and passband in Hz. Sets mode or error.
RigctldReply parse_mode_reply(std::string_view line1, std::string_view line2, std::string& mode);

// "Rig: 14.074 MHz USB" while connected, "Rig: not connected ({reason})" otherwise.
std::string rig_status_text(const RigReading& r);
