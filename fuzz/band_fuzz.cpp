// frequency_to_band on arbitrary text: always one of the fourteen band names, and blind to
// white space around the number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "contacts/band.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::set<std::string> names = {"160m", "80m", "60m", "40m", "30m", "20m", "17m",
                                                "15m", "12m", "10m", "6m", "2m", "70cm", "Other"};
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string band = frequency_to_band(text);
    if (!names.count(band)) std::abort();
    if (frequency_to_band(" \t" + text + "\r\n") != band) std::abort();
    return 0;
}
