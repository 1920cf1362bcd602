// The solar feed reader on arbitrary bodies: a record or a FeedError, never another failure;
// the panel's lines of any record it gives are built without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "propagation/feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        PropagationRecord rec = propagation::parse_feed(body);
        auto lines = propagation::panel_lines(rec);
        if (lines.size() != 6) std::abort();
        (void)propagation::updated_status(rec);
        (void)propagation::high_band_rating(propagation::feed_number(rec.sfi), propagation::feed_number(rec.k));
        (void)propagation::panel_box(800, lines.size());
    } catch (const propagation::FeedError&) {
    }
    (void)propagation::feed_number(body);
    (void)propagation::trim(body);
    return 0;
}
