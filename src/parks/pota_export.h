// The upload files of "Export for POTA…": one ADIF file per own park and UTC day, named
// "{station}@{park}-{YYYYMMDD}.adi", built as text by pure functions and written by a separate
// step that stays inside the chosen folder. Any thread; no Tk, no SQL.
// It exists so the park programme's uploader gets MY_SIG_INFO/SIG_INFO records, one per park.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "parks/pota_contact.h"

namespace parks {

// A request the builder refuses (no station callsign), or a file that could not be written:
// what() is the text for the warning box ("{path}: {the system's error text}" for a write).
class PotaExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PotaExportRequest {
    std::string station_callsign;   // STATION_CALLSIGN and the file name; required
    std::string operator_callsign;  // OPERATOR; empty: the station callsign
    std::string program_id;         // PROGRAMID of the header (the program's name)
    std::string first_day;          // "YYYY-MM-DD", inclusive (utc_day of now by default)
    std::string last_day;           // "YYYY-MM-DD", inclusive; empty: first_day
};

// One upload file, ready to write.
struct PotaFile {
    std::string name;        // "W1AW-P@US-1234-20260314.adi"
    std::string park;        // "US-1234"
    std::string day;         // "2026-03-14"
    std::string text;        // the whole ADIF text
    int records = 0;         // records written (a park-to-park contact: one per other park)
    int contacts = 0;        // contact rows in the file
    int activation_count = 0;  // distinct callsign+band+mode, as the activation line counts
    bool valid() const;        // activation_count >= ACTIVATION_CONTACTS
};

struct PotaExport {
    std::vector<PotaFile> files;             // ordered by day, then park
    std::vector<std::string> unrecognised;   // own references passed over (not a park shape)
};

// "W1AW/P" -> "W1AW-P": the station callsign as a file-name part. Trimmed and upper-cased; "/" and every other
// character but ASCII letters, digits and "-" become "-". Empty when the callsign is blank.
std::string station_file_part(std::string_view station_callsign);

// "{station}@{park}-{YYYYMMDD}.adi", or nullopt when the park is not a park reference, the day
// is not a calendar day or the station part is empty. The result is always one plain file name.
std::optional<std::string> upload_file_name(std::string_view station_callsign, std::string_view park,
                                            std::string_view day);

// The files of the request from contact rows in any order (rows outside the day range, of a role
// that does not activate or with an unplaceable time are passed over). Records in a file are
// oldest first, ties by lower id. Throws PotaExportError when the station callsign is blank or a
// day of the range is not a calendar day.
PotaExport build_pota_export(std::span<const PotaContact> rows, const PotaExportRequest& request);

// Writes each file into `folder` through a temporary file in the same folder renamed into place,
// so a failure leaves no partial file under a final name; an existing file of that name is
// replaced. Refuses a name that is not one plain file name and a final path that exists as
// something other than a regular file (a link, a folder). Returns the paths written, in order.
// Throws PotaExportError("{path}: {reason}") at the first failure; files written before it stay.
std::vector<std::string> write_pota_files(const std::string& folder, std::span<const PotaFile> files);

// Title and text of the information box after a successful write.
inline constexpr const char* EXPORT_BOX_TITLE = "Export for POTA";
// "Wrote 2 files to {folder}:" then one line per file "{name}: {n} contacts", with
// " (not yet a valid activation)" after a park-day below 10; then, when some were passed over,
// "Passed over, park reference not recognised: {refs}". With no file:
// "No activation contacts on the chosen days."
std::string export_box_text(const PotaExport& result, std::string_view folder);

// The days of an upload as the operator types them: "" for `today`, "2026-03-14", or a range
// "2026-03-12 to 2026-03-14" (also "2026-03-12..2026-03-14"), blanks around allowed. nullopt when
// a day is not a calendar day "YYYY-MM-DD" or the first day is after the last.
struct DayRange {
    std::string first_day, last_day;
};
std::optional<DayRange> parse_day_range(std::string_view typed, std::string_view today);

}  // namespace parks
