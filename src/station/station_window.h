// The "Station Settings" window: the operator's callsign and location, the rigctld link and the
// digital-mode listener, saved through StationLinks (refusals shown in the window, nothing
// stored). UI thread only. It exists so the settings have one place to be typed and checked.
#pragma once

#include <string>

#include "platform/tk.h"
#include "platform/ui.h"

class StationLinks;

class StationWindow {
public:
    StationWindow(Ui& ui, StationLinks& links);

    // Opens the window filled with the stored settings, or raises it when open.
    void open_station_settings();
    void save();    // "Save": check, store, apply and close; or show why not
    void cancel();  // "Cancel": close, nothing stored

    // Read by tests.
    static constexpr const char* kPath = ".station";
    bool is_open() const;
    const std::string& problem_label() const { return problem_label_; }
    const std::string& in_effect_label() const { return in_effect_label_; }
    // The variable of a field: "my_call", "my_grid", "my_state", "my_county", "rig_enabled",
    // "rig_address", "udp_enabled", "udp_port".
    const tk::Var& var(const std::string& key) const;

private:
    Ui& ui_;
    StationLinks& links_;
    tk::Var my_call_, my_grid_, my_state_, my_county_, rig_enabled_, rig_address_, udp_enabled_, udp_port_;
    std::string problem_label_, in_effect_label_;
};
