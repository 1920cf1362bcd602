// The station's live links on the UI thread: the stored station settings (with the per-run
// environment overrides), the rigctld client whose readings the form follows, and the UDP
// listener whose logged contacts are saved once each. Workers only post here; every member is
// touched on the UI thread alone. It exists so the window never waits on the station links.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adif/adif_reader.h"
#include "domain/contact.h"
#include "platform/signal.h"
#include "platform/ui.h"
#include "station/digimode_log_policy.h"
#include "station/digimode_udp.h"
#include "station/rig.h"
#include "station/rigctld_client.h"
#include "station/station_settings.h"
#include "store/contact_store.h"
#include "store/settings_store.h"

class UdpListener;

class StationLinks {
public:
    StationLinks(Ui& ui, ContactStore& db, SettingsStore& settings, StationEnvironment env = read_station_environment(),
                 RigctldOptions rig_options = {});
    ~StationLinks();  // stops both workers; closures they posted afterwards do nothing
    StationLinks(const StationLinks&) = delete;
    StationLinks& operator=(const StationLinks&) = delete;

    // Reads the stored settings, applies the environment and opens the links they ask for.
    void start();

    const StationSettings& stored() const { return stored_; }    // as saved in the settings table
    const StationSettings& settings() const { return active_; }  // with this run's overrides

    // Validates, stores every key and applies the settings at once. Returns "" on success, else
    // the reason of the refusal (then nothing is stored).
    std::string save_settings(const StationSettings& s);

    // Whether the form takes the rig's (or the digital program's) frequency and mode now;
    // LogbookApp wires it to the form's mode ("New QSO" takes them). Default: always.
    std::function<bool()> form_accepts_rig_values = [] { return true; };
    // Sets a logged contact's DXCC entity before it is stored; may be empty.
    std::function<void(Contact&)> fill_entity;
    // The frequency (MHz text) and, when the rig's mode maps to one, the log mode to put in the form.
    std::function<void(const std::string& frequency_mhz, const std::optional<std::string>& mode)> on_follow;
    // After contacts from a digital-mode program were stored.
    Signal<const std::vector<long long>&> contacts_logged;  // the ids of the stored contacts
    // After the settings took effect (at start and after every save), with the station callsign.
    Signal<const std::string&> station_call_changed;

    // Read by tests and benchmarks.
    const RigReading& rig_reading() const { return rig_reading_; }
    bool rig_running() const { return rig_ != nullptr; }
    bool udp_running() const { return udp_ != nullptr; }
    int udp_port() const;                // the bound port, 0 when not listening
    uint64_t udp_dropped() const;        // malformed datagrams the listener dropped
    uint64_t refused() const { return refused_; }  // well-formed messages whose contact failed the checks
    uint64_t logged() const { return logged_; }    // contacts stored
    const std::string& link_problem() const { return link_problem_; }  // last failure to open a link

private:
    void apply(const StationSettings& next);
    void on_rig_reading(const RigReading& r);
    void on_message(digimode::Message m);
    void on_status(const digimode::Status& s);
    void on_logged_adif(const digimode::LoggedAdif& a);
    void arm_hold_timer();
    void release_due();
    void accept(const adif::AdifRecord& record, const std::string& program_id);
    void schedule_flush();
    void flush();

    struct Pending {
        Contact contact;
        std::string program_id;
    };

    Ui& ui_;
    ContactStore& db_;
    SettingsStore& settings_;  // the station settings
    StationEnvironment env_;
    RigctldOptions rig_options_;
    StationSettings stored_, active_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<RigctldClient> rig_;
    std::unique_ptr<UdpListener> udp_;
    RigReading rig_reading_;
    std::string last_status_follow_;  // frequency and mode last taken from a Status message
    digimode::LogPolicy policy_;
    std::vector<Pending> pending_;
    std::optional<uint64_t> hold_timer_, flush_timer_;
    std::chrono::steady_clock::time_point next_flush_{};
    uint64_t refused_ = 0, logged_ = 0;
    std::string link_problem_;
};
