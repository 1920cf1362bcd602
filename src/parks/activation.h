// The activation count of the park programme: distinct callsign+band+mode per own park and UTC
// day, and the lines shown under the POTA frame. Pure functions of contact rows, any thread.
// It exists so the log tab's line and the upload files count alike, without a window or SQL.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parks/pota_contact.h"

namespace parks {

// Contacts needed from one park in one UTC day for a valid activation.
inline constexpr int ACTIVATION_CONTACTS = 10;

// Whether a contact of this stored role counts for its own parks (domain/pota.h).
bool activates(std::string_view pota_role);

// "YYYY-MM-DD", the UTC day of a stored contact time, or nullopt when the text does not begin
// with four digits, "-", two digits, "-", two digits of a real calendar date.
std::optional<std::string> contact_day(std::string_view qso_utc);

// "YYYY-MM-DD" of the UTC day holding the time point.
std::string utc_day(std::chrono::system_clock::time_point t);

// The count key of one contact: callsign, band and mode trimmed and upper-cased (ASCII),
// separated by a byte no field holds.
std::string contact_key(const PotaContact& c);

// Counts per own park and UTC day. Rows may come in any order and from any range; rows whose
// role does not activate, whose time has no day, or whose callsign is blank are passed over.
// Own parks are read with split_refs; a contact of a two-fer counts for each of its parks.
class ActivationTally {
public:
    using ParkDay = std::pair<std::string, std::string>;  // park, "YYYY-MM-DD"

    void add(const PotaContact& c);
    void add(std::span<const PotaContact> rows) {
        for (const auto& c : rows) add(c);
    }
    // Takes back a contact added before (its old values after an edit, or a deleted one), so an
    // edit is remove(old) then add(new). A contact never added changes nothing.
    void remove(const PotaContact& c);
    // Distinct callsign+band+mode of the park on the day; 0 when none.
    int count(std::string_view park, std::string_view day) const;
    // Every park-day with at least one contact, ordered by park then day.
    std::vector<std::pair<ParkDay, int>> all() const;

private:
    std::map<ParkDay, std::unordered_map<std::string, int>> keys_;  // contact key -> rows with that key
};

// Convenience: the tally of the rows.
ActivationTally tally(std::span<const PotaContact> rows);

// "US-1234 today (UTC): 7 of 10 contacts", or at 10 and more
// "US-1234 today (UTC): 12 contacts • activation valid".
std::string activation_line(std::string_view park, int count);

// The lines under the POTA frame: none unless `role` activates; otherwise one per recognised
// park of the form's own-park field (split_refs, is_park_ref), counted on `today`.
std::vector<std::string> activation_lines(std::string_view role, std::string_view my_pota_field,
                                          const ActivationTally& counts, std::string_view today);

// "YYYY-MM-DD" of the day after a calendar day ("2026-02-28" -> "2026-03-01"), or nullopt when
// `day` is not one (contact_day rules).
std::optional<std::string> day_after(std::string_view day);

// The start of the next UTC day after t (the instant the activation line rolls over).
std::chrono::system_clock::time_point next_utc_midnight(std::chrono::system_clock::time_point t);

}  // namespace parks
