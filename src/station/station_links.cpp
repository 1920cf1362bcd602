// The station links on the UI thread: settings, the rig the form follows, and digital-mode
// contacts saved once each, in batches so a flood of them leaves the event loop free.
#include "station/station_links.h"

#include <algorithm>

#include "adif/adif_import.h"
#include "contacts/qso_checks.h"
#include "contacts/same_contact.h"
#include "platform/text.h"
#include "station/digimode_listener.h"
#include "platform/background.h"
#include "store/database.h"
#include "store/lock_wait.h"

namespace {

// Bounds of one turn of the event loop, so a flood of datagrams leaves it free: messages taken
// from the listener, and contacts stored in one transaction.
constexpr size_t kMessagesPerTurn = 200;
constexpr size_t kContactsPerFlush = 100;
// When a store attempt failed: the log held by another program, or any other failure.
constexpr std::chrono::milliseconds kLockedRetry{250};
constexpr std::chrono::milliseconds kFailedRetry{2000};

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

// What the writer did with one batch: the ids of the contacts it stored (the others were in the
// log already), or why it could not.
struct StationLinks::Written {
    std::vector<long long> ids;
    std::string error;  // empty on success
    bool locked = false;  // the log was held by another program for longer than the wait
};

struct StationLinks::WriterConnection {
    std::string path;
    std::unique_ptr<Database> db;  // opened at the first write that can open it
};

namespace {

// Short, so a lock held by another program is reported and retried from the UI side instead
// of holding the batch for the connection's usual 5 s.
constexpr std::chrono::milliseconds kWriterLockWait{200};

// Opens the writer's connection when it is not open. Call under writer_mutex().
Database& writer_db(StationLinks::WriterConnection& w) {
    if (!w.db) {
        w.db = std::make_unique<Database>(w.path);
        set_lock_wait(*w.db, kWriterLockWait);
    }
    return *w.db;
}

// One writer at a time in this process, so a batch's check for contacts already stored and its
// insert are never interleaved with another batch's (a window closed with a batch still waiting
// on a lock, and the next window's batch of the same journal).
std::mutex& writer_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

StationLinks::StationLinks(Ui& ui, ContactStore& db, SettingsStore& settings, StationQueries queries,
                           StationEnvironment env, RigctldOptions rig_options)
    : ui_(ui), db_(db), settings_(settings), queries_(std::move(queries)), env_(std::move(env)),
      rig_options_(rig_options) {}

bool StationLinks::_form_accepts_rig_values() const {
    return !queries_.form_accepts_rig_values || queries_.form_accepts_rig_values();
}

StationLinks::~StationLinks() {
    *alive_ = false;
    rig_.reset();
    udp_.reset();
    for (auto* t : {&hold_timer_, &flush_timer_, &drain_timer_})
        if (*t) ui_.interp.cancel_after(**t);
}

void StationLinks::use_log_file(const std::string& db_path) {
    log_path_ = db_path;
    const std::string path = db_path + ".digimode-queue";
    try {
        journal_ = std::make_unique<digimode::Journal>(path);
    } catch (const std::exception& e) {
        journal_ = std::make_unique<digimode::Journal>("");
        ui_.status(std::string("Digital-mode contacts are kept in memory only: ") + e.what());
    }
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
    // The writer's connection is opened now, off this thread, while the log is most likely free.
    writer_ = std::make_shared<WriterConnection>();
    writer_->path = log_path_;
    start_task<bool>(
        ui_.interp.poster(),
        [writer = writer_] {
            std::lock_guard<std::mutex> one(writer_mutex());
            writer_db(*writer);
            return true;
        },
        [](bool) {}, [](std::string) {});
    // Contacts an earlier run received and did not store.
    if (!journal_) journal_ = std::make_unique<digimode::Journal>("");
    for (digimode::JournalEntry& e : journal_->take_unstored()) {
        const adif::AdifRecord& r = e.record;
        const std::string key =
            digimode::adif_contact_key(field(r, "CALL"), field(r, "FREQ"), field(r, "BAND"), field(r, "MODE"),
                                       field(r, "SUBMODE"), field(r, "QSO_DATE"), field(r, "TIME_ON"));
        policy_.queued(key);
        accept(r, e.program_id, key, e.seq);
    }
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
                // One post per run of messages: the UI thread takes them a bounded number a turn.
                udp_ = std::make_unique<UdpListener>(
                    next.udp_bind, next.udp_port, [poster, alive, inbox = inbox_, this](digimode::Message m) {
                        {
                            std::lock_guard<std::mutex> lock(inbox->mutex);
                            inbox->messages.push_back(std::move(m));
                            if (inbox->drain_due) return;
                            inbox->drain_due = true;
                        }
                        poster.post([alive, this] {
                            auto a = alive.lock();
                            if (a && *a) drain_inbox();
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
    // A lost rig link stays on the log tab until the link is back.
    if (r.connected) {
        ui_.resolve("rig");
        ui_.status(rig_status_text(r));
    } else {
        ui_.keep("rig", rig_status_text(r));
    }
    if (!r.connected || r.frequency_mhz.empty()) return;
    if (!_form_accepts_rig_values() || !follow.connected()) return;
    follow.emit(follow_of(r));
}

void StationLinks::drain_inbox() {
    drain_timer_.reset();
    std::vector<digimode::Message> batch;
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(inbox_->mutex);
        const size_t n = std::min(kMessagesPerTurn, inbox_->messages.size());
        batch.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            batch.push_back(std::move(inbox_->messages.front()));
            inbox_->messages.pop_front();
        }
        more = !inbox_->messages.empty();
        if (!more) inbox_->drain_due = false;
    }
    for (digimode::Message& m : batch) on_message(std::move(m));
    // The rest after the window's own events and timers of this turn.
    if (more) drain_timer_ = ui_.interp.after(0, [this] { drain_inbox(); });
}


FormFollow StationLinks::follow_of(const RigReading& r) const {
    FormFollow f{r.frequency_mhz, rig_mode_to_log_mode(r.rig_mode, last_status_mode_), false};
    // Without the digital program's word the data mode is a guess: a data mode the form holds stays.
    if (is_rig_data_mode(r.rig_mode) && r.rig_mode != "PKTFM" && last_status_mode_.empty()) f.rig_data_mode = true;
    return f;
}

std::optional<FormFollow> StationLinks::current_follow() const {
    if (rig_ && rig_reading_.connected && !rig_reading_.frequency_mhz.empty()) return follow_of(rig_reading_);
    if (!active_.rig_enabled && udp_) return status_follow_;
    return std::nullopt;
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
    if (!text::trim_ascii(s.mode).empty()) last_status_mode_ = text::upper_ascii(text::trim_ascii(s.mode));
    if (active_.rig_enabled || s.dial_frequency_hz == 0) return;
    const std::string mhz = format_frequency_mhz(s.dial_frequency_hz);
    std::string mode = text::upper_ascii(text::trim_ascii(s.mode));
    const std::string seen = mhz + "|" + mode;
    if (seen == last_status_follow_) return;  // only changes, so a typed value stays until the program moves
    last_status_follow_ = seen;
    status_follow_ = FormFollow{mhz, mode.empty() ? std::nullopt : std::optional<std::string>(mode), false};
    if (!_form_accepts_rig_values() || !follow.connected()) return;
    follow.emit(*status_follow_);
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
    if (policy_.on_logged_adif(a.id, key)) accept(*record, a.id, key);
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
        accept(record_of(q), q.id, digimode::contact_key(q));
    arm_hold_timer();
}

// A logged contact's record through the import mapping and the save checks into the queue,
// and into the journal unless it came from there.
void StationLinks::accept(const adif::AdifRecord& record, const std::string& program_id, const std::string& key,
                          std::optional<uint64_t> journal_seq) {
    if (!journal_) journal_ = std::make_unique<digimode::Journal>("");
    adif::MappedRecord mapped = adif::map_record(record);
    std::optional<FormProblem> problem;
    if (mapped.ok) {
        mapped.ok->contact.adif_extra = mapped.ok->adif_extra;
        problem = normalize_contact_values(mapped.ok->contact);
    }
    if (!mapped.ok || problem) {
        ++refused_;
        policy_.given_up(key);
        if (journal_seq) journal_->mark_stored({*journal_seq}, pending_.empty());
        const std::string why = mapped.ok ? problem->message : mapped.problem;
        // A contact the program logged but the log refused stays on the log tab until dismissed.
        ui_.keep("digimode_refused", "Contact from " + program_id + " not saved: " + why);
        return;
    }
    Contact c = std::move(mapped.ok->contact);
    c.lookup_source = "UDP " + program_id;
    if (queries_.fill_entity) queries_.fill_entity(c);
    uint64_t seq = 0;
    if (journal_seq) {
        seq = *journal_seq;
    } else {
        try {
            seq = journal_->append(program_id, record);
        } catch (const std::exception& e) {
            ui_.status(std::string("Digital-mode journal: ") + e.what());
        }
    }
    pending_.push_back({std::move(c), program_id, key, seq});
    schedule_flush();
}

void StationLinks::schedule_flush(std::chrono::milliseconds at_least) {
    if (flush_timer_) return;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_flush_ - std::chrono::steady_clock::now());
    wait = std::max(wait, at_least);
    flush_timer_ = ui_.interp.after(static_cast<int>(std::max<long long>(0, wait.count())), [this] {
        flush_timer_.reset();
        flush();
    });
}

// Hands the oldest queued contacts (a bounded batch) to a writer on a worker thread, through a
// connection of its own: it waits on another program's lock there, never here. A batch that is
// not stored stays queued (and in the journal) and is tried again; only after its commit are
// its contacts forgotten and their keys remembered as stored.
void StationLinks::flush() {
    if (pending_.empty() || writing_) return;
    if (!writer_) {  // contacts queued before start() (not done by the program)
        writer_ = std::make_shared<WriterConnection>();
        writer_->path = log_path_;
    }
    const size_t n = std::min(pending_.size(), kContactsPerFlush);
    std::vector<Contact> batch;
    batch.reserve(n);
    for (size_t i = 0; i < n; ++i) batch.push_back(pending_[i].contact);
    writing_ = true;
    std::weak_ptr<bool> alive = alive_;
    start_task<Written>(
        ui_.interp.poster(),
        [writer = writer_, batch = std::move(batch)] {
            Written w;
            std::lock_guard<std::mutex> one(writer_mutex());
            try {
                Database& own = writer_db(*writer);
                std::vector<Contact> fresh;
                for (const Contact& c : batch) {
                    // A resend after a restart, or a contact stored before a crash cut its journal
                    // mark: the log already holds the same contact.
                    bool logged = false;
                    own.each_logged_key(c.callsign, [&](std::string_view call, std::string_view band,
                                                        std::string_view mode, std::string_view utc) {
                        logged = logged || same_contact(identity_of(c), {call, band, mode, utc});
                    });
                    if (!logged) fresh.push_back(c);
                }
                w.ids = own.add_contacts(fresh);
            } catch (const StoreError& e) {
                w.error = e.what();
                w.locked = is_lock_error(e);
            }
            return w;
        },
        [this, alive, n](Written w) {
            auto a = alive.lock();
            if (a && *a) on_written(n, w);
        },
        [this, alive, n](std::string e) {
            auto a = alive.lock();
            if (a && *a) on_written(n, Written{{}, e, false});
        });
}

void StationLinks::on_written(size_t n, const Written& w) {
    writing_ = false;
    if (!w.error.empty()) {
        const Pending& first = pending_.front();
        if (w.locked) {
            ui_.status("Digital-mode contacts wait for the log (in use by another program): " +
                       std::to_string(pending_.size()) + " not yet stored");
            lock_reported_ = true;
            schedule_flush(kLockedRetry);
        } else {
            ui_.status("Contact with " + first.contact.callsign + " from " + first.program_id +
                       " not stored yet: " + w.error + " (kept; trying again)");
            schedule_flush(kFailedRetry);
        }
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    std::vector<uint64_t> seqs;
    seqs.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        policy_.stored(pending_[i].key);
        seqs.push_back(pending_[i].seq);
    }
    const std::string last_call = pending_[n - 1].contact.callsign, last_program = pending_[n - 1].program_id;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    try {
        journal_->mark_stored(seqs, pending_.empty());
    } catch (const std::exception& e) {
        ui_.status(std::string("Digital-mode journal: ") + e.what());
    }
    logged_ += w.ids.size();
    if (!w.ids.empty() || lock_reported_) {
        lock_reported_ = false;
        ui_.status("Logged " + last_call + " from " + last_program);
    }
    if (!w.ids.empty()) contacts_logged.emit(w.ids);
    // The next batch waits as long as this one's list refresh took, so a flood gets at most
    // half of the event loop.
    const auto now = std::chrono::steady_clock::now();
    next_flush_ = now + (now - began);
    if (!pending_.empty()) schedule_flush();
}

int StationLinks::udp_port() const { return udp_ ? udp_->port() : 0; }
uint64_t StationLinks::udp_dropped() const { return udp_ ? udp_->dropped() : 0; }
