// The ADIF (ADI flavour, version 3.1.4) form of the contact log: field tags, the compact time
// and the whole file text. Pure functions of the store's rows; no Tk, no files, any thread.
// It exists so the export format is tested byte for byte without a window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"

namespace adif {

// The line end written after the header and after each record: the platform's text line end.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// Number of Unicode code points of UTF-8 text (bytes that do not continue a sequence).
std::size_t code_points(std::string_view utf8);

// "<NAME:len>value", len in code points; "" when value is empty.
std::string tag(std::string_view name, std::string_view value);

// qso_utc with every "-", ":" and blank removed ("2024-05-01 14:32" -> "202405011432").
std::string compact_time(std::string_view qso_utc);

// What the export left out: contacts whose stored qso_utc gives no valid ADIF date (YYYYMMDD, a
// real date from 1930 on) are written without QSO_DATE and TIME_ON; contacts with a valid date
// but no valid HHMM time are written without TIME_ON.
struct ExportReport {
    size_t without_date = 0;
    size_t without_time = 0;
};

// One contact's fields and "<EOR>", without the line end. Missing or null columns count as empty.
// A row with an `adif_extra` column (the fields an import kept that have no column of their
// own, already in "<NAME:len>value" form) has that text written after our fields. QSO_DATE and
// TIME_ON are written only when they are valid ADIF values; what was left out is counted into
// `report` (added to, not reset) when one is given.
std::string record(const Row& row, ExportReport* report = nullptr);

// The whole file: header line (PROGRAMID program_id), then one line per contact oldest first.
// `rows` is in the order Database::rows() gives (newest first); the records are written in
// exactly the reverse order.
std::string document(const std::vector<Row>& rows, std::string_view line_end, std::string_view program_id,
                     ExportReport* report = nullptr);

// "ADIF export complete", followed by " • 2 contacts with an unreadable date written without
// QSO_DATE" and " • 1 contact with an unreadable time written without TIME_ON" when they apply.
std::string export_status(const ExportReport& report);

}  // namespace adif
