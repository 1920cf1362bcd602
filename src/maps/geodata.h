// Boundary sets (counties, states, countries) parsed once from GeoJSON into compact per-ring
// coordinate arrays, and the view-independent drawing layers prepared from them.
// Pure code, any thread: workers parse downloaded bodies here; the UI thread only reads results.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "maps/projection.h"

namespace maps {

enum class SetKind { Counties, States, Countries };

// A boundary file that cannot be read or is not a GeoJSON object with a features array.
class GeoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Ring {
    uint32_t first = 0, count = 0;  // positions in BoundarySet::xy (pairs of lon, lat)
    bool outer = false;             // the first ring of its polygon
};

struct Feature {
    std::string key;        // counties: the county key; others ""
    std::string name;       // counties: properties.NAME ("" when absent); countries: the country name
    bool has_name = false;  // counties: properties.NAME is text
    uint32_t first_ring = 0, ring_count = 0;
};

// One boundary file in file order. Geometry other than Polygon/MultiPolygon gives no rings.
struct BoundarySet {
    std::vector<Feature> list;
    std::vector<Ring> rings;
    std::vector<double> xy;  // lon, lat, lon, lat, ...

    size_t size() const { return list.size(); }
    bool empty() const { return list.empty(); }
};

// The county key: JSON string id unchanged, integer id in decimal, else ""; then left-padded
// with 0 to five characters (longer text stays whole).
std::string pad_county_key(std::string id);

// Parses GeoJSON text (UTF-8). Throws GeoError on a JSON syntax error, a document that is not an
// object, or malformed features or coordinates.
BoundarySet parse_boundaries(std::string_view json, SetKind kind);
// Reads and parses a file. Throws GeoError.
BoundarySet load_boundary_file(const std::string& path, SetKind kind);

// County key -> index into list; the later feature wins a shared key.
std::unordered_map<std::string, uint32_t> index_by_key(const BoundarySet& set);

// One drawable shape: positions (already moved into their inset in the county scope) in
// Layer::xy, and the feature it belongs to.
struct Shape {
    uint32_t first = 0, count = 0;
    uint32_t feature = 0;
};

// The shapes of one map layer, independent of canvas size, zoom and pan.
struct Layer {
    std::vector<Shape> shapes;
    std::vector<double> xy;
};

// The county-scope window on positions as read: lon -180..-65, lat 17..72, ends included.
inline bool in_county_window(double lon, double lat) {
    return lon >= -180 && lon <= -65 && lat >= 17 && lat <= 72;
}

// A county-scope ring's inset (maps/projection.h) is decided once for the whole ring from the
// centre of the bounding box of its kept positions.
// County areas: outer rings, window filter, per-ring inset, at least 3 positions.
Layer county_area_layer(const BoundarySet& counties);
// State borders: every ring, window filter, per-ring inset, at least 3 positions.
Layer state_border_layer(const BoundarySet& states);
// Country areas: outer rings, split where consecutive longitudes jump by more than 180 degrees
// (a ring crossing the antimeridian), each piece with at least 3 positions.
Layer world_area_layer(const BoundarySet& countries);

}  // namespace maps
