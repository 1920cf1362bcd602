// Contact keys and the hold-then-save rule for digital-mode contacts.
#include "station/digimode_log_policy.h"
#include "platform/text.h"

#include <charconv>
#include <cmath>

#include "contacts/band.h"
#include "station/rig.h"

namespace digimode {
namespace {

// Decides which reports of a contact get saved when a program may announce the same one both as a
// QSO Logged message and as an ADIF record. Both forms are reduced to a text key of call, band,
// mode and UTC minute, so they can be compared. A QSO Logged message is held for a while; an ADIF
// record arriving meanwhile takes its place, otherwise take_due() releases it. Keys of saved
// contacts are remembered, up to a limit, to refuse repeats.
std::string trimmed_upper(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

bool digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

// Returns an empty key when the call is blank or the time is shorter than "2024-05-01 12:34";
// callers treat that as "cannot be compared". Anything after the minute is cut off. A frequency
// takes precedence over the band text, and a submode over the mode.
std::string contact_key(std::string_view call, std::string_view frequency_mhz, std::string_view band,
                        std::string_view mode, std::string_view submode, std::string_view utc_minute) {
    std::string c = trimmed_upper(call);
    std::string t(utc_minute.substr(0, 16));
    if (c.empty() || t.size() != 16) return {};
    std::string b;
    std::string f = trimmed_upper(frequency_mhz);
    if (!f.empty()) {
        b = frequency_to_band(f);
        // Outside the known bands the rounded kHz stands in for the band, so 13.5 MHz gives
        // "kHz13500" and contacts on different odd frequencies keep different keys.
        if (b == "Other") {
            double mhz = 0;
            auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), mhz);
            if (ec == std::errc() && std::isfinite(mhz))
                b = "kHz" + std::to_string(static_cast<long long>(std::llround(mhz * 1000.0)));
        }
    }
    if (b.empty()) b = text::lower_ascii(trimmed_upper(band));
    std::string m = trimmed_upper(submode);
    if (m.empty()) m = trimmed_upper(mode);
    return c + "|" + b + "|" + m + "|" + t;
}

std::string contact_key(const QsoLogged& q) {
    std::string when = q.time_on.valid() ? q.time_on.utc_text() : q.time_off.utc_text();
    std::string freq = q.tx_frequency_hz ? format_frequency_mhz(q.tx_frequency_hz) : "";
    return contact_key(q.dx_call, freq, "", q.mode, "", when);
}

std::string adif_contact_key(std::string_view call, std::string_view freq, std::string_view band,
                             std::string_view mode, std::string_view submode,
                             std::string_view qso_date, std::string_view time_on) {
    // Dates and times of any other shape give no key. "20240501" with "123456" or "1234" becomes
    // "2024-05-01 12:34", the layout contact_key expects.
    if (qso_date.size() != 8 || !digits(qso_date)) return {};
    if ((time_on.size() != 4 && time_on.size() != 6) || !digits(time_on)) return {};
    std::string when = std::string(qso_date.substr(0, 4)) + "-" + std::string(qso_date.substr(4, 2)) + "-" +
                       std::string(qso_date.substr(6, 2)) + " " + std::string(time_on.substr(0, 2)) + ":" +
                       std::string(time_on.substr(2, 2));
    return contact_key(call, freq, band, mode, submode, when);
}

LogPolicy::LogPolicy(std::chrono::milliseconds hold, size_t remembered)
    : hold_(hold), remembered_(remembered ? remembered : 1) {}

// A key already present keeps its place, so the one first saved longest ago is forgotten first:
// with room for two, saving A, B, A, C drops A.
void LogPolicy::remember(const std::string& key) {
    if (key.empty() || !saved_set_.insert(key).second) return;
    saved_order_.push_back(key);
    while (saved_order_.size() > remembered_) {
        saved_set_.erase(saved_order_.front());
        saved_order_.pop_front();
    }
}

// Returns false for a repeat of a saved or still held contact. A message without a key cannot be
// matched, so it is always held.
bool LogPolicy::on_qso_logged(QsoLogged q, Clock::time_point now) {
    std::string key = contact_key(q);
    if (!key.empty()) {
        if (seen(key)) return false;
        for (const Held& h : held_)
            if (h.key == key) return false;
    }
    held_.push_back({std::move(q), std::move(key), now + hold_});
    return true;
}

bool LogPolicy::on_logged_adif(const std::string& program_id, const std::string& key) {
    adif_senders_.insert(program_id);
    if (!key.empty() && seen(key)) return false;  // a resend: leave held messages alone
    // The held QSO Logged this new record copies: the same contact, else (the two keys came
    // out differently) the program's oldest held message, since it sends one copy of each.
    auto match = held_.end();
    if (!key.empty())
        for (auto it = held_.begin(); it != held_.end() && match == held_.end(); ++it)
            if (it->key == key) match = it;
    // Runs only if no key matched, and also serves records that have no key.
    for (auto it = held_.begin(); it != held_.end() && match == held_.end(); ++it)
        if (it->qso.id == program_id) match = it;
    if (match != held_.end()) held_.erase(match);
    remember(key);
    return true;
}

// Looks only at the front, which relies on one hold time for all and on callers passing times that
// do not go backwards. Each released key is remembered, so an ADIF copy arriving later is refused.
std::vector<QsoLogged> LogPolicy::take_due(Clock::time_point now) {
    std::vector<QsoLogged> due;
    while (!held_.empty() && held_.front().due <= now) {
        Held h = std::move(held_.front());
        held_.pop_front();
        if (!h.key.empty() && seen(h.key)) continue;
        remember(h.key);
        due.push_back(std::move(h.qso));
    }
    return due;
}

std::optional<LogPolicy::Clock::time_point> LogPolicy::next_due() const {
    if (held_.empty()) return std::nullopt;
    return held_.front().due;
}

}  // namespace digimode
