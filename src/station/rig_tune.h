// Tuning the rig to a spot through rigctld: one short connection of its own (beside the link the
// form follows), `F` with the frequency in Hz and `M` with the mode and passband, each answered
// "RPRT 0". Runs on a worker; every wait is bounded. It exists so a double click in the spots
// never waits on the rig and never disturbs the polling link.
#pragma once

#include <chrono>
#include <string>

struct StationSettings;

struct RigTuneRequest {
    std::string address;      // rigctld host:port
    long long frequency_hz = 0;
    std::string mode;         // rigctld mode: USB, LSB, CW, FM, AM, RTTY, PKTUSB ...
    int passband_hz = 0;      // 0: the rig's normal passband for the mode
    std::chrono::milliseconds timeout{5000};
};

// The rigctld mode for a spot's mode and frequency: CW; SSB as USB from 10 MHz up, LSB below;
// FM; AM; RTTY; the data modes (FT8, FT4, PSK31, JS8 …) as USB, or as PKTUSB when the operator's
// rig takes data through its data mode. "" when the mode is unknown (the mode is left as it is).
std::string rig_mode_for_spot(const std::string& spot_mode, double frequency_khz, bool data_mode_packet);

// The tune of a spot with the operator's rig settings: their rigctld address, the frequency in
// Hz, the rig mode (data modes as PKTUSB when the settings say the rig takes data through its
// data mode) and the settings' passband of the mode's group (CW; phone: SSB, AM, FM; data: the
// rest).
RigTuneRequest rig_tune_request(const StationSettings& settings, const std::string& spot_mode, double frequency_khz);

// Sends the frequency (and the mode when not empty); "" on success, else the reason
// ("rigctld refused the frequency (RPRT -1)", "connection refused"). Blocking: a worker's call.
std::string tune_rig(const RigTuneRequest& r);
