// Matching the confirmations a QSL service reports (LoTW, eQSL) to the contacts of the log: by
// callsign, band and a start within 30 minutes, the mode as logged first, then its mode group.
// Pure, any thread; the store reads the log and writes what matched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qslservices {

// "CW", "PHONE", "IMAGE" or "DATA" (every other mode, FT4 and FT8 among them); "" for "".
std::string mode_group(std::string_view mode);

// Seconds since 1970-01-01 00:00 UTC of a stored qso_utc ("2024-05-01 14:32", seconds optional,
// "T" allowed), or of an ADIF QSO_DATE and TIME_ON ("20240501", "1432" or "143205"). -1 when it
// is no valid time.
int64_t utc_seconds(std::string_view qso_utc);
int64_t adif_seconds(std::string_view date, std::string_view time);

// One confirmation of a service's report.
struct Confirmation {
    std::string callsign, band, mode, submode, mode_group;  // mode_group: the service's own, may be ""
    int64_t start = -1;                                     // utc seconds of QSO_DATE and TIME_ON
    std::string qso_date, time_on;                          // as reported, for the unmatched list
    std::string received_date;                              // QSLRDATE, YYYYMMDD
    std::string grid, state, county;
    int cq_zone = 0, itu_zone = 0, dxcc = 0;
};

// What the matcher needs of a logged contact: views into texts that outlive the matching.
struct LoggedContact {
    long long id = 0;
    std::string_view callsign, band, mode;
    int64_t start = -1;
};

// For each confirmation, in order, the id of its contact, or 0 when none is found or when more
// than one fits equally well. Candidates: same callsign (letter case aside), same band (letter
// case aside), start within 30 minutes. Those with the mode as logged (the report's MODE or
// SUBMODE) come first; when there are none, those in the same mode group. Of several, the
// closest in time when it is the only closest.
std::vector<long long> match_confirmations(const std::vector<LoggedContact>& log,
                                           const std::vector<Confirmation>& confirmations);

}  // namespace qslservices
