// The station links on the UI thread: settings, the rig the form follows, and digital-mode
// contacts saved once each, in batches so a flood of them leaves the event loop free.
#include "station/station_links.h"

#include <algorithm>

#include "adif/adif_import.h"
#include "contacts/qso_checks.h"
#include "platform/text.h"
#include "station/digimode_listener.h"

namespace {

// "YYYY-MM-DD HH:MM:SS" -> ADIF date "YYYYMMDD" and time "HHMMSS".
void add_date_time(std::vector<adif::AdifField>& f, const digimode::DateTime& t, const char* date_name,
                   const char* time_name) {
    const std::string s = t.utc_text_seconds();
    if (s.size() != 19) return;
    f.push_back({date_name, s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2)});
    f.push_back({time_name, s.substr(11, 2) + s.substr(14, 2) + s.substr(17, 2)});
}

// The ADIF record a QSO Logged message stands for, so it is mapped and checked exactly as a
// Logged ADIF record is (the programs write the same fields there).
adif::AdifRecord record_of(const digimode::QsoLogged& q) {
    adif::AdifRecord r;
    auto& f = r.fields;
    auto put = [&f](const char* name, const std::string& value) {
        if (!value.empty()) f.push_back({name, value});
    };
    put("CALL", q.dx_call);
    put("GRIDSQUARE", q.dx_grid);
    put("MODE", q.mode);
    put("RST_SENT", q.report_sent);
    put("RST_RCVD", q.report_received);
    // A missing time on is the time off, as the key of the contact takes it.
    add_date_time(f, q.time_on.valid() ? q.time_on : q.time_off, "QSO_DATE", "TIME_ON");
    add_date_time(f, q.time_off, "QSO_DATE_OFF", "TIME_OFF");
    if (q.tx_frequency_hz > 0) put("FREQ", format_frequency_mhz(q.tx_frequency_hz));
    put("TX_PWR", q.tx_power);
    put("COMMENT", q.comments);
    put("NAME", q.name);
    put("OPERATOR", q.operator_call);
    put("STATION_CALLSIGN", q.my_call);
    put("MY_GRIDSQUARE", q.my_grid);
    put("STX_STRING", q.exchange_sent);
    put("SRX_STRING", q.exchange_received);
    put("PROP_MODE", q.propagation_mode);
    r.number = 1;
    return r;
}

std::string field(const adif::AdifRecord& r, const char* name) {
    const std::string* v = r.find(name);
    return v ? *v : std::string();
}

}  // namespace

StationLinks::StationLinks(Ui& ui, ContactStore& db, SettingsStore& settings, StationEnvironment env,
                           RigctldOptions rig_options)
    : ui_(ui), db_(db), settings_(settings), env_(std::move(env)), rig_options_(rig_options) {}

StationLinks::~StationLinks() {
    *alive_ = false;
    rig_.reset();
    udp_.reset();
    for (auto* t : {&hold_timer_, &flush_timer_})
        if (*t) ui_.interp.cancel_after(**t);
}

void StationLinks::start() {
    std::map<std::string, std::string> m;
    for (const auto& [key, value] : station_settings_to_map(StationSettings{})) {
        (void)value;
        const std::string v = settings_.get_setting(key, "\x01");
        if (v != "\x01") m[key] = v;
    }
    stored_ = station_settings_from_map(m);
    std::string problems;
    StationSettings next = apply_station_environment(stored_, env_, &problems);
    if (!problems.empty()) ui_.status(problems);
    apply(next);
}

std::string StationLinks::save_settings(const StationSettings& s) {
    std::string reason = validate_station_settings(s);
    if (!reason.empty()) return reason;
    for (const auto& [key, value] : station_settings_to_map(s)) settings_.set_setting(key, value);
    stored_ = s;
    apply(apply_station_environment(stored_, env_));
    return {};
}

void StationLinks::apply(const StationSettings& next) {
    const StationSettings before = active_;
    const bool first = !rig_ && !udp_;
    active_ = next;
    if (first || next.my_call != before.my_call) station_call_changed.emit(next.my_call);
    link_problem_.clear();
    tk::Poster poster = ui_.interp.poster();
    std::weak_ptr<bool> alive = alive_;

    const bool rig_same = rig_ && next.rig_enabled == before.rig_enabled && next.rig_address == before.rig_address;
    if (!rig_same) {
        rig_.reset();
        rig_reading_ = {};
        if (next.rig_enabled) {
            rig_ = std::make_unique<RigctldClient>(
                next.rig_address,
                [poster, alive, this](RigReading r) {
                    poster.post([alive, this, r = std::move(r)] {
                        auto a = alive.lock();
                        if (a && *a) on_rig_reading(r);
                    });
                },
                rig_options_);
        } else if (!first && before.rig_enabled) {
            ui_.status("Rig control off");
        }
    }

    const bool udp_same = udp_ && next.udp_enabled == before.udp_enabled && next.udp_port == before.udp_port &&
                          next.udp_bind == before.udp_bind;
    if (!udp_same) {
        udp_.reset();
        if (next.udp_enabled) {
            try {
                udp_ = std::make_unique<UdpListener>(next.udp_bind, next.udp_port,
                                                     [poster, alive, this](digimode::Message m) {
                                                         poster.post([alive, this, m = std::move(m)]() mutable {
                                                             auto a = alive.lock();
                                                             if (a && *a) on_message(std::move(m));
                                                         });
                                                     });
            } catch (const std::exception& e) {
                link_problem_ = e.what();
                ui_.status(std::string("Digital-mode logging off: ") + e.what());
            }
        }
    }
}

