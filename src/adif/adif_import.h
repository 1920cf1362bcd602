// Turning ADIF records of other programs into the log's contacts: field mapping, the fields kept
// for export, the checks a contact must pass, and the duplicates rule. Pure, no SQL, any thread
// (the background import task maps; the UI thread stores).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "adif/adif_reader.h"
#include "store/contact_store.h"

namespace adif {

inline constexpr std::string_view kImportSource = "ADIF import";

// A contact read from a record, ready for the store: `adif_extra` holds the record's fields that
// have no column ("<NAME:len>value" run together, lengths in code points, in file order), for the
// qsos column of that name, which the export writes back after our fields.
struct ImportedContact {
    Contact contact;
    std::string adif_extra;
    size_t record_number = 0;
};

// One record's outcome: the contact, or why the record cannot be imported ("Record 12: no
// callsign (CALL)").
struct MappedRecord {
    std::optional<ImportedContact> ok;
    std::string problem;
};

// FIPS code of a county by its state code and name ("CT", "Hartford" -> "09003"), "" when not
// known. May be empty (no county boundaries loaded).
using FipsLookup = std::function<std::string(const std::string& state, const std::string& county)>;

// The log's contact of one record:
// - QSO_DATE + TIME_ON -> qso_utc "YYYY-MM-DD HH:MM" (seconds of a six-digit TIME_ON dropped);
//   both must be present and valid.
// - CALL trimmed and upper-cased, must be a valid callsign; FREQ must be empty or a positive
//   number (a decimal comma is read as a point).
// - band from the frequency, else the record's BAND when it names one of our bands, else "Other".
// - MODE upper-cased ("Other" when absent); for a container mode (MFSK, PSK, OLIVIA, ...) its
//   SUBMODE is the mode ("FT4" of MFSK/FT4). A SUBMODE not used so is kept with the extra fields.
// - CNTY "CT,Hartford": county "Hartford", and state "CT" when STATE is empty; fips from `fips`.
// - notes: COMMENT and NOTES, joined by " • " when both are present.
// - my_pota_ref from MY_POTA_REF, else MY_SIG_INFO when MY_SIG is POTA; their_pota_ref likewise
//   from POTA_REF or SIG/SIG_INFO; pota_role "Activator", "Hunter", "Park-to-Park" or "Not POTA".
// - lookup_source "ADIF import".
// An incomplete record (the file ended before its <EOR>) is refused.
MappedRecord map_record(const AdifRecord& record, const FipsLookup& fips = {});

// Whether an ADIF MODE is a family whose SUBMODE names the mode operators use.
bool is_container_mode(std::string_view mode);

// The logged contacts' (callsign, band, mode, time), answering whether a new one repeats one:
// the same callsign, band and mode (letter case aside) within 2 minutes. A stored time that is no
// valid date/time repeats only the very same text.
class DuplicateIndex {
public:
    void reserve(size_t n) { keys_.reserve(n); }
    void add(std::string_view call, std::string_view band, std::string_view mode, std::string_view qso_utc);
    bool seen(std::string_view call, std::string_view band, std::string_view mode, std::string_view qso_utc) const;
    // seen(), and add() when not seen: true when the contact is new.
    bool add_if_new(const Contact& c);

private:
    static std::string key(std::string_view call, std::string_view band, std::string_view mode);
    struct Times {
        std::vector<int64_t> seconds;      // sorted
        std::vector<std::string> unparsed; // stored texts that are no valid date/time
    };
    std::unordered_map<std::string, Times> keys_;
};

}  // namespace adif
