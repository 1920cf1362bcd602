/*
 * Builds the whole CSV text in memory, passing the header and each row through the same
 * append_record(), which quotes values with field(). The column names come from the first row
 * alone, so the rows must share its column order.
 */
#include "adif/csv_export.h"

namespace csv_export {

namespace {

void append_record(std::string& out, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += field(values[i]);
    }
    out += kLineEnd;
}

}  // namespace

std::string field(std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
    std::string out;
    // Counts the two outer quotes only; doubled inner quotes can grow it further, as a"b becomes
    // "a""b".
    out.reserve(value.size() + 2);
    out += '"';
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::vector<std::string> header(const std::vector<Row>& rows) {
    if (rows.empty()) return {"qso_utc", "callsign"};
    return rows.front().columns();
}

std::string document(const std::vector<Row>& rows) {
    std::string out(kBom);
    append_record(out, header(rows));
    std::vector<std::string> values;
    for (const Row& row : rows) {
        values.clear();
        for (std::size_t i = 0; i < row.size(); ++i) values.push_back(row.str(i));  // null -> ""
        append_record(out, values);
    }
    return out;
}

}  // namespace csv_export