void StationLinks::on_rig_reading(const RigReading& r) {
    if (!rig_) return;  // a reading of a link closed meanwhile
    rig_reading_ = r;
    ui_.status(rig_status_text(r));
    if (!r.connected || r.frequency_mhz.empty()) return;
    if (!form_accepts_rig_values() || !on_follow) return;
    on_follow(r.frequency_mhz, rig_mode_to_log_mode(r.rig_mode));
}

void StationLinks::on_message(digimode::Message m) {
    if (!udp_) return;
    if (auto* s = std::get_if<digimode::Status>(&m)) {
        on_status(*s);
    } else if (auto* q = std::get_if<digimode::QsoLogged>(&m)) {
        if (policy_.on_qso_logged(std::move(*q), digimode::LogPolicy::Clock::now())) arm_hold_timer();
        release_due();
    } else if (auto* a = std::get_if<digimode::LoggedAdif>(&m)) {
        on_logged_adif(*a);
    }
}

void StationLinks::on_status(const digimode::Status& s) {
    if (active_.rig_enabled || s.dial_frequency_hz == 0) return;
    const std::string mhz = format_frequency_mhz(s.dial_frequency_hz);
    std::string mode = text::upper_ascii(text::trim_ascii(s.mode));
    const std::string seen = mhz + "|" + mode;
    if (seen == last_status_follow_) return;  // only changes, so a typed value stays until the program moves
    last_status_follow_ = seen;
    if (!form_accepts_rig_values() || !on_follow) return;
    on_follow(mhz, mode.empty() ? std::nullopt : std::optional<std::string>(mode));
}

void StationLinks::on_logged_adif(const digimode::LoggedAdif& a) {
    std::optional<adif::AdifRecord> record = adif::read_adif_record(a.adif);
    if (!record) {
        ++refused_;
        ui_.status("Logged ADIF from " + a.id + " not saved: no ADIF record in it");
        return;
    }
    const std::string key =
        digimode::adif_contact_key(field(*record, "CALL"), field(*record, "FREQ"), field(*record, "BAND"),
                                   field(*record, "MODE"), field(*record, "SUBMODE"), field(*record, "QSO_DATE"),
                                   field(*record, "TIME_ON"));
    if (policy_.on_logged_adif(a.id, key)) accept(*record, a.id);
    release_due();
}

void StationLinks::arm_hold_timer() {
    if (hold_timer_) return;
    std::optional<digimode::LogPolicy::Clock::time_point> due = policy_.next_due();
    if (!due) return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*due - digimode::LogPolicy::Clock::now()).count();
    hold_timer_ = ui_.interp.after(static_cast<int>(std::max<long long>(0, ms) + 1), [this] {
        hold_timer_.reset();
        release_due();
    });
}

void StationLinks::release_due() {
    for (const digimode::QsoLogged& q : policy_.take_due(digimode::LogPolicy::Clock::now()))
        accept(record_of(q), q.id);
    arm_hold_timer();
}

// A logged contact's record through the import mapping and the save checks into the queue.
void StationLinks::accept(const adif::AdifRecord& record, const std::string& program_id) {
    adif::MappedRecord mapped = adif::map_record(record);
    std::optional<FormProblem> problem;
    if (mapped.ok) {
        mapped.ok->contact.adif_extra = mapped.ok->adif_extra;
        problem = normalize_contact_values(mapped.ok->contact);
    }
    if (!mapped.ok || problem) {
        ++refused_;
        const std::string why = mapped.ok ? problem->message : mapped.problem;
        ui_.status("Contact from " + program_id + " not saved: " + why);
        return;
    }
    Contact c = std::move(mapped.ok->contact);
    c.lookup_source = "UDP " + program_id;
    pending_.push_back({std::move(c), program_id});
    schedule_flush();
}

void StationLinks::schedule_flush() {
    if (flush_timer_) return;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_flush_ - std::chrono::steady_clock::now());
    flush_timer_ = ui_.interp.after(static_cast<int>(std::max<long long>(0, wait.count())), [this] {
        flush_timer_.reset();
        flush();
    });
}

// Stores the queued contacts in one transaction and announces them once. The next batch waits
// as long as this one's list refresh took, so a flood gets at most half of the event loop.
void StationLinks::flush() {
    if (pending_.empty()) return;
    const auto began = std::chrono::steady_clock::now();
    std::vector<Pending> batch;
    batch.swap(pending_);
    std::vector<Contact> fresh;
    const Pending* last = nullptr;
    for (Pending& p : batch) {
        const Contact& c = p.contact;
        // A resend after a restart: the log already holds it.
        if (db_.contact_exists(c.callsign, c.band, c.mode, c.qso_utc)) continue;
        fresh.push_back(c);
        if (fill_entity) fill_entity(fresh.back());
        last = &p;
    }
    if (fresh.empty()) return;
    std::vector<long long> ids;
    try {
        ids = db_.add_contacts(fresh);
    } catch (const StoreError& e) {
        ui_.status("Contact with " + fresh.back().callsign + " from " + last->program_id + " was NOT saved: " + e.what());
        return;
    }
    logged_ += fresh.size();
    ui_.status("Logged " + last->contact.callsign + " from " + last->program_id);
    contacts_logged.emit(ids);
    next_flush_ = std::chrono::steady_clock::now() + (std::chrono::steady_clock::now() - began);
}

int StationLinks::udp_port() const { return udp_ ? udp_->port() : 0; }
uint64_t StationLinks::udp_dropped() const { return udp_ ? udp_->dropped() : 0; }
