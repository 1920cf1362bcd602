// Cache-first loads of the three boundary sets and their apply steps (UI thread); downloads run
// as background tasks through fetch_boundary_set.
#include <filesystem>
#include <memory>

#include "app/background.h"
#include "maps/boundary_fetch.h"
#include "app/logbook_app.h"

namespace {

using SetPtr = std::shared_ptr<maps::BoundarySet>;


// Loads `path` and applies it; false (nothing reported) when the file is absent or any step fails.
template <class Apply>
bool apply_cache(const std::string& path, maps::SetKind kind, Apply apply) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    try {
        apply(maps::load_boundary_file(path, kind));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

static HttpOptions boundary_http(const WebSettings& s) {
    HttpOptions o;
    o.timeout_seconds = 30;
    o.ca_bundle = s.ca_bundle;
    return o;
}

void LogbookApp::load_counties() {
    if (apply_cache(paths.COUNTY_CACHE, maps::SetKind::Counties,
                    [this](maps::BoundarySet s) { _set_geojson(std::move(s)); }))
        return;
    status.set("Downloading USA county boundaries for first use\u2026");
    std::string url = settings.COUNTY_URL, cache = paths.COUNTY_CACHE;
    HttpOptions opts = boundary_http(settings);
    start_task<SetPtr>(
        interp.poster(),
        [url, cache, opts] { return maps::fetch_boundary_set(url, cache, opts, maps::SetKind::Counties); },
        [this](SetPtr s) { _set_geojson(std::move(*s)); },
        [this](std::string e) { status.set("County map unavailable: " + e); });
}

void LogbookApp::load_states() {
    if (apply_cache(paths.STATE_CACHE, maps::SetKind::States,
                    [this](maps::BoundarySet s) { _set_state_geojson(std::move(s)); }))
        return;
    std::string url = settings.STATE_URL, cache = paths.STATE_CACHE;
    HttpOptions opts = boundary_http(settings);
    start_task<SetPtr>(
        interp.poster(),
        [url, cache, opts] { return maps::fetch_boundary_set(url, cache, opts, maps::SetKind::States); },
        [this](SetPtr s) { _set_state_geojson(std::move(*s)); },
        [this](std::string e) { status.set("County map ready; state-border overlay unavailable: " + e); });
}

void LogbookApp::load_world() {
    if (apply_cache(paths.WORLD_CACHE, maps::SetKind::Countries,
                    [this](maps::BoundarySet s) { _set_world_geojson(std::move(s)); }))
        return;
    std::string url = settings.WORLD_URL, cache = paths.WORLD_CACHE;
    HttpOptions opts = boundary_http(settings);
    start_task<SetPtr>(
        interp.poster(),
        [url, cache, opts] { return maps::fetch_boundary_set(url, cache, opts, maps::SetKind::Countries); },
        [this](SetPtr s) { _set_world_geojson(std::move(*s)); },
        [this](std::string e) { status.set("Worldwide map unavailable: " + e); });
}

void LogbookApp::_set_geojson(maps::BoundarySet data) {
    features = std::move(data);
    feature_by_fips = maps::index_by_key(features);
    county_layer = maps::county_area_layer(features);
    ++boundary_generation;
    status.set("County map ready \u2022 " + maps::with_commas(features.size()) + " counties loaded");
    update_filter();
    if (state_features.empty()) load_states();
}

void LogbookApp::_set_state_geojson(maps::BoundarySet data) {
    state_features = std::move(data);
    state_layer = maps::state_border_layer(state_features);
    ++boundary_generation;
    status.set("Map ready \u2022 " + maps::with_commas(features.size()) + " counties \u2022 bold state borders");
    draw_map();
}

void LogbookApp::_set_world_geojson(maps::BoundarySet data) {
    world_features = std::move(data);
    world_layer = maps::world_area_layer(world_features);
    ++boundary_generation;
    status.set("Worldwide map ready \u2022 " + std::to_string(world_features.size()) + " countries/areas loaded");
    if (map_scope.get() == "Worldwide") draw_map();
}
