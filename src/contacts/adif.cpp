/*
 * Writes contacts as ADIF text: document puts out a header and then one record per row, and record
 * passes each column through tag. An empty value produces no field at all, so a contact without a
 * grid has no GRIDSQUARE. Each field carries its length, which tells a reader where the value
 * ends. Lengths and cuts count code points, not bytes.
 */
#include "contacts/adif.h"

#include <charconv>


namespace adif {

namespace {

// A column's text; a null or a column the table does not have reads as "".
std::string column(const Row& row, std::string_view name) {
    // Looked up by name on each call, so the query may deliver its columns in any order.
    const auto& cols = row.columns();
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == name) return row.str(i);
    return {};
}

// Up to `count` characters (code points) of UTF-8 text starting after `skip` characters.
std::string cut(std::string_view s, std::size_t skip, std::size_t count) {
    // UTF-8 continuation bytes have the form 10xxxxxx. next steps over one lead byte and the
    // continuation bytes after it, so a cut cannot fall inside a character.
    std::size_t i = 0, cp = 0;
    auto next = [&] {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    };
    // If the text is shorter than skip, begin ends up at its size, where substr is still valid and
    // gives "".
    while (i < s.size() && cp < skip) { next(); ++cp; }
    std::size_t begin = i;
    for (cp = 0; i < s.size() && cp < count; ++cp) next();
    return std::string(s.substr(begin, i - begin));
}

}  // namespace

// Counts the bytes that start a character: "Zoë" has four bytes and gives 3.
std::size_t code_points(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Gives "<BAND:3>20m" for BAND and "20m".
std::string tag(std::string_view name, std::string_view value) {
    if (value.empty()) return {};
    // A 64-bit size has at most 20 digits, so 24 characters suffice and the error code can be
    // ignored.
    char len[24];
    auto [end, ec] = std::to_chars(len, len + sizeof len, code_points(value));
    (void)ec;
    std::string out;
    out.reserve(name.size() + value.size() + 8);
    out += '<';
    out += name;
    out += ':';
    out.append(len, end);
    out += '>';
    out += value;
    return out;
}

// Turns "2024-05-01 18:30:00" into "20240501183000"; record then takes "20240501" as the date and
// "1830" as the time, leaving out the seconds.
std::string compact_time(std::string_view qso_utc) {
    std::string out;
    out.reserve(qso_utc.size());
    for (char c : qso_utc)
        if (c != '-' && c != ':' && c != ' ') out += c;
    return out;
}

std::string record(const Row& row) {
    // The stored time is cut by character position without any check: date = characters 1-8,
    // time = 9-12 of the compact form. Cutting on code points keeps odd text valid UTF-8.
    const std::string compact = compact_time(column(row, "qso_utc"));
    std::string out;
    out += tag("QSO_DATE", cut(compact, 0, 8));
    out += tag("TIME_ON", cut(compact, 8, 4));
    static constexpr std::pair<const char*, const char*> kPlain[] = {
        {"CALL", "callsign"},       {"FREQ", "frequency"},   {"BAND", "band"},     {"MODE", "mode"},
        {"RST_SENT", "rst_sent"},   {"RST_RCVD", "rst_received"}, {"GRIDSQUARE", "grid"},
        {"STATE", "state"},         {"CNTY", "county"},      {"COUNTRY", "country"},
    };
    for (const auto& [field, col] : kPlain) out += tag(field, column(row, col));
    const std::string mine = column(row, "my_pota_ref");
    // MY_SIG has a fixed value that tag would not drop, so the test is needed to keep it out of
    // contacts without a park. The same holds for SIG below.
    if (!mine.empty()) {
        out += tag("MY_POTA_REF", mine);
        out += tag("MY_SIG", "POTA");
        out += tag("MY_SIG_INFO", mine);
    }
    const std::string theirs = column(row, "their_pota_ref");
    if (!theirs.empty()) {
        out += tag("POTA_REF", theirs);
        out += tag("SIG", "POTA");
        out += tag("SIG_INFO", theirs);
    }
    out += tag("COMMENT", column(row, "notes"));
    out += "<EOR>";
    return out;
}

std::string document(const std::vector<Row>& rows, std::string_view line_end, std::string_view program_id) {
    std::string out = tag("ADIF_VER", "3.1.4") + tag("PROGRAMID", program_id) + "<EOH>";
    out += line_end;
    // Goes from the last row to the first, so rows given newest first are written oldest first.
    // Without rows the result is the header alone.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        out += record(*it);
        out += line_end;
    }
    return out;
}

}  // namespace adif
