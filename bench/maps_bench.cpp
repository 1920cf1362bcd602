// Map drawing speed on real boundary data (bench/prepare-data): a county redraw and a world redraw
// with the display brought up to date, and the county cache read and parse of start-up.
// Runs under a virtual display (scripts/bench).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/app_parts.h"

namespace fs = std::filesystem;

namespace {

fs::path data_dir() { return fs::path(__FILE__).parent_path() / "data"; }

// One window for the whole run, its data folder in a temp folder seeded with the real caches.
LogbookApp& app() {
    static std::unique_ptr<LogbookApp> instance = [] {
        fs::path home = fs::temp_directory_path() / ("maps-bench-" + std::to_string(::getpid()));
        setenv("LOCALAPPDATA", home.string().c_str(), 1);
        fs::path dir = app_dir_from_environment();
        fs::create_directories(dir);
        for (const char* f : {"us_counties.geojson", "us_states.geojson", "world_countries.geojson"})
            fs::copy_file(data_dir() / f, dir / f, fs::copy_options::overwrite_existing);
        Services s;
        s.start_timers = false;
        auto a = std::make_unique<LogbookApp>(std::move(s));
        a->interp().call({a->pages().tabs, "select", a->pages().map_tab});
        a->interp().update();
        a->boundaries().load_counties();
        a->boundaries().load_world();
        a->interp().update();
        return a;
    }();
    return *instance;
}

void redraw_loop(benchmark::State& state, const char* scope) {
    LogbookApp& a = app();
    a.map().map_scope().set(scope);
    a.map().change_map_scope();
    a.interp().update();
    double step = 1;
    for (auto _ : state) {
        a.map().set_pan(a.map().pan_x() + step, a.map().pan_y());  // a pan step, as while dragging
        step = -step;
        a.map().draw_map();
        a.interp().call({"update", "idletasks"});
    }
    state.counters["items"] = double(a.interp().call({a.map().canvas(), "find", "all"}).elements().size());
}

void BM_CountyRedraw(benchmark::State& state) { redraw_loop(state, "USA Counties"); }
void BM_WorldRedraw(benchmark::State& state) { redraw_loop(state, "Worldwide"); }

// The redraw alone, the display brought up to date only once at the end: what the X server's
// painting adds shows as the difference to BM_CountyRedraw.
void BM_CountyRedrawWithoutPaint(benchmark::State& state) {
    LogbookApp& a = app();
    a.map().map_scope().set("USA Counties");
    a.map().change_map_scope();
    a.interp().update();
    double step = 1;
    for (auto _ : state) {
        a.map().set_pan(a.map().pan_x() + step, a.map().pan_y());
        step = -step;
        a.map().draw_map();
    }
    a.interp().update();
}

// The first drawing after a scope change creates every item.
void BM_CountyFirstDraw(benchmark::State& state) {
    LogbookApp& a = app();
    a.map().map_scope().set("USA Counties");
    a.map().change_map_scope();
    for (auto _ : state) {
        a.interp().call({a.map().canvas(), "delete", "all"});
        a.map().draw_map();
        a.interp().call({"update", "idletasks"});
    }
}

// What load_counties does with a good cache before drawing: read, parse, index, prepare the layer.
void BM_CountyCacheLoad(benchmark::State& state) {
    std::string path = (data_dir() / "us_counties.geojson").string();
    for (auto _ : state) {
        maps::BoundarySet set = maps::load_boundary_file(path, maps::SetKind::Counties);
        auto index = maps::index_by_key(set);
        maps::Layer layer = maps::county_area_layer(set);
        benchmark::DoNotOptimize(index);
        benchmark::DoNotOptimize(layer);
    }
}

}  // namespace

BENCHMARK(BM_CountyRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountyRedrawWithoutPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountyFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountyCacheLoad)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
