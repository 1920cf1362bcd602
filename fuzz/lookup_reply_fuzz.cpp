// The callsign service's and the census service's reply readers on arbitrary bodies: a result or
// a LookupError, never another failure. A reply that is read gives form values of valid UTF-8
// and the country the lookup always sets; census FIPS text is at least five characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lookup/lookup_parse.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        try {
            lookup::CallookReply reply = lookup::parse_callook(body);
            if (reply.result.country != lookup::COUNTRY_USA || !reply.result.fips.empty()) std::abort();
            for (const auto& [key, value] : reply.result.ordered())
                if (!fuzz_util::valid_utf8(value)) std::abort();
            if (reply.coordinates) {
                const auto& [lat, lon] = *reply.coordinates;
                if (lat.empty() || lon.empty()) std::abort();
                std::string url = lookup::census_address("https://census.invalid", lat, lon);
                if (url.find_first_of(" \r\n#") != std::string::npos) std::abort();
            }
        } catch (const lookup::LookupError&) {
        }
    } else {
        lookup::LookupResult result;
        result.fips = "01001";
        try {
            lookup::apply_census(body, result);
        } catch (const lookup::LookupError&) {
        }
        if (!result.fips.empty() && result.fips.size() < 5) std::abort();
        for (const auto& [key, value] : result.ordered())
            if (!fuzz_util::valid_utf8(value)) std::abort();
    }
    std::string call(body.substr(0, 40));
    std::string url = lookup::callook_address("https://callook.invalid/", call);
    if (url.find_first_of(" \r\n#?") != std::string::npos) std::abort();
    return 0;
}
