// Map navigation with the real boundary sets (us-atlas counties and states, world-atlas
// countries; bench/prepare-data writes bench/data/): one drag step of the county map, one zoom
// step of the county map, and one world redraw with the night overlay, each until the canvas
// has been painted (idle tasks done), in the real window under the virtual display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/app_parts.h"
#include "maps/geodata.h"
#include "support/temp_dir.h"

namespace {

std::string data_file(const char* name) {
    return (std::filesystem::path(__FILE__).parent_path() / "data" / name).string();
}

TempDir& bench_home() {
    static TempDir dir;
    return dir;
}

// Contacts spread over grid squares across North America and the world, a few of them POTA.
void add_contacts(Database& db, int n) {
    for (int i = 0; i < n; ++i) {
        Contact c;
        c.qso_utc = "2026-03-14 12:00";
        c.callsign = "K" + std::to_string(i) + "DX";
        c.frequency = "14.074";
        c.band = "20m";
        c.mode = "FT8";
        const char field[2] = {static_cast<char>('A' + (i * 7) % 18), static_cast<char>('A' + (i * 5) % 18)};
        c.grid = std::string(field, 2) + std::to_string(i % 10) + std::to_string((i / 10) % 10);
        if (i % 4 == 0) c.grid = "EM" + std::to_string(i % 10) + std::to_string((i / 7) % 10);
        if (i % 9 == 0) c.their_pota_ref = "K-" + std::to_string(1000 + i);
        c.pota_role = c.their_pota_ref.empty() ? "Not POTA" : "Hunter";
        db.add(c);
    }
}

LogbookApp& app() {
    static std::unique_ptr<LogbookApp> a;
    if (!a) {
        setenv("LOCALAPPDATA", bench_home().str().c_str(), 1);
        Services s;
        s.start_timers = false;
        a = std::make_unique<LogbookApp>(std::move(s));
        add_contacts(a->db(), 300);
        a->interp().call({a->pages().tabs, "select", a->pages().map_tab});
        a->interp().update();
        a->boundaries()._set_geojson(maps::load_boundary_file(data_file("us_counties.geojson"), maps::SetKind::Counties));
        a->boundaries()._set_state_geojson(maps::load_boundary_file(data_file("us_states.geojson"), maps::SetKind::States));
        a->boundaries()._set_world_geojson(maps::load_boundary_file(data_file("world_countries.geojson"), maps::SetKind::Countries));
        a->interp().update();
    }
    return *a;
}

void show_scope(LogbookApp& a, const char* scope) {
    a.map().map_scope().set(scope);
    a.map().set_zoom(1.0);
    a.map().set_pan(0.0, 0.0);
    a.map().draw_map();
    a.interp().update();
}

// One motion event of a right-button drag, then the event loop until the canvas is painted.
void BM_PanStepCounties(benchmark::State& state) {
    LogbookApp& a = app();
    show_scope(a, "USA Counties");
    a.map().zoom_map(2.0);
    a.interp().update();
    a.map().pan_begin(400, 300);
    int i = 0;
    for (auto _ : state) {
        ++i;
        a.map().pan_move(400 + (i % 40) * 3, 300 + (i % 20));
        a.interp().update();
    }
}
BENCHMARK(BM_PanStepCounties)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// For comparison: the same drag step answered by a complete redraw instead of moving items.
void BM_PanStepCountiesFullRedraw(benchmark::State& state) {
    LogbookApp& a = app();
    show_scope(a, "USA Counties");
    a.map().zoom_map(2.0);
    a.interp().update();
    a.map().pan_begin(400, 300);
    int i = 0;
    for (auto _ : state) {
        ++i;
        a.map().pan_move(400 + (i % 40) * 3, 300 + (i % 20));
        a.map().draw_map();
        a.interp().update();
    }
}
BENCHMARK(BM_PanStepCountiesFullRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One wheel step about the pointer (alternately in and out), then until painted.
void BM_ZoomStepCounties(benchmark::State& state) {
    LogbookApp& a = app();
    show_scope(a, "USA Counties");
    int i = 0;
    for (auto _ : state) {
        a.map().map_wheel((i++ % 2 == 0) ? 120 : -120, 420, 260);
        a.interp().update();
    }
}
BENCHMARK(BM_ZoomStepCounties)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A complete world redraw with the day/night overlay (2,025 night cells), then until painted.
void BM_WorldRedrawWithNight(benchmark::State& state) {
    LogbookApp& a = app();
    show_scope(a, "Worldwide");
    a.map().show_day_night().set_bool(true);
    for (auto _ : state) {
        a.map().draw_map();
        a.interp().update();
    }
}
BENCHMARK(BM_WorldRedrawWithNight)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One drag step of the world map with the overlay.
void BM_PanStepWorldNight(benchmark::State& state) {
    LogbookApp& a = app();
    show_scope(a, "Worldwide");
    a.map().show_day_night().set_bool(true);
    a.map().zoom_map(2.0);
    a.interp().update();
    a.map().pan_begin(400, 300);
    int i = 0;
    for (auto _ : state) {
        ++i;
        a.map().pan_move(400 + (i % 40) * 3, 300 + (i % 20));
        a.interp().update();
    }
}
BENCHMARK(BM_PanStepWorldNight)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
