// Activation count and upload-file building over a large activator log: 200,000 contacts over
// 400 UTC days, two-fers and park-to-park contacts mixed in, and one busy day of 2,000.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "parks/activation.h"
#include "parks/pota_export.h"

namespace {

// Every field comes from the row index i with no random draws, so each run measures the same log.
// Rows are dealt round-robin over the days: 200,000 rows over 400 days give each day 500 rows,
// lying 400 apart instead of side by side.
std::vector<parks::PotaContact> make_log(int n, int days) {
    const char* bands[] = {"20m", "40m", "17m", "15m"};
    const char* modes[] = {"SSB", "CW", "FT8"};
    std::vector<parks::PotaContact> rows;
    rows.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        parks::PotaContact c;
        c.id = i + 1;
        int d = i % days;
        // Months of 28 days keep every date valid, and 336 is twelve of them. Day number 399 gives
        // month 1 + 14 % 12 = 3, day 8 and year 2025, so it becomes 2025-03-08 and no two day
        // numbers share a date.
        int month = 1 + d / 28 % 12, day = 1 + d % 28, year = 2024 + d / 336;
        char utc[32];
        std::snprintf(utc, sizeof utc, "%04d-%02d-%02d %02d:%02d", year, month, day, i / 60 % 24, i % 60);
        c.qso_utc = utc;
        c.callsign = "K" + std::to_string(i % 5000) + "AB";
        c.frequency = "14.250";
        c.band = bands[i % 4];
        c.mode = modes[i % 3];
        c.pota_role = i % 7 == 0 ? "Park-to-Park" : "Activator";
        c.my_pota_ref = i % 3 == 0 ? "US-1234,US-5678" : "US-1234";
        // This is the same test as for the role, so a park-to-park row names one or two other
        // parks and an activator row none.
        if (i % 7 == 0) c.their_pota_ref = i % 2 ? "US-9001,CA-0100" : "US-9002";
        rows.push_back(std::move(c));
    }
    return rows;
}

void BM_TallyWholeLog(benchmark::State& state) {
    auto rows = make_log(200000, 400);
    for (auto _ : state) {
        auto t = parks::tally(rows);
        benchmark::DoNotOptimize(t.count("US-1234", "2024-01-01"));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_TallyWholeLog)->Unit(benchmark::kMillisecond);

void BM_TallyOneDayAndLines(benchmark::State& state) {
    // With one day, d stays 0 and all 2,000 rows land on 2024-01-01, the day asked for below. The
    // clock time repeats after 1,440 rows.
    auto rows = make_log(2000, 1);
    for (auto _ : state) {
        auto t = parks::tally(rows);
        auto lines = parks::activation_lines("Activator", "US-1234,US-5678", t, "2024-01-01");
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_TallyOneDayAndLines)->Unit(benchmark::kMicrosecond);

void BM_BuildUploadFilesOneDayOfWholeLog(benchmark::State& state) {
    auto rows = make_log(200000, 400);
    parks::PotaExportRequest r;
    r.station_callsign = "W1AW/P";
    r.program_id = "Halvoran Amateur Radio Logbook";
    r.first_day = "2024-01-01";
    for (auto _ : state) benchmark::DoNotOptimize(parks::build_pota_export(rows, r));
}
BENCHMARK(BM_BuildUploadFilesOneDayOfWholeLog)->Unit(benchmark::kMillisecond);

void BM_BuildUploadFilesWholeLog(benchmark::State& state) {
    auto rows = make_log(200000, 400);
    parks::PotaExportRequest r;
    r.station_callsign = "W1AW/P";
    r.program_id = "Halvoran Amateur Radio Logbook";
    // The range is wider than the generated dates, 2024-01-01 to 2025-03-08, so it covers every
    // row.
    r.first_day = "2000-01-01";
    r.last_day = "2099-12-31";
    for (auto _ : state) benchmark::DoNotOptimize(parks::build_pota_export(rows, r));
}
BENCHMARK(BM_BuildUploadFilesWholeLog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
