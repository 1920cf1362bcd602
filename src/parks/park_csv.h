// The official park list reader: decodes the downloaded CSV body and builds park records.
// Pure and thread-free (the download worker calls it), no Tk and no SQL.
// It exists so that the list's own rules (BOM, U+FFFD, header keys, `pick`) are one tested module.
#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "domain/park_record.h"

namespace parks {

// The reply could not be read as CSV at all (a quoted field that never closes).
class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The worker's own rejection of a reply without one usable park.
inline constexpr const char* NO_PARK_RECORDS = "The downloaded file contained no recognizable park records";

// The bytes as UTF-8 text: a leading byte-order mark dropped, every maximal invalid sequence
// (and every NUL byte) replaced by U+FFFD.
std::string decode_utf8(std::string_view bytes);

// Splits CSV text into records of fields: fields may be quoted ("" is one quote; commas and
// line breaks inside quotes are kept), records end with LF, CR LF or a lone CR, blank lines
// give no record. Text after a closing quote is kept as it stands. Throws CsvError when a
// quoted field is still open at the end of the text. on_record sees each record's fields
// (views valid only during the call) and returns false to stop reading.
void read_csv(std::string_view text, const std::function<bool(std::span<const std::string_view>)>& on_record);

// Header key: lower-cased (ASCII), every "_" and blank removed.
std::string header_key(std::string_view name);

// A park number as stored: trimmed, ASCII letters upper-cased.
std::string park_reference(std::string_view text);

// Park records of the list body in file order; records without a reference or a name are
// skipped. Empty when none is usable. Throws CsvError on unreadable CSV.
std::vector<ParkRecord> parse_park_list(std::string_view body);

// The same records handed over batch_size at a time (the last batch may be shorter), so a large
// list is stored without every record held: on_batch returns false to stop reading. Returns the
// records handed over. Throws CsvError as above (after the batches before the damage).
size_t read_park_list(std::string_view body, size_t batch_size,
                      const std::function<bool(std::span<const ParkRecord>)>& on_batch);

}  // namespace parks
