// normalize_country on arbitrary bytes (country names come from the boundary file, the form and
// the store): never fails, and a normalised name of valid UTF-8 normalises to itself (removing a
// "." may join stray bytes of invalid text into a new character).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_util.h"
#include "maps/colors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name(reinterpret_cast<const char*>(data), size);
    std::string once = maps::normalize_country(name);
    if (fuzz_util::valid_utf8(name) && maps::normalize_country(once) != once) std::abort();
    if (maps::country_area_key(name) != "WORLD:" + once) std::abort();
    return 0;
}
