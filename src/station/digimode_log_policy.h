// Which logged contacts from the digital-mode programs are saved: the identity key of a contact
// (callsign, band, mode, minute of the start) and the policy that a program's QSO Logged message
// is saved from its own fields only when no Logged ADIF copy of it comes. Pure, one owner
// thread (the UI thread, which does the saving); it exists so each contact is saved once.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "station/digimode_udp.h"

namespace digimode {

// "K1ABC|20m|FT8|2024-05-01 12:34": upper-cased call; the band of the frequency in MHz (or,
// without a frequency, the band name given, or for a frequency outside the band table the kHz);
// the mode upper-cased, the submode instead when one is given (ADIF sends FT4 as MFSK + FT4);
// the start time "YYYY-MM-DD HH:MM" (seconds cut, as the programs' ADIF copies often carry only
// the minute). Empty when the call or the time is missing. Two keys name the same contact by the
// "same contact" rule (contacts/same_contact.h) on their parts: see same_logged_contact().
std::string contact_key(std::string_view call, std::string_view frequency_mhz, std::string_view band,
                        std::string_view mode, std::string_view submode, std::string_view utc_minute);

// Whether two contact keys name the same contact: the one "same contact" rule on their callsign,
// band, mode and start. Empty keys name no contact.
bool same_logged_contact(std::string_view a, std::string_view b);

// The key of a QSO Logged message (time on, else time off; the Tx frequency).
std::string contact_key(const QsoLogged& q);

// The key from the ADIF fields of a Logged ADIF record: CALL, FREQ (MHz), BAND, MODE, SUBMODE,
// QSO_DATE ("YYYYMMDD") and TIME_ON ("HHMM" or "HHMMSS").
std::string adif_contact_key(std::string_view call, std::string_view freq, std::string_view band,
                             std::string_view mode, std::string_view submode,
                             std::string_view qso_date, std::string_view time_on);

// The saving rule. A program that sends Logged ADIF sends QSO Logged for the same contact just
// before it, so every QSO Logged is held for a short time (default 100 ms, inside the goal of
// "in the list within 200 ms"): a Logged ADIF copy arriving meanwhile (same key, or else the
// oldest held message of the same program) replaces it and the ADIF record is saved; when none
// arrives the QSO Logged is saved from its own fields by take_due(). A contact handed out for
// saving is queued under its key until the owner says it was stored (then its key is remembered,
// the last `remembered` of them) or given up; a resend of a queued or stored contact is dropped,
// a resend of one given up is saved again.
class LogPolicy {
public:
    using Clock = std::chrono::steady_clock;
    explicit LogPolicy(std::chrono::milliseconds hold = std::chrono::milliseconds(100),
                       size_t remembered = 4096);

    // A QSO Logged arrived; false when it is a copy of a saved or held contact (dropped).
    bool on_qso_logged(QsoLogged q, Clock::time_point now);
    // A Logged ADIF arrived, with the key of its record. True: save the ADIF record.
    bool on_logged_adif(const std::string& program_id, const std::string& key);
    // The held QSO Logged messages whose hold has passed: save each from its own fields.
    std::vector<QsoLogged> take_due(Clock::time_point now);
    // When take_due() next returns something (arm a timer for it); nothing when none is held.
    std::optional<Clock::time_point> next_due() const;

    // A contact of this key is queued for saving from elsewhere (the journal read at start).
    void queued(const std::string& key);
    // Its commit is done (or the log held it already): a resend is dropped from now on.
    void stored(const std::string& key);
    // It will not be stored (refused by the checks): a resend is looked at afresh.
    void given_up(const std::string& key);

    bool sends_adif(const std::string& program_id) const { return adif_senders_.count(program_id) > 0; }
    size_t held() const { return held_.size(); }
    size_t queued_count() const { return queued_.size(); }

private:
    struct Held {
        QsoLogged qso;
        std::string key;
        Clock::time_point due;
    };
    bool seen(const std::string& key) const;  // remembered as saved, or handed out for saving
    void remember(const std::string& key);

    std::chrono::milliseconds hold_;
    size_t remembered_;
    std::deque<Held> held_;  // in arrival order, so due times are ascending
    std::deque<std::string> saved_order_;
    // The remembered keys by their callsign, band and mode part.
    std::unordered_multimap<std::string, std::string> saved_by_part_;
    std::unordered_set<std::string> queued_;  // handed out for saving, commit not yet done
    std::set<std::string, std::less<>> adif_senders_;
};

}  // namespace digimode
