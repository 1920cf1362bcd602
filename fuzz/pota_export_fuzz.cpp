// Park reference fields and upload files: arbitrary contact values and station callsigns go
// through split_refs and build_pota_export; every file must be one plain name in the folder and
// read back through the independent reader with the park and day of its name. Input: values
// separated by NUL bytes, made valid UTF-8 first (the store only ever holds valid UTF-8).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "adif_reader.h"
#include "fuzz_util.h"
#include "parks/activation.h"
#include "parks/pota_export.h"
#include "contacts/pota_refs.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_field(std::string_view field) {
    auto refs = parks::split_refs(field);
    for (const auto& r : refs) {
        check(!r.empty() && r.find(',') == std::string::npos);
        check(r.front() != ' ' && r.back() != ' ');
        for (char c : r) check(!(c >= 'a' && c <= 'z'));
    }
    std::string stored = parks::join_refs(refs);
    check(parks::normalize_refs(stored) == stored);
    check(parks::split_refs(stored) == refs);
    auto bad = parks::first_unrecognised_ref(field);
    for (const auto& r : refs) {
        if (bad && r == *bad) break;
        check(parks::is_park_ref(r));  // every reference before the first bad one passes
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
    size_t p = 0;
    auto next = [&]() -> std::string { return p < parts.size() ? parts[p++] : std::string(); };
    const std::string station = next();
    std::vector<parks::PotaContact> rows;
    for (int r = 0; r < 3; ++r) {
        parks::PotaContact c;
        c.id = r;
        c.qso_utc = "2026-03-14 " + next();
        c.callsign = next();
        c.band = next();
        c.mode = next();
        c.frequency = next();
        c.pota_role = (r % 2) ? "Park-to-Park" : "Activator";
        c.my_pota_ref = next();
        c.their_pota_ref = next();
        check_field(c.my_pota_ref);
        check_field(c.their_pota_ref);
        rows.push_back(std::move(c));
    }

    parks::PotaExportRequest req;
    req.station_callsign = station;
    req.program_id = "Halvoran Amateur Radio Logbook";
    req.first_day = "2026-03-14";
    parks::PotaExport out;
    try {
        out = parks::build_pota_export(rows, req);
    } catch (const parks::PotaExportError&) {
        check(parks::station_file_part(station).empty());
        return 0;
    }
    for (const auto& f : out.files) {
        check(parks::is_park_ref(f.park));
        check(parks::upload_file_name(station, f.park, f.day) == f.name);
        check(f.name.find('/') == std::string::npos && f.name.find('\\') == std::string::npos);
        check(f.name.find("..") == std::string::npos);
        check(f.activation_count <= f.contacts && f.contacts <= f.records);
        auto doc = adif_test::read(f.text);
        check(doc.has_value());
        check(doc->records.size() == static_cast<size_t>(f.records));
        for (const auto& rec : doc->records) {
            check(rec.at("MY_SIG_INFO") == f.park && rec.at("MY_POTA_REF") == f.park);
            check(rec.at("QSO_DATE") == "20260314");
            check(rec.at("MY_SIG") == "POTA");
        }
    }
    return 0;
}
