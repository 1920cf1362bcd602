/*
 * Reads GeoJSON boundaries with simdjson into a BoundarySet and turns such sets into layers of
 * shapes for the map. Text and file input meet in from_document, which appends coordinates, rings
 * and features to flat arrays that refer to one another by index, and malformed structure ends in
 * a GeoError. The layer builders walk features, then rings, and copy the points they keep, so a
 * layer has its own coordinates but its shapes still name features by their index in the set. The
 * county scope filters points by a window and moves rings into insets; the world layer cuts rings
 * at the 180° meridian.
 */
#include "maps/geodata.h"

#include <algorithm>
#include <cmath>

#include <simdjson.h>

namespace maps {

namespace dom = simdjson::dom;

// Restores leading zeros: "1001" becomes "01001". Five characters or more stay as they are, and an
// empty id becomes "00000".
std::string pad_county_key(std::string id) {
    if (id.size() < 5) id.insert(0, 5 - id.size(), '0');
    return id;
}

namespace {

[[noreturn]] void fail(simdjson::error_code e) { throw GeoError(simdjson::error_message(e)); }

// A numeric id has no leading zeros, which pad_county_key makes up for. Types other than strings
// and whole numbers give an empty text.
std::string id_text(dom::element id) {
    switch (id.type()) {
        case dom::element_type::STRING: return std::string(std::string_view(id));
        case dom::element_type::INT64: return std::to_string(int64_t(id));
        case dom::element_type::UINT64: return std::to_string(uint64_t(id));
        default: return "";
    }
}

// Text member `key` of obj when it is a non-empty string.
bool text_member(dom::object obj, const char* key, std::string& out) {
    dom::element v;
    if (obj[key].get(v) != simdjson::SUCCESS) return false;
    std::string_view s;
    if (v.get(s) != simdjson::SUCCESS) return false;
    out.assign(s);
    return true;
}

void add_ring(BoundarySet& set, dom::array ring, bool outer) {
    Ring r;
    // Rings count in points, not in doubles: with 20 values in xy the next ring starts at point
    // 10, whose longitude is xy[20].
    r.first = uint32_t(set.xy.size() / 2);
    r.outer = outer;
    for (dom::element pos : ring) {
        dom::array p;
        if (pos.get(p) != simdjson::SUCCESS) throw GeoError("a position is not an array");
        auto it = p.begin();
        if (it == p.end()) throw GeoError("a position has no longitude");
        double lon, lat;
        if ((*it).get(lon) != simdjson::SUCCESS) throw GeoError("a longitude is not a number");
        // Values after the latitude, such as an altitude, are never read.
        ++it;
        if (it == p.end()) throw GeoError("a position has no latitude");
        if ((*it).get(lat) != simdjson::SUCCESS) throw GeoError("a latitude is not a number");
        set.xy.push_back(lon);
        set.xy.push_back(lat);
        ++r.count;
    }
    set.rings.push_back(r);
}

void add_rings(BoundarySet& set, dom::array rings) {
    // In GeoJSON the first ring of a polygon is its outline and the others are holes. The flag
    // starts afresh with each call, so each part of a MultiPolygon gets its own outer ring.
    bool outer = true;
    for (dom::element ring : rings) {
        dom::array r;
        if (ring.get(r) != simdjson::SUCCESS) throw GeoError("a ring is not an array of positions");
        add_ring(set, r, outer);
        outer = false;
    }
}

void add_polygon(BoundarySet& set, dom::element polygon) {
    dom::array rings;
    if (polygon.get(rings) != simdjson::SUCCESS) throw GeoError("a polygon is not an array of rings");
    add_rings(set, rings);
}

// A feature without a geometry object, or with a type other than these two, adds no rings and is
// no error. Once the type is a polygon, missing coordinates throw.
void add_geometry(BoundarySet& set, dom::object feature) {
    dom::object geometry;
    if (feature["geometry"].get(geometry) != simdjson::SUCCESS) return;
    std::string_view type;
    if (geometry["type"].get(type) != simdjson::SUCCESS) return;
    if (type != "Polygon" && type != "MultiPolygon") return;
    dom::array coords;
    if (geometry["coordinates"].get(coords) != simdjson::SUCCESS)
        throw GeoError("a " + std::string(type) + " has no coordinates array");
    if (type == "Polygon") {
        add_rings(set, coords);
    } else {
        for (dom::element polygon : coords) add_polygon(set, polygon);
    }
}

BoundarySet from_document(dom::element doc, SetKind kind) {
    dom::object root;
    if (doc.get(root) != simdjson::SUCCESS) throw GeoError("the boundary document is not a JSON object");
    BoundarySet set;
    dom::element features_el;
    // A document without "features" gives an empty set, whereas one of the wrong type throws.
    if (root["features"].get(features_el) != simdjson::SUCCESS) return set;
    dom::array features;
    if (features_el.get(features) != simdjson::SUCCESS) throw GeoError("\"features\" is not an array");
    for (dom::element fe : features) {
        dom::object f;
        if (fe.get(f) != simdjson::SUCCESS) throw GeoError("a feature is not a JSON object");
        Feature out;
        dom::object props;
        bool has_props = f["properties"].get(props) == simdjson::SUCCESS;
        if (kind == SetKind::Counties) {
            dom::element id;
            // A missing id goes through the same padding, so such a county gets the key "00000".
            out.key = pad_county_key(f["id"].get(id) == simdjson::SUCCESS ? id_text(id) : std::string());
            if (has_props) out.has_name = text_member(props, "NAME", out.name);
        } else if (kind == SetKind::Countries) {
            bool found = false;
            if (has_props) {
                for (const char* k : {"name", "NAME", "ADMIN"}) {
                    // text_member also succeeds on an empty string, so the extra test lets the
                    // next key have its turn: an empty "name" with "NAME" set to "France" gives
                    // "France".
                    if (text_member(props, k, out.name) && !out.name.empty()) {
                        found = true;
                        break;
                    }
                }
            }
            if (!found) out.name = "Unknown";
        }
        // Taken before the geometry is added, so the difference afterwards is this feature's
        // share: from 10 rings to 13 means first_ring 10 and ring_count 3, and a feature without
        // polygons gets 0.
        out.first_ring = uint32_t(set.rings.size());
        add_geometry(set, f);
        out.ring_count = uint32_t(set.rings.size()) - out.first_ring;
        // Features without rings are kept too, so indexes into the list follow the order of the
        // document.
        set.list.push_back(std::move(out));
    }
    return set;
}

}  // namespace

BoundarySet parse_boundaries(std::string_view json, SetKind kind) {
    dom::parser parser;
    // simdjson needs spare bytes after the text, hence the padded copy. The parser owns the parsed
    // document and must outlive its use in from_document; the returned set holds copies.
    simdjson::padded_string padded(json);
    dom::element doc;
    if (auto e = parser.parse(padded).get(doc)) fail(e);
    return from_document(doc, kind);
}

BoundarySet load_boundary_file(const std::string& path, SetKind kind) {
    simdjson::padded_string text;
    // A file that cannot be read is reported as a GeoError, just like one that cannot be parsed.
    if (auto e = simdjson::padded_string::load(path).get(text)) fail(e);
    dom::parser parser;
    dom::element doc;
    if (auto e = parser.parse(text).get(doc)) fail(e);
    return from_document(doc, kind);
}

std::unordered_map<std::string, uint32_t> index_by_key(const BoundarySet& set) {
    std::unordered_map<std::string, uint32_t> out;
    out.reserve(set.size());
    // With duplicate keys the last feature wins. Keys are filled in for county sets alone, so
    // another kind of set collapses into a single entry under the empty key.
    for (uint32_t i = 0; i < set.list.size(); ++i) out[set.list[i].key] = i;
    return out;
}

namespace {

Layer county_scope_layer(const BoundarySet& set, bool outer_only) {
    Layer layer;
    layer.xy.reserve(set.xy.size());
    for (uint32_t fi = 0; fi < set.list.size(); ++fi) {
        const Feature& f = set.list[fi];
        for (uint32_t ri = f.first_ring; ri < f.first_ring + f.ring_count; ++ri) {
            const Ring& r = set.rings[ri];
            if (outer_only && !r.outer) continue;
            Shape s;
            s.first = uint32_t(layer.xy.size() / 2);
            s.feature = fi;
            // Start values far beyond any degree, so the first point kept sets all four limits.
            double min_lon = 1e9, max_lon = -1e9, min_lat = 1e9, max_lat = -1e9;
            for (uint32_t p = r.first; p < r.first + r.count; ++p) {
                double lon = set.xy[2 * p], lat = set.xy[2 * p + 1];
                // Points outside are dropped one by one, not clipped at the window's edge, so the
                // neighbours that remain become joined directly.
                if (!in_county_window(lon, lat)) continue;
                layer.xy.push_back(lon);
                layer.xy.push_back(lat);
                min_lon = std::min(min_lon, lon);
                max_lon = std::max(max_lon, lon);
                min_lat = std::min(min_lat, lat);
                max_lat = std::max(max_lat, lat);
                ++s.count;
            }
            if (s.count < 3) {
                // Takes back the points of a shape too small to have an area, so the next one
                // starts at the same place and no unused points stay in the layer.
                layer.xy.resize(2 * size_t(s.first));
                continue;
            }
            // Chosen once for the whole ring, from the middle of its kept points and before any of
            // them is moved; a choice per point could tear a ring apart.
            Inset inset = inset_for((min_lon + max_lon) / 2, (min_lat + max_lat) / 2);
            if (inset != Inset::None) {
                for (uint32_t p = s.first; p < s.first + s.count; ++p)
                    apply_inset(inset, layer.xy[2 * p], layer.xy[2 * p + 1]);
            }
            layer.shapes.push_back(s);
        }
    }
    return layer;
}

}  // namespace

// Areas leave out the rings of holes, while state borders keep them.
Layer county_area_layer(const BoundarySet& counties) { return county_scope_layer(counties, true); }
Layer state_border_layer(const BoundarySet& states) { return county_scope_layer(states, false); }

Layer world_area_layer(const BoundarySet& countries) {
    Layer layer;
    layer.xy.reserve(countries.xy.size() + 64);
    std::vector<std::pair<uint32_t, uint32_t>> pieces;  // [begin, end) in the ring
    for (uint32_t fi = 0; fi < countries.list.size(); ++fi) {
        const Feature& f = countries.list[fi];
        for (uint32_t ri = f.first_ring; ri < f.first_ring + f.ring_count; ++ri) {
            const Ring& r = countries.rings[ri];
            // An empty ring must be skipped before its first point is addressed below.
            if (!r.outer || r.count == 0) continue;
            const double* xy = &countries.xy[2 * size_t(r.first)];
            pieces.clear();
            uint32_t begin = 0;
            for (uint32_t i = 1; i < r.count; ++i) {
                // A step from 179 to -179 differs by 358 and is taken as crossing the meridian,
                // not as a line around the world. Point i opens the new piece, and no point is
                // added at the cut.
                if (std::abs(xy[2 * i] - xy[2 * (i - 1)]) > 180) {
                    pieces.emplace_back(begin, i);
                    begin = i;
                }
            }
            pieces.emplace_back(begin, r.count);
            // Joins the given pieces, in order, into a single shape, and takes the points back
            // when fewer than 3 come together.
            auto emit = [&](std::initializer_list<std::pair<uint32_t, uint32_t>> parts) {
                Shape s;
                s.first = uint32_t(layer.xy.size() / 2);
                s.feature = fi;
                for (auto [b, e] : parts) {
                    for (uint32_t i = b; i < e; ++i) {
                        layer.xy.push_back(xy[2 * i]);
                        layer.xy.push_back(xy[2 * i + 1]);
                    }
                    s.count += e - b;
                }
                if (s.count >= 3) layer.shapes.push_back(s);
                else layer.xy.resize(2 * size_t(s.first));
            };
            // Exact comparison suffices, as a closed ring repeats its first position at the end.
            bool closed = r.count > 1 && xy[0] == xy[2 * (r.count - 1)] && xy[1] == xy[2 * (r.count - 1) + 1];
            if (pieces.size() > 1 && closed) {
                // The ring's start is arbitrary: its last piece runs on into its first one.
                auto last = pieces.back();
                // Leaving out the last point avoids doubling the start. For 10 points cut at 3 and
                // 7, this joins 7 to 8 with 0 to 2 into one shape of 5 points, and the loop emits
                // 3 to 6.
                emit({{last.first, last.second - 1}, pieces.front()});
                for (size_t k = 1; k + 1 < pieces.size(); ++k) emit({pieces[k]});
            } else {
                // An uncut ring passes through whole, closing point included; the pieces of an
                // open ring stay separate.
                for (auto p : pieces) emit({p});
            }
        }
    }
    return layer;
}

}  // namespace maps
