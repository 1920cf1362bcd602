// The lines a DX cluster node sends, read by tokens: "DX de" spots (spotter up to the colon,
// frequency in kHz, call, comment, the last HHMMZ time, an optional locator after it), WWV and
// WCY propagation lines, and the login prompt. Pure, any thread. Bell and terminal control bytes
// are stripped first; a line too odd to read is passed over (nullopt), never guessed at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "spots/spot.h"

namespace spots {

// The line without control bytes (bell, ANSI escape sequences, everything below 0x20 but tab)
// and without trailing blanks; tabs become blanks.
std::string clean_line(std::string_view raw);

// A spot from a cleaned "DX de" line; nullopt when the line is not one or a part is unusable
// (a frequency that is not a positive finite number, a call that is not a callsign).
// `today_epoch` is 00:00 UTC of the day the line arrived: the spot's HHMM is put on it (on the
// day before when that would lie more than an hour ahead of `now_epoch`).
std::optional<Spot> parse_dx_line(std::string_view line, long long today_epoch, long long now_epoch);

// Whether a cleaned line is a WWV or WCY propagation line ("WWV de …", "WCY de …").
bool is_propagation_line(std::string_view line);

// Whether the text the node sent so far (no newline yet) asks for the login call.
bool is_login_prompt(std::string_view partial);

// The mode a spot is worked in: a mode word of the comment (CW, SSB, USB, LSB, FM, AM, FT8, FT4,
// RTTY, PSK31, JS8, …), else from where the frequency sits (the FT8/FT4 calling frequencies, the
// CW ends of the HF bands, phone above them); "" when unknown.
std::string spot_mode(double frequency_khz, std::string_view comment);

// "CW", "PHONE" or "DATA" for a mode; "" when unknown.
std::string mode_group(std::string_view mode);

}  // namespace spots
