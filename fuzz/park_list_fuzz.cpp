// The park list reader on arbitrary bodies: records or a CsvError, never another failure.
// Every record it gives has a stored-form reference and a name, and holds only UTF-8 text
// without NUL bytes (what reaches the store and the selector's widgets).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_util.h"
#include "parks/park_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string text = parks::decode_utf8(body);
    if (!fuzz_util::valid_utf8(text) || text.find('\0') != std::string::npos) std::abort();
    if (text.rfind("\xEF\xBB\xBF", 0) != 0 && parks::decode_utf8(text) != text) std::abort();
    try {
        for (const ParkRecord& r : parks::parse_park_list(body)) {
            if (r.reference.empty() || r.name.empty()) std::abort();
            if (parks::park_reference(r.reference) != r.reference) std::abort();
            for (const std::string* f : {&r.reference, &r.name, &r.location, &r.grid, &r.latitude, &r.longitude, &r.active})
                if (!fuzz_util::valid_utf8(*f) || f->find('\0') != std::string::npos) std::abort();
        }
    } catch (const parks::CsvError&) {
    }
    return 0;
}
