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

// One value: bare, or in double quotes (inner quotes doubled) when it holds , " CR or LF.
std::string field(std::string_view value);

// The column names of the header: those of the rows in table order, or qso_utc and callsign
// when there is no row to take them from.
std::vector<std::string> header(const std::vector<Row>& rows);

// The whole file: byte-order mark, header record, one record per row in the order given.
std::string document(const std::vector<Row>& rows);

}  // namespace csv_export
