// The "Station Settings" window: the operator's callsign and location, the rigctld link and the
// digital-mode listener, saved through StationLinks (refusals shown in the window, nothing
// stored). UI thread only. It exists so the settings have one place to be typed and checked.
#pragma once

#include <optional>
#include <string>

#include "platform/signal.h"
#include "platform/tk.h"
#include "platform/ui.h"
#include "station/service_settings.h"
#include "store/settings_store.h"

class StationLinks;

class StationWindow {
public:
    StationWindow(Ui& ui, StationLinks& links, SettingsStore& settings);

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
    // "rig_address", "udp_enabled", "udp_port", "keep_frequency", "passband_cw", "passband_phone",
    // "passband_data", "data_mode".
    const tk::Var& var(const std::string& key) const;

    // The callbook and cluster part (station/station_window_services.cpp).
    ServiceSettings services() const;  // as stored
    // After "Save" stored them; the password only when one was typed (it is never stored here).
    Signal<const ServiceSettings&, const std::optional<std::string>&> services_saved;
    const std::string& callbook_status_label() const { return callbook_status_; }

private:
    void _build_services(const std::string& frame, int column);
    void _fill_services();
    // The typed service settings, or the reason they cannot be stored.
    std::string _read_services(ServiceSettings& out) const;
    void _store_services(const ServiceSettings& s);

    Ui& ui_;
    StationLinks& links_;
    SettingsStore& settings_;
    tk::Var my_call_, my_grid_, my_state_, my_county_, rig_enabled_, rig_address_, udp_enabled_, udp_port_, keep_frequency_;
    tk::Var passband_cw_, passband_phone_, passband_data_, data_mode_;  // the rig tune of a spot
    tk::Var callbook_, callbook_user_, callbook_password_, cluster_node_, cluster_call_, cluster_connect_;
    std::string callbook_status_, callbook_status_text_;
    std::string problem_label_, in_effect_label_;
};
