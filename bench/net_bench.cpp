// Large replies in the real window under the virtual display: a park list download of range(0)
// parks from a local HTTPS stand-in (the worldwide list once held 2,000,001 in 132 MB), and a
// county cache of range(0) features. While each runs, a probe timer every 20 ms measures how
// late the event loop answers it (goal: no multi-second freeze); peak_rss_mb is the process's
// peak resident size afterwards (the stand-in's copy of the body included), added_rss_mb what
// the download adds while it runs.
// Run: xvfb-run -a build/net_bench
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "app/constants.h"
#include "parks/park_csv.h"
#include "platform/http.h"
#include "store/database.h"
#include "store/park_replace.h"
#include "support/app_parts.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "rss_sampler.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

std::unique_ptr<LogbookApp> fresh_app(TempDir& home) {
    setenv("LOCALAPPDATA", home.str().c_str(), 1);
    Services s;
    s.start_timers = false;
    auto app = std::make_unique<LogbookApp>(std::move(s));
    app->interp().update();
    return app;
}

// Pumps the loop until done() holds, probing it every 20 ms; returns the worst lateness.
double pump_probing(LogbookApp& app, const std::function<bool()>& done, double limit_ms) {
    double worst = 0;
    auto t0 = Clock::now();
    while (!done() && ms_since(t0) < limit_ms) {
        auto asked = Clock::now();
        bool answered = false;
        app.interp().after(0, [&] { answered = true; });
        app.interp().pump_until([&] { return answered; }, 60000);
        worst = std::max(worst, ms_since(asked));
        app.interp().pump_until([] { return false; }, 20);
    }
    return worst;
}

std::string park_list(int n) {
    std::string s = "\"reference\",\"name\",\"active\",\"entityId\",\"locationDesc\",\"latitude\",\"longitude\",\"grid\"\n";
    s.reserve(size_t(n) * 66);
    char line[160];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "\"US-%07d\",\"Park %d State Forest\",\"1\",\"291\",\"US-ME\",\"44.3\",\"-68.2\",\"FN54vh\"\n",
                      i, i);
        s += line;
    }
    return s;
}

