// Log list refill and worked-before check on a log of 50,000 contacts, start-up to the first idle
// event loop and the first switch to each other page, all with the real window under the virtual
// display.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <sqlite3.h>

#include "support/app_parts.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TempDir& bench_home() {
    static TempDir dir;
    return dir;
}

void fill_log(Database& db, int n) {
    sqlite3_exec(db.conn(), "BEGIN", nullptr, nullptr, nullptr);
    const char* modes[] = {"SSB", "CW", "FT8", "FM"};
    const char* bands[] = {"20m", "40m", "80m", "2m"};
    for (int i = 0; i < n; ++i) {
        Contact c;
        c.qso_utc = "2026-" + std::to_string(10 + i % 3) + "-" + std::to_string(10 + i % 18) + " 12:" +
                    std::to_string(10 + i % 50);
        c.callsign = "K" + std::to_string(i % 9000) + "AB";
        c.frequency = "14.074";
        c.band = bands[i % 4];
        c.mode = modes[i % 4];
        c.rst_sent = c.rst_received = "59";
        c.grid = "FN31";
        c.state = "CT";
        c.county = "Hartford";
        c.fips = "09003";
        c.country = "United States of America";
        c.lookup_source = "automatic/manual";
        c.pota_role = "Not POTA";
        db.add(c);
    }
    sqlite3_exec(db.conn(), "COMMIT", nullptr, nullptr, nullptr);
}

LogbookApp& app_with_log() {
    static std::unique_ptr<LogbookApp> app;
    if (!app) {
        setenv("LOCALAPPDATA", bench_home().str().c_str(), 1);
        Services s;
        s.start_timers = false;
        app = std::make_unique<LogbookApp>(std::move(s));
        if (app->db().rows().size() < 50000) fill_log(app->db(), 50000);
        app->interp().update();
    }
    return *app;
}

void BM_RefreshLog50k(benchmark::State& state) {
    LogbookApp& app = app_with_log();
    for (auto _ : state) {
        app.log().refresh_log();
        app.interp().call({"update", "idletasks"});
    }
}
BENCHMARK(BM_RefreshLog50k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WorkedBefore50k(benchmark::State& state) {
    LogbookApp& app = app_with_log();
    app.log().vars().by_key("callsign").set("K123AB");
    for (auto _ : state) app.log().check_worked_before(false);
}
BENCHMARK(BM_WorkedBefore50k)->Unit(benchmark::kMillisecond);

// A fresh data folder: window built, log filled (empty), first idle loop reached. Closing the
// window and removing the folder are not part of start-up (as in BM_StartupToIdle200k).
void BM_StartupToIdle(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto home = std::make_unique<TempDir>();
        setenv("LOCALAPPDATA", home->str().c_str(), 1);
        state.ResumeTiming();
        auto app = std::make_unique<LogbookApp>();
        app->interp().call({"update", "idletasks"});
        benchmark::DoNotOptimize(app->status().text());
        state.PauseTiming();
        app.reset();
        home.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToIdle)->Unit(benchmark::kMillisecond)->Iterations(5);

// The operator's first switch to a page other than the Log, from a fresh window at idle on the Log
// page: until every event and idle callback the switch caused is handled (the page laid out and
// drawn). "map_counties" has the real county and state sets loaded before the switch, so the
// switch draws the county map; "map" has no boundary files.
void BM_FirstShow(benchmark::State& state, std::string Pages::*page, bool counties) {
    const fs::path data = fs::path(__FILE__).parent_path() / "data";
    for (auto _ : state) {
        state.PauseTiming();
        auto home = std::make_unique<TempDir>();
        setenv("LOCALAPPDATA", home->str().c_str(), 1);
        if (counties) {
            const fs::path dir = app_dir_from_environment();
            fs::create_directories(dir);
            for (const char* f : {"us_counties.geojson", "us_states.geojson"})
                fs::copy_file(data / f, dir / f, fs::copy_options::overwrite_existing);
        }
        Services s;
        s.start_timers = false;
        auto app = std::make_unique<LogbookApp>(std::move(s));
        if (counties) {
            app->boundaries().load_counties();
            app->interp().pump_until([&] { return !app->boundaries().state_features().empty(); }, 60000);
        }
        app->interp().update();
        state.ResumeTiming();
        app->interp().call({app->pages().tabs, "select", app->pages().*page});
        app->interp().update();
        state.PauseTiming();
        if (counties && app->boundaries().features().empty()) state.SkipWithError("no county set");
        app.reset();
        home.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_FirstShow, map, &Pages::map_tab, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstShow, map_counties, &Pages::map_tab, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstShow, band, &Pages::band_tab, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstShow, qsl, &Pages::qsl_tab, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstShow, about, &Pages::about_tab, false)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
