// ADIF write-then-read: arbitrary field values of two contacts go through adif::document and
// come back unchanged through an independent reader. Input: the values separated by NUL bytes;
// each value is made valid UTF-8 first (the store only ever holds text from Tk, the park list
// decoder and the JSON readers, all valid UTF-8).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "adif_reader.h"
#include "fuzz_util.h"
#include "adif/adif.h"

namespace {

const std::vector<std::string> kColumns = {
    "id",    "qso_utc", "callsign", "frequency", "band",          "mode",       "rst_sent",
    "rst_received", "grid", "state", "county", "fips",  "notes",  "lookup_source", "created_at",
    "pota_role", "my_pota_ref", "their_pota_ref", "country"};

// ADIF field -> column, for the fields written as they are stored.
const std::pair<const char*, const char*> kPlain[] = {
    {"CALL", "callsign"},   {"FREQ", "frequency"},        {"BAND", "band"},       {"MODE", "mode"},
    {"RST_SENT", "rst_sent"}, {"RST_RCVD", "rst_received"}, {"GRIDSQUARE", "grid"}, {"STATE", "state"},
    {"CNTY", "county"},     {"COUNTRY", "country"},       {"COMMENT", "notes"},   {"POTA_REF", "their_pota_ref"},
    {"MY_POTA_REF", "my_pota_ref"}};

std::string column(const Row& r, const std::string& name) { return r.str(name); }

void expect_field(const adif_test::Fields& f, const char* name, const std::string& value) {
    auto it = f.find(name);
    if (value.empty()) {
        if (it != f.end()) std::abort();  // an empty value writes no field
    } else if (it == f.end() || it->second != value) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= in.size(); ++i)
        if (i == in.size() || in[i] == '\0') {
            parts.push_back(fuzz_util::make_valid_utf8(in.substr(start, i - start)));
            start = i + 1;
        }
    auto cols = std::make_shared<const std::vector<std::string>>(kColumns);
    std::vector<Row> rows;  // newest first, as Database::rows() gives them
    size_t p = 0;
    for (int r = 0; r < 2; ++r) {
        std::vector<std::optional<std::string>> vals;
        for (size_t c = 0; c < kColumns.size(); ++c)
            vals.push_back(c == 0 ? std::string(r == 0 ? "2" : "1") : (p < parts.size() ? parts[p++] : ""));
        rows.emplace_back(cols, std::move(vals));
    }
    std::string text = adif::document(rows, adif::kLineEnd, "Halvoran Amateur Radio Logbook");
    auto doc = adif_test::read(text);
    if (!doc) std::abort();
    if (doc->header.at("ADIF_VER") != "3.1.4" || doc->records.size() != 2) std::abort();
    for (size_t r = 0; r < 2; ++r) {
        const Row& row = rows[1 - r];  // oldest first in the file
        const auto& f = doc->records[r];
        for (const auto& [field, col] : kPlain) expect_field(f, field, column(row, col));
        std::string compact = adif::compact_time(column(row, "qso_utc"));
        std::string date = f.count("QSO_DATE") ? f.at("QSO_DATE") : "";
        std::string time = f.count("TIME_ON") ? f.at("TIME_ON") : "";
        // The date, when written, is the first 8 characters of the compact time and the time,
        // when written, the next 4; an impossible date is left out with its time.
        if (date.empty() && !time.empty()) std::abort();
        if (!date.empty() && compact.substr(0, 8) != date) std::abort();
        if (!time.empty() && compact.substr(8, 4) != time) std::abort();
        if (!column(row, "their_pota_ref").empty() && (f.at("SIG") != "POTA" || f.at("SIG_INFO") != column(row, "their_pota_ref")))
            std::abort();
        if (!column(row, "my_pota_ref").empty() &&
            (f.at("MY_SIG") != "POTA" || f.at("MY_SIG_INFO") != column(row, "my_pota_ref")))
            std::abort();
    }
    return 0;
}
