// The boundary reader on arbitrary text, as each of the three sets: a BoundarySet or a
// GeoError, never another failure; every ring, shape and feature index stays inside its
// arrays, positions are finite, and the drawing layers are built from any set it gives.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maps/geodata.h"

namespace {

void check_layer(const maps::Layer& layer, size_t features) {
    for (const maps::Shape& s : layer.shapes) {
        if (s.count < 3 || (size_t(s.first) + s.count) * 2 > layer.xy.size() || s.feature >= features) std::abort();
    }
    for (double v : layer.xy)
        if (!std::isfinite(v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    auto kind = static_cast<maps::SetKind>(data[0] % 3);
    std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        maps::BoundarySet set = maps::parse_boundaries(json, kind);
        for (const maps::Feature& f : set.list) {
            if (size_t(f.first_ring) + f.ring_count > set.rings.size()) std::abort();
            if (kind == maps::SetKind::Counties && f.key.size() < 5) std::abort();
            if (kind == maps::SetKind::Countries && f.name.empty()) std::abort();
        }
        for (const maps::Ring& r : set.rings)
            if ((size_t(r.first) + r.count) * 2 > set.xy.size()) std::abort();
        for (double v : set.xy)
            if (!std::isfinite(v)) std::abort();
        if (kind == maps::SetKind::Counties) {
            auto index = maps::index_by_key(set);
            for (const auto& [key, i] : index)
                if (i >= set.size() || set.list[i].key != key) std::abort();
            check_layer(maps::county_area_layer(set), set.size());
        } else if (kind == maps::SetKind::States) {
            check_layer(maps::state_border_layer(set), set.size());
        } else {
            check_layer(maps::world_area_layer(set), set.size());
        }
    } catch (const maps::GeoError&) {
    }
    return 0;
}
