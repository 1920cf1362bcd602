// ADIF reading and mapping of arbitrary bytes: the reader and the mapping must neither crash nor
// hand out anything but well-formed UTF-8, every mapped contact passes the save checks, and the
// kept extra fields read back as the fields they came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adif/adif.h"
#include "adif/adif_import.h"
#include "adif/adif_reader.h"
#include "contacts/qso_checks.h"
#include "fuzz_util.h"

namespace {

void check_text(const std::string& s) {
    if (!fuzz_util::valid_utf8(s)) std::abort();
}

void check_record(const adif::AdifRecord& rec) {
    for (const auto& f : rec.fields) {
        check_text(f.value);
        if (f.name.empty()) std::abort();
    }
    auto m = adif::map_record(rec, [](const std::string& state, const std::string& county) {
        return state + county;  // anything the callback gives is made digits only
    });
    if (m.ok) {
        const Contact& c = m.ok->contact;
        if (check_contact_values(c)) std::abort();
        if (!c.fips.empty() && c.fips.find_first_not_of("0123456789") != std::string::npos) std::abort();
        check_text(c.notes);
        check_text(m.ok->adif_extra);
        if (!m.ok->adif_extra.empty()) {
            // The kept text is our own ADI form: it reads back as whole fields.
            // Behind our own header, as our export writes it (lengths in characters).
            auto log = adif::read_adif("<PROGRAMID:30>Halvoran Amateur Radio Logbook<EOH>" + m.ok->adif_extra + "<EOR>",
                                       {}, "Halvoran Amateur Radio Logbook");
            if (log.records.size() != 1) std::abort();
            const adif::AdifRecord* back = &log.records[0];
            std::string again;
            for (const auto& f : back->fields) again += adif::tag(f.name, f.value);
            if (again != m.ok->adif_extra) std::abort();
        }
    } else if (m.problem.empty()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    adif::AdifReader reader(in);
    adif::AdifRecord rec;
    size_t last = 0;
    while (reader.next(rec)) {
        if (rec.number != last + 1) std::abort();
        last = rec.number;
        check_record(rec);
    }
    for (const auto& f : reader.header()) check_text(f.value);
    if (last == 0 && !reader.has_header() && !reader.error()) std::abort();
    if (auto one = adif::read_adif_record(in)) check_record(*one);
    return 0;
}
