// Country-prefix speed: loading the package cty.dat, resolving a mix of real-looking calls (plain
// calls of many entities, exact-call stations, portable forms), and the award counts of a
// 200,000-contact log. Uses /usr/share/hamradio-files (hamradio-files) or the test fixture.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dxcc/awards.h"
#include "dxcc/cty.h"
#include "dxcc/resolver.h"
#include "dxcc/cty_gen.h"
#include "support/temp_dir.h"

namespace {

// Prefers the installed file and falls back to the fixture, so timings from two machines compare
// only if both read the same file.
std::string dat_path() {
    std::string pkg(dxcc::PACKAGE_CTY_DAT);
    return std::filesystem::exists(pkg) ? pkg : std::string(LOGBOOK_TEST_DATA_DIR) + "/cty_small.dat";
}

// Loaded once, on first use, and shared afterwards. A file that cannot be read throws with the
// reader's message, since there is nothing to measure without a table.
const dxcc::CtyTable& table() {
    static const dxcc::CtyTable t = [] {
        std::string error;
        auto r = dxcc::read_cty_file(dat_path(), "", &error);
        if (!r) throw std::runtime_error(error);
        return std::move(*r);
    }();
    return t;
}

// Calls built from the prefixes of the table: prefix + digit + suffix letters, with some
// portable forms and some stations of the exact-call list (taken from common prefixes).
std::vector<std::string> calls(size_t n) {
    static const char* kPrefixes[] = {"K", "W", "N", "AA", "KH6", "KL7", "KP4", "VE", "VA", "JA", "JH", "7K",
                                      "G", "M", "2E", "GM", "DL", "DJ", "F", "EA", "EA8", "I", "IT9", "UA",
                                      "UA9", "R", "VK", "ZL", "PY", "LU", "ZS", "VP8", "SP", "OK", "HA", "YO",
                                      "LZ", "SV", "9A", "S5", "OH", "SM", "LA", "OZ", "PA", "ON", "HB9", "OE",
                                      "CT", "EI", "BY", "BV", "HL", "DU", "YB", "9M2", "VU", "A6", "4X", "TA",
                                      "KG4", "XE", "CO", "HK", "YV", "CE", "OA", "CX", "5B", "3D2", "FO", "KH2"};
    // The fixed seed and the plain remainder in pick give the same calls with every standard
    // library; the results of the standard distributions may differ between libraries.
    std::mt19937 rng(42);
    auto pick = [&](size_t k) { return static_cast<size_t>(rng() % k); };
    std::vector<std::string> out;
    out.reserve(n);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (size_t i = 0; i < n; ++i) {
        std::string p = kPrefixes[pick(std::size(kPrefixes))];
        std::string call = p;
        // A digit is added only where the prefix does not already end in one: "K" may become "K4",
        // while "KH6" stays as it is. One to three letters follow, as in "K4ABC".
        if (call.back() < '0' || call.back() > '9') call.push_back(static_cast<char>('0' + pick(10)));
        size_t len = 1 + pick(3);
        for (size_t k = 0; k < len; ++k) call.push_back(letters[pick(26)]);
        // Six of the twelve outcomes change the call, so about half stay plain. Case 1 puts a
        // second prefix in front, as in "DL/K4ABC", and case 2 appends a lone digit, as in
        // "K4ABC/7".
        switch (pick(12)) {
            case 0: call += "/P"; break;
            case 1: call = std::string(kPrefixes[pick(std::size(kPrefixes))]) + "/" + call; break;
            case 2: call += "/" + std::to_string(pick(10)); break;
            case 3: call += "/KH6"; break;
            case 4: call = "k2kw"; break;          // an exact-call station, lower case
            case 5: call += "/MM"; break;
            default: break;
        }
        out.push_back(std::move(call));
    }
    return out;
}

void BM_LoadCtyDat(benchmark::State& state) {
    std::string error;
    // The path lookup, the read and the freeing of the previous table all fall inside the measured
    // time.
    for (auto _ : state) {
        auto t = dxcc::read_cty_file(dat_path(), "", &error);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_LoadCtyDat)->Unit(benchmark::kMillisecond);

// A cty.dat of 230,000 exception entities under one entity (about 15 MB, under the size cap)
// with its cty.csv, read from files as at start-up. Goal: 1 s at most.
void BM_LoadManyExceptionEntities(benchmark::State& state) {
    // Declared outside the loop because the directory must outlive every pass; the files are
    // written once, before timing starts.
    TempDir dir;
    auto [dat, csv] = cty_gen::many_exceptions(230000);
    write_file(dir.path() / "cty.dat", dat);
    write_file(dir.path() / "cty.csv", csv);
    state.counters["dat_mb"] = double(dat.size()) / 1e6;
    for (auto _ : state) {
        std::string error;
        auto t = dxcc::read_cty_file((dir.path() / "cty.dat").string(), (dir.path() / "cty.csv").string(), &error);
        // Leaving the function at once is needed, because SkipWithError does not end the loop by
        // itself.
        if (!t) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_LoadManyExceptionEntities)->Unit(benchmark::kMillisecond);

// Time per call (items_per_second is calls resolved per second).
void BM_ResolveCall(benchmark::State& state) {
    // The table and the calls are both ready before the loop, so loading is not counted.
    const auto& t = table();
    const auto list = calls(5000);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        auto e = dxcc::resolve(t, list[i]);
        found += e.has_value();
        benchmark::DoNotOptimize(e);
        // Wraps by comparison, which keeps a division out of a loop measured in nanoseconds.
        if (++i == list.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    // The share of calls resolved, from 0 to 1. found adds up over all iterations, so 4,500 hits
    // in 5,000 iterations give 0.9.
    state.counters["resolved"] = benchmark::Counter(static_cast<double>(found) / state.iterations());
}
BENCHMARK(BM_ResolveCall)->Unit(benchmark::kNanosecond);

// Rows are drawn from a fixed seed, so both award benchmarks count the same log. About one row in
// twelve has an empty state.
std::vector<dxcc::AwardRow> award_rows(size_t n) {
    static const char* kBands[] = {"160m", "80m", "40m", "30m", "20m", "17m", "15m", "12m", "10m", "6m", "2m"};
    static const char* kStates[] = {"OH", "TX", "CA", "NY", "FL", "VT", "AK", "HI", "WA", "ME", "ON", ""};
    std::mt19937 rng(7);
    auto pick = [&](size_t k) { return static_cast<size_t>(rng() % k); };
    std::vector<dxcc::AwardRow> rows(n);
    for (auto& r : rows) {
        r.band = kBands[pick(std::size(kBands))];
        r.state = kStates[pick(std::size(kStates))];
        r.dxcc = 1 + static_cast<int>(pick(400));
        char fips[6];
        // Values run from 1000 to 56999 and are padded to five digits, as in "01000", which with
        // the terminator exactly fills the buffer.
        snprintf(fips, sizeof fips, "%05zu", 1000 + pick(56000));
        r.fips = fips;
        r.grid = {static_cast<char>('A' + pick(18)), static_cast<char>('A' + pick(18)),
                  static_cast<char>('0' + pick(10)), static_cast<char>('0' + pick(10)), 'a', 'b'};
        if (pick(5) == 0) r.their_pota_ref = "US-" + std::to_string(1000 + pick(9000));
        // About one row in twenty has two own parks, one in lower case and one after a comma and a
        // space. They come from only 100 references, so the same parks recur often.
        if (pick(20) == 0) r.my_pota_ref = "us-" + std::to_string(1000 + pick(50)) + ", US-" + std::to_string(2000 + pick(50));
    }
    return rows;
}

void BM_AwardProgress200k(benchmark::State& state) {
    const auto rows = award_rows(200000);
    for (auto _ : state) {
        auto p = dxcc::award_progress(rows, 3143);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_AwardProgress200k)->Unit(benchmark::kMillisecond);

void BM_AwardDrillDown200k(benchmark::State& state) {
    const auto rows = award_rows(200000);
    for (auto _ : state) {
        // The qualified name matters: this is the library's selection of rows, while the plain
        // award_rows above is the generator. About one row in eleven is on 20m.
        auto r = dxcc::award_rows(rows, "20m", dxcc::AwardCategory::Grids);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AwardDrillDown200k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
