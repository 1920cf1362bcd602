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

bool plain_number(std::string_view v) {
    if (!v.empty() && v.front() == '-') v.remove_prefix(1);
    bool digits = false, point = false;
    for (char c : v) {
        if (c >= '0' && c <= '9') digits = true;
        else if (c == '.' && !point) point = true;
        else return false;
    }
    return digits;
}

bool formula_start(std::string_view v) {
    if (v.empty()) return false;
    const char c = v.front();
    return (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') && !plain_number(v);
}

std::string field(std::string_view value) {
    const bool neutral = formula_start(value);
    if (!neutral && value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) return "'" + std::string(value);
    std::string out;
    out.reserve(value.size() + 3);
    out += '"';
    if (neutral) out += '\'';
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

void append_row(std::string& out, const Row& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) out += ',';
        out += field(row.str(i));  // null -> ""
    }
    out += kLineEnd;
}

std::string header_text(const std::vector<std::string>& columns) {
    std::string out(kBom);
    append_record(out, columns);
    return out;
}

std::string document(const std::vector<Row>& rows) {
    std::string out = header_text(header(rows));
    for (const Row& row : rows) append_row(out, row);
    return out;
}

}  // namespace csv_export
