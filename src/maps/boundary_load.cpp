// Cache-first loads of the three boundary sets and their apply steps (UI thread); downloads run
// as background tasks through fetch_boundary_set. The three loads differ only in the row of
// kLoads below.
#include "maps/boundary_sets.h"

#include <cstdint>
#include <filesystem>
#include <memory>

#include "maps/boundary_fetch.h"
#include "platform/background.h"
#include "platform/text.h"

namespace maps {

namespace {

using SetPtr = std::shared_ptr<PreparedSet>;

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

// A cache larger than this is read on a worker too (the real county file is about 3 MB, read
// and prepared in a few ms; a file of 300,000 features takes longer than a frame).
constexpr std::uintmax_t kReadAtOnceBytes = 8u * 1024 * 1024;

void BoundarySets::load(SetKind kind) {
    const LoadRule& rule = kLoads[static_cast<int>(kind)];
    const BoundarySource& src = config_.*rule.source;
    const std::string failed = rule.failed;
    HttpOptions opts = ui_.http.for_download();
    opts.timeout_seconds = 30;
    auto download = [this, kind, failed, downloading = rule.downloading, url = src.url, cache = src.cache, opts] {
        if (downloading) ui_.status(downloading);
        start_task<SetPtr>(
            ui_.interp.poster(),
            [url, cache, opts, kind] { return fetch_boundary_set(url, cache, opts, kind); },
            [this, kind](SetPtr s) { _apply_prepared(kind, std::move(*s)); },
            [this, failed](std::string e) { ui_.status(failed + e); });
    };
    // The cache first: absent, unreadable or unusable caches fall through to the download.
    std::error_code ec;
    if (!std::filesystem::exists(src.cache, ec)) return download();
    const std::uintmax_t size = std::filesystem::file_size(src.cache, ec);
    if (!ec && size <= kReadAtOnceBytes) {
        try {
            (this->*rule.apply)(load_boundary_file(src.cache, kind));
            return;
        } catch (const std::exception&) {
        }
        return download();
    }
    start_task<SetPtr>(
        ui_.interp.poster(), [cache = src.cache, kind] { return load_prepared_set(cache, kind); },
        [this, kind](SetPtr s) { _apply_prepared(kind, std::move(*s)); },
        [download](std::string) { download(); });
}

void BoundarySets::_apply_prepared(SetKind kind, PreparedSet p) {
    switch (kind) {
        case SetKind::Counties:
            features_ = std::move(p.set);
            feature_by_fips_ = std::move(p.by_key);
            county_layer_ = std::move(p.layer);
            break;
        case SetKind::States:
            state_features_ = std::move(p.set);
            state_layer_ = std::move(p.layer);
            break;
        case SetKind::Countries:
            world_features_ = std::move(p.set);
            world_layer_ = std::move(p.layer);
            break;
    }
    applied(kind);
}

void BoundarySets::_set_geojson(BoundarySet data) {
    _apply_prepared(SetKind::Counties, prepare_boundary_set(std::move(data), SetKind::Counties));
}
void BoundarySets::_set_state_geojson(BoundarySet data) {
    _apply_prepared(SetKind::States, prepare_boundary_set(std::move(data), SetKind::States));
}
void BoundarySets::_set_world_geojson(BoundarySet data) {
    _apply_prepared(SetKind::Countries, prepare_boundary_set(std::move(data), SetKind::Countries));
}

// After a set was taken over: the status, the listeners and the next set.
void BoundarySets::applied(SetKind kind) {
    ++generation_;
    switch (kind) {
        case SetKind::Counties:
            ui_.status("County map ready \u2022 " + text::thousands(static_cast<long long>(features_.size())) + " counties loaded");
            loaded.emit(SetKind::Counties);
            if (state_features_.empty()) load_states();
            break;
        case SetKind::States:
            ui_.status("Map ready \u2022 " + text::thousands(static_cast<long long>(features_.size())) + " counties \u2022 bold state borders");
            loaded.emit(SetKind::States);
            break;
        case SetKind::Countries:
            ui_.status("Worldwide map ready \u2022 " + std::to_string(world_features_.size()) + " countries/areas loaded");
            loaded.emit(SetKind::Countries);
            break;
    }
}

const Feature* BoundarySets::county(const std::string& key) const {
    auto f = feature_by_fips_.find(key);
    return f == feature_by_fips_.end() ? nullptr : &features_.list[f->second];
}

}  // namespace maps