// added_rss_mb: the memory the download, parse and write add above what the process held
// before it (the stand-in's copy of the body and the bench's own are held before); goal: at most
// 3x the body, the bound the import keeps. The second download replaces the stored list (the
// nightly case).
void BM_ParkListDownload(benchmark::State& state) {
    ensure_curl_global_init();
    TestHttpsServer srv;
    CaBundleEnv ca;
    const std::string body = park_list(int(state.range(0)));
    srv.reply("/all_parks_ext.csv", 200, body, "text/csv");
    setenv("HALVORAN_POTA_PARKS_URL", srv.url("/all_parks_ext.csv").c_str(), 1);
    // What the stand-in's copies of the reply and the received body take alone: the rest of
    // added_rss_mb is the parse and the write.
    {
        RssSampler fetch;
        HttpOptions opts = HttpOptions().for_download();
        if (const char* ca = std::getenv("HALVORAN_CA_BUNDLE")) opts.ca_bundle = ca;
        opts.timeout_seconds = 90;
        benchmark::DoNotOptimize(https_get(srv.url("/all_parks_ext.csv"), opts).size());
        state.counters["fetch_only_added_rss_mb"] = fetch.added();
    }
    for (auto _ : state) {
        TempDir home;
        auto app = fresh_app(home);
        auto settled = [&] {
            return app->status().text().rfind("POTA park database updated", 0) == 0 ||
                   app->status().text().rfind("POTA database update failed", 0) == 0;
        };
        auto t0 = Clock::now();
        RssSampler first;
        app->parks().download_pota_database();
        const double worst = pump_probing(*app, settled, 600000);
        state.SetIterationTime(ms_since(t0) / 1000);
        state.counters["added_rss_mb"] = first.added();
        state.counters["worst_turn_ms"] = worst;
        state.counters["parks"] = double(app->db().pota_park_count());
        state.counters["body_mb"] = double(body.size()) / 1e6;
        if (app->status().text().rfind("POTA park database updated", 0) != 0) state.SkipWithError("not stored");

        app->status().show("");
        auto t1 = Clock::now();
        RssSampler again;
        app->parks().download_pota_database();
        state.counters["replace_worst_turn_ms"] = pump_probing(*app, settled, 600000);
        state.counters["replace_ms"] = ms_since(t1);
        state.counters["replace_added_rss_mb"] = again.added();
        if (app->status().text().rfind("POTA park database updated", 0) != 0) state.SkipWithError("not replaced");
    }
    const double body_mib = double(body.size()) / 1024.0 / 1024.0;
    state.counters["added_to_body"] = state.counters["added_rss_mb"] / body_mib;
    state.counters["parse_write_added_mb"] =
        double(state.counters["added_rss_mb"]) - double(state.counters["fetch_only_added_rss_mb"]);
    state.counters["peak_rss_mb"] = peak_rss_mb();
    unsetenv("HALVORAN_POTA_PARKS_URL");
}
BENCHMARK(BM_ParkListDownload)->Arg(2000001)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The download worker's part after the fetch, alone (no stand-in in the process): the list of
// range(0) parks parsed and written 4,096 at a time in one transaction, into an empty table and
// then over the stored list. added_mb is the peak above what the process held with the body
// (goal: body and parse together at most 3x the body, the bound the import keeps).
//   build/net_bench --benchmark_filter=ParkListParseAndWrite
void BM_ParkListParseAndWrite(benchmark::State& state) {
    const std::string body = park_list(int(state.range(0)));
    const double body_mib = double(body.size()) / 1024.0 / 1024.0;
    for (auto _ : state) {
        TempDir dir;
        const std::string db = (dir / "logbook.db").string();
        { Database create(db); }
        for (const char* pass : {"first", "replace"}) {
            RssSampler rss;
            auto t0 = Clock::now();
            ParkListReplace replace(db);
            parks::read_park_list(body, 4096, [&](std::span<const ParkRecord> batch) {
                replace.add(batch);
                return true;
            });
            replace.finish();
            state.counters[std::string(pass) + "_ms"] = ms_since(t0);
            state.counters[std::string(pass) + "_added_mb"] = rss.added();
        }
        state.SetIterationTime(0.001);
    }
    state.counters["body_mib"] = body_mib;
    state.counters["with_body_to_body"] =
        (body_mib + std::max<double>(state.counters["first_added_mb"], state.counters["replace_added_mb"])) / body_mib;
}
BENCHMARK(BM_ParkListParseAndWrite)->Arg(2000001)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CountyCacheLoad(benchmark::State& state) {
    const int n = int(state.range(0));
    std::string big = "{\"type\": \"FeatureCollection\", \"features\": [\n";
    char f[400];
    for (int i = 0; i < n; ++i) {
        const double x = -120 + (i % 600) * 0.1, y = 20 + (i / 600) * 0.05;
        std::snprintf(f, sizeof f,
                      "%s{\"type\": \"Feature\", \"id\": \"%05d\", \"properties\": {\"NAME\": \"County %d\"}, "
                      "\"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[[%.2f, %.2f], [%.2f, %.2f], "
                      "[%.2f, %.2f], [%.2f, %.2f]]]}}",
                      i ? ",\n" : "", i % 100000, i, x, y, x + 0.1, y, x + 0.1, y + 0.05, x, y);
        big += f;
    }
    big += "\n]}\n";
    for (auto _ : state) {
        TempDir home;
        setenv("LOCALAPPDATA", home.str().c_str(), 1);
        std::filesystem::create_directories(app_dir_from_environment());
        write_file(std::filesystem::path(app_dir_from_environment()) / "us_counties.geojson", big);
        auto app = fresh_app(home);
        auto t0 = Clock::now();
        app->boundaries().load_counties();
        const double worst = pump_probing(*app, [&] { return !app->boundaries().features().empty(); }, 600000);
        state.SetIterationTime(ms_since(t0) / 1000);
        state.counters["worst_turn_ms"] = worst;
        state.counters["features"] = double(app->boundaries().features().size());
        state.counters["file_mb"] = double(big.size()) / 1e6;
    }
}
BENCHMARK(BM_CountyCacheLoad)->Arg(300000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
