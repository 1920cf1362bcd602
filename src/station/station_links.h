// The station's live links on the UI thread: the stored station settings (with the per-run
// environment overrides), the rigctld client whose readings the form follows, and the UDP
// listener whose logged contacts are saved once each. Workers only post here; every member is
// touched on the UI thread alone. Digital-mode contacts are written by a worker with its own
// connection to the log, one bounded batch at a time. It exists so the window never waits on
// the station links, a flood of datagrams or another program's lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adif/adif_reader.h"
#include "domain/contact.h"
#include "platform/signal.h"
#include "platform/ui.h"
#include "station/digimode_journal.h"
#include "station/digimode_log_policy.h"
#include "station/digimode_udp.h"
#include "station/rig.h"
#include "station/rigctld_client.h"
#include "station/station_settings.h"
#include "store/contact_store.h"
#include "store/settings_store.h"

class UdpListener;

// What the station links ask the rest of the window, handed in at construction.
struct StationQueries {
    // Whether the form takes the rig's (or the digital program's) frequency and mode now (the
    // form's "New QSO" takes them). Empty: always.
    std::function<bool()> form_accepts_rig_values = {};
    // Sets a logged contact's DXCC entity before it is stored; may be empty.
    std::function<void(Contact&)> fill_entity = {};
};

class StationLinks {
public:
    StationLinks(Ui& ui, ContactStore& db, SettingsStore& settings, StationQueries queries = {},
                 StationEnvironment env = read_station_environment(), RigctldOptions rig_options = {});
    ~StationLinks();  // stops both workers; closures they posted afterwards do nothing
    StationLinks(const StationLinks&) = delete;
    StationLinks& operator=(const StationLinks&) = delete;

    // The writer's own connection to the log (station_links.cpp), opened on a worker and used by
    // one worker at a time.
    struct WriterConnection;

    // The log's file (before start()): the writer of digital-mode contacts opens its own
    // connection to it, and the contacts not yet stored are kept in "{db_path}.digimode-queue"
    // beside it (without it, in memory only), so those of an earlier run are stored at start().
    void use_log_file(const std::string& db_path);

    // Reads the stored settings, applies the environment and opens the links they ask for.
    void start();

    const StationSettings& stored() const { return stored_; }    // as saved in the settings table
    const StationSettings& settings() const { return active_; }  // with this run's overrides
    const StationEnvironment& environment() const { return env_; }

    // Validates, stores every key and applies the settings at once. Returns "" on success, else
    // the reason of the refusal (then nothing is stored).
    std::string save_settings(const StationSettings& s);

    // The frequency (MHz text) and, when the rig's mode maps to one, the log mode to put in the
    // form, while the form takes them.
    Signal<const FormFollow&> follow;
    // What the form would take now: the connected rig's last reading, else the digital
    // program's last status; nothing when neither is known. The form asks after a save.
    std::optional<FormFollow> current_follow() const;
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
    size_t queued() const { return pending_.size(); }  // received and not yet stored
    const std::string& link_problem() const { return link_problem_; }  // last failure to open a link

private:
    bool _form_accepts_rig_values() const;
    void apply(const StationSettings& next);
    void on_rig_reading(const RigReading& r);
    void on_message(digimode::Message m);
    void drain_inbox();
    void on_status(const digimode::Status& s);
    void on_logged_adif(const digimode::LoggedAdif& a);
    void arm_hold_timer();
    void release_due();
    void accept(const adif::AdifRecord& record, const std::string& program_id, const std::string& key,
                std::optional<uint64_t> journal_seq = std::nullopt);
    void schedule_flush(std::chrono::milliseconds at_least = std::chrono::milliseconds(0));
    void flush();
    struct Written;
    void on_written(size_t n, const Written& w);

    struct Pending {
        Contact contact;
        std::string program_id;
        std::string key;        // the policy's key of the contact
        uint64_t seq = 0;       // its journal entry
    };
    // Messages the UDP worker decoded, taken by the UI thread a bounded number per turn.
    struct Inbox {
        std::mutex mutex;
        std::deque<digimode::Message> messages;
        bool drain_due = false;  // a drain is posted or armed; the worker posts no other
    };

    Ui& ui_;
    ContactStore& db_;
    SettingsStore& settings_;  // the station settings
    StationQueries queries_;
    StationEnvironment env_;
    RigctldOptions rig_options_;
    StationSettings stored_, active_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<RigctldClient> rig_;
    std::unique_ptr<UdpListener> udp_;
    RigReading rig_reading_;
    std::string last_status_follow_;  // frequency and mode last taken from a Status message
    std::string last_status_mode_;    // the digital program's mode, for the rig's data modes
    std::optional<FormFollow> status_follow_;  // the same as the form takes it
    FormFollow follow_of(const RigReading& r) const;
    digimode::LogPolicy policy_;
    std::deque<Pending> pending_;
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    std::unique_ptr<digimode::Journal> journal_;
    std::optional<uint64_t> drain_timer_;
    bool lock_reported_ = false;
    std::optional<uint64_t> hold_timer_, flush_timer_;
    std::chrono::steady_clock::time_point next_flush_{};
    bool writing_ = false;  // a batch is with the writer (the oldest queued contacts)
    std::shared_ptr<WriterConnection> writer_;
    std::string log_path_;
    uint64_t refused_ = 0, logged_ = 0;
    std::string link_problem_;
};
