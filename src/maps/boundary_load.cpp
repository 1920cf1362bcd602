// Cache-first loads of the three boundary sets and their apply steps (UI thread); downloads run
// as background tasks through fetch_boundary_set. The three loads differ only in the row of
// kLoads below.
#include "maps/boundary_sets.h"

#include <filesystem>
#include <memory>

#include "maps/boundary_fetch.h"
#include "platform/background.h"
#include "platform/text.h"

namespace maps {

namespace {

using SetPtr = std::shared_ptr<BoundarySet>;

// One load: its source, its apply step and its status texts.
struct LoadRule {
    SetKind kind;
    BoundarySource BoundaryConfig::*source;
    void (BoundarySets::*apply)(BoundarySet);
    const char* downloading;  // status while the first download runs, or null
    const char* failed;       // status prefix of a failed download
};

constexpr LoadRule kLoads[] = {
    {SetKind::Counties, &BoundaryConfig::counties, &BoundarySets::_set_geojson,
     "Downloading USA county boundaries for first use\u2026", "County map unavailable: "},
    {SetKind::States, &BoundaryConfig::states, &BoundarySets::_set_state_geojson, nullptr,
     "County map ready; state-border overlay unavailable: "},
    {SetKind::Countries, &BoundaryConfig::countries, &BoundarySets::_set_world_geojson, nullptr,
     "Worldwide map unavailable: "},
};

}  // namespace

BoundarySets::BoundarySets(Ui& ui, BoundaryConfig config) : ui_(ui), config_(std::move(config)) {}

void BoundarySets::load_counties() { load(SetKind::Counties); }
void BoundarySets::load_states() { load(SetKind::States); }
void BoundarySets::load_world() { load(SetKind::Countries); }

void BoundarySets::load(SetKind kind) {
    const LoadRule& rule = kLoads[static_cast<int>(kind)];
    const BoundarySource& src = config_.*rule.source;
    // The cache first: absent, unreadable or unusable caches fall through to the download.
    std::error_code ec;
    if (std::filesystem::exists(src.cache, ec)) {
        try {
            (this->*rule.apply)(load_boundary_file(src.cache, kind));
            return;
        } catch (const std::exception&) {
        }
    }
    if (rule.downloading) ui_.status(rule.downloading);
    HttpOptions opts = ui_.http.for_download();
    opts.timeout_seconds = 30;
    const std::string failed = rule.failed;
    start_task<SetPtr>(
        ui_.interp.poster(),
        [url = src.url, cache = src.cache, opts, kind] { return fetch_boundary_set(url, cache, opts, kind); },
        [this, apply_step = rule.apply](SetPtr s) { (this->*apply_step)(std::move(*s)); },
        [this, failed](std::string e) { ui_.status(failed + e); });
}

const Feature* BoundarySets::county(const std::string& key) const {
    auto f = feature_by_fips_.find(key);
    return f == feature_by_fips_.end() ? nullptr : &features_.list[f->second];
}

void BoundarySets::_set_geojson(BoundarySet data) {
    features_ = std::move(data);
    feature_by_fips_ = index_by_key(features_);
    county_layer_ = county_area_layer(features_);
    ++generation_;
    ui_.status("County map ready \u2022 " + text::thousands(static_cast<long long>(features_.size())) + " counties loaded");
    loaded.emit(SetKind::Counties);
    if (state_features_.empty()) load_states();
}

void BoundarySets::_set_state_geojson(BoundarySet data) {
    state_features_ = std::move(data);
    state_layer_ = state_border_layer(state_features_);
    ++generation_;
    ui_.status("Map ready \u2022 " + text::thousands(static_cast<long long>(features_.size())) + " counties \u2022 bold state borders");
    loaded.emit(SetKind::States);
}

void BoundarySets::_set_world_geojson(BoundarySet data) {
    world_features_ = std::move(data);
    world_layer_ = world_area_layer(world_features_);
    ++generation_;
    ui_.status("Worldwide map ready \u2022 " + std::to_string(world_features_.size()) + " countries/areas loaded");
    loaded.emit(SetKind::Countries);
}

}  // namespace maps
