// The CSV form of the contact log: every column of every contact, for spreadsheets.
// Pure functions of the store's rows; no Tk, no files, any thread. UTF-8 with a byte-order mark,
// CR LF after every record on every platform, quotes only where a value needs them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"

namespace csv_export {

inline constexpr std::string_view kBom = "\xEF\xBB\xBF";
inline constexpr std::string_view kLineEnd = "\r\n";

// Whether a value is a plain decimal number ("-10", "14.074"), which a spreadsheet reads as a number.
bool plain_number(std::string_view value);

// One value: bare, or in double quotes (inner quotes doubled) when it holds , " CR or LF. A value
// a spreadsheet would run as a formula (beginning with =, +, -, @, tab or CR, and no plain
// number) gets a leading apostrophe, so "=1+1" is written '=1+1 and "-10" stays -10.
std::string field(std::string_view value);

// The byte-order mark and the header record of these column names.
std::string header_text(const std::vector<std::string>& columns);

// One row's record, CR LF included, appended to `out`.
void append_row(std::string& out, const Row& row);

// The column names of the header: those of the rows in table order, or qso_utc and callsign
// when there is no row to take them from.
std::vector<std::string> header(const std::vector<Row>& rows);

// The whole file: byte-order mark, header record, one record per row in the order given.
std::string document(const std::vector<Row>& rows);

}  // namespace csv_export
