// maidenhead_to_latlon on arbitrary text: a place on the globe or nothing, the same for any
// letter case and surrounding white space.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "maps/maidenhead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto p = maidenhead_to_latlon(text);
    if (p) {
        auto [lat, lon] = *p;
        if (!std::isfinite(lat) || !std::isfinite(lon) || lat <= -90 || lat >= 90 || lon <= -180 || lon >= 180)
            std::abort();
    }
    std::string swapped = text;
    for (char& c : swapped) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (maidenhead_to_latlon(" " + swapped + "\t") != p) std::abort();
    return 0;
}
