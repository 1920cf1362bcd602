/*
 * Turns log rows into ADIF text. record looks its columns up by name, strips qso_utc down, cuts
 * the date and time out of it and tests both, then hands the begun text to rest_of_record for the
 * other fields. document writes the header and calls record from the last row to the first with
 * one shared report, so the counts add up over the file and export_status can word them. An empty
 * value disappears in tag, which is why absent columns need no test of their own.
 */
#include "adif/adif.h"

#include <charconv>


namespace adif {

namespace {

// A column's text; a null or a column the table does not have reads as "".
std::string column(const Row& row, std::string_view name) {
    const auto& cols = row.columns();
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == name) return row.str(i);
    return {};
}

// Up to `count` characters (code points) of UTF-8 text starting after `skip` characters.
std::string cut(std::string_view s, std::size_t skip, std::size_t count) {
    // next steps over a lead byte together with its continuation bytes, so on UTF-8 text neither
    // end of the cut falls inside a character. Text shorter than asked for gives what there is.
    std::size_t i = 0, cp = 0;
    auto next = [&] {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    };
    while (i < s.size() && cp < skip) { next(); ++cp; }
    std::size_t begin = i;
    for (cp = 0; i < s.size() && cp < count; ++cp) next();
    return std::string(s.substr(begin, i - begin));
}

}  // namespace

std::size_t code_points(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string tag(std::string_view name, std::string_view value) {
    if (value.empty()) return {};
    // A 64-bit count has at most 20 digits, so to_chars cannot run out of room and its error code
    // needs no test. The length counts characters: "José" is five bytes but gets 4.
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

std::string compact_time(std::string_view qso_utc) {
    std::string out;
    out.reserve(qso_utc.size());
    for (char c : qso_utc)
        if (c != '-' && c != ':' && c != ' ') out += c;
    return out;
}

namespace {

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Both characters have to exist and be digits; the callers test length and digits first.
int two(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// YYYYMMDD of a real calendar date, year 1930 or later (the ADIF Date type).
bool valid_adif_date(std::string_view d) {
    if (d.size() != 8 || !all_digits(d)) return false;
    const int y = two(d, 0) * 100 + two(d, 2), m = two(d, 4), day = two(d, 6);
    if (y < 1930 || m < 1 || m > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month test above keeps kDays[m - 1] in range. 20240229 passes against 29 days, 20230229
    // fails against 28.
    return day <= (m == 2 && leap ? 29 : kDays[m - 1]);
}

// HHMM of a real time of day (the ADIF Time type in its four-digit form).
bool valid_adif_time(std::string_view t) {
    return t.size() == 4 && all_digits(t) && two(t, 0) <= 23 && two(t, 2) <= 59;
}

// Every field after the date and time, then "<EOR>".
std::string rest_of_record(const Row& row, std::string out) {
    static constexpr std::pair<const char*, const char*> kPlain[] = {
        {"CALL", "callsign"},       {"FREQ", "frequency"},   {"BAND", "band"},     {"MODE", "mode"},
        {"RST_SENT", "rst_sent"},   {"RST_RCVD", "rst_received"}, {"GRIDSQUARE", "grid"},
        {"STATE", "state"},         {"CNTY", "county"},      {"COUNTRY", "country"},
    };
    for (const auto& [field, col] : kPlain) out += tag(field, column(row, col));
    const std::string mine = column(row, "my_pota_ref");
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
    // Already tagged, so it goes out as it stands. It follows our own fields because map_record
    // takes the first field of a name when a file is read back.
    out += column(row, "adif_extra");
    out += "<EOR>";
    return out;
}

}  // namespace

std::string record(const Row& row, ExportReport* report) {
    const std::string compact = compact_time(column(row, "qso_utc"));
    // "2024-05-01 14:32:10" compacts to 20240501143210, which gives 20240501 and 1432; seconds are
    // not exported.
    const std::string date = cut(compact, 0, 8), time = cut(compact, 8, 4);
    ExportReport ignored;
    // Without a report the counts go to a throwaway, so the code below needs no null test.
    ExportReport& r = report ? *report : ignored;
    std::string out;
    if (!valid_adif_date(date)) {
        ++r.without_date;  // a time without its date says nothing: both are left out
    } else {
        out = tag("QSO_DATE", date);
        if (valid_adif_time(time)) out += tag("TIME_ON", time);
        else ++r.without_time;
    }
    return rest_of_record(row, std::move(out));
}

std::string export_status(const ExportReport& report) {
    std::string out = "ADIF export complete";
    auto part = [&](size_t n, const char* what, const char* field) {
        if (n == 0) return;
        out += " \u2022 " + std::to_string(n) + (n == 1 ? " contact" : " contacts") + " with an unreadable " + what +
               " written without " + field;
    };
    part(report.without_date, "date", "QSO_DATE");
    part(report.without_time, "time", "TIME_ON");
    return out;
}

std::string document(const std::vector<Row>& rows, std::string_view line_end, std::string_view program_id,
                     ExportReport* report) {
    std::string out = tag("ADIF_VER", "3.1.4") + tag("PROGRAMID", program_id) + "<EOH>";
    out += line_end;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        out += record(*it, report);
        out += line_end;
    }
    return out;
}

}  // namespace adif
