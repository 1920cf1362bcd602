// The three boundary sets of the maps (counties, state borders, countries) with the layers
// prepared from them for drawing: cache-first loads, downloads as background tasks, and the
// apply steps. UI thread, except the download workers. Listeners learn of each applied set
// through `loaded`.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "maps/boundary_fetch.h"
#include "maps/geodata.h"
#include "platform/signal.h"
#include "platform/ui.h"

namespace maps {

// Where one set comes from: its download address and its cache file.
struct BoundarySource {
    std::string url, cache;
};

struct BoundaryConfig {
    BoundarySource counties, states, countries;
};

class BoundarySets {
public:
    BoundarySets(Ui& ui, BoundaryConfig config);

    void load_counties();
    void load_states();
    void load_world();
    void _set_geojson(BoundarySet data);
    void _set_state_geojson(BoundarySet data);
    void _set_world_geojson(BoundarySet data);
    // A set parsed and prepared on a worker: taken over as it is.
    void _apply_prepared(SetKind kind, PreparedSet prepared);

    const BoundarySet& features() const { return features_; }
    const BoundarySet& state_features() const { return state_features_; }
    const BoundarySet& world_features() const { return world_features_; }
    const Layer& county_layer() const { return county_layer_; }
    const Layer& state_layer() const { return state_layer_; }
    const Layer& world_layer() const { return world_layer_; }
    // The county of a county key, or null.
    const Feature* county(const std::string& key) const;
    uint64_t generation() const { return generation_; }  // bumped whenever a set is applied

    Signal<SetKind> loaded;  // after a set was applied

private:
    void load(SetKind kind);
    void applied(SetKind kind);

    Ui& ui_;
    BoundaryConfig config_;
    BoundarySet features_, state_features_, world_features_;
    std::unordered_map<std::string, uint32_t> feature_by_fips_;  // county key -> index in features_
    Layer county_layer_, state_layer_, world_layer_;
    uint64_t generation_ = 0;
};

}  // namespace maps
