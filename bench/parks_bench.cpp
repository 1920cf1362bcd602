// Park directory speed: parsing the worldwide list (worker), storing it (one transaction) and a
// search with list refill in the real selector window. Run under a virtual X display.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/app_parts.h"
#include "parks/park_csv.h"
#include "support/fake_dialogs.h"

namespace {

// Both benchmarks that check a count compare against this. Spread over the eight prefixes in turn,
// it gives each one numbers 1 to 10000, so no reference repeats.
constexpr int kParks = 80000;

// A list in the official file's shape: header and every field quoted.
const std::string& official_list() {
    // Built on the first call and then reused; callers fetch it before their timed loop, so
    // generating the text isn't measured.
    static const std::string body = [] {
        const char* prefixes[] = {"US", "CA", "JA", "DL", "G", "VK", "ZL", "PY"};
        const char* words[] = {"National Park", "State Forest", "Wildlife Area", "Trail, \"Upper\" Section",
                               "Provincial Park", "Nature Reserve", "Lake Recreation Area"};
        std::string s = "\"reference\",\"name\",\"active\",\"entityId\",\"locationDesc\",\"latitude\",\"longitude\",\"grid\"\n";
        for (int i = 0; i < kParks; ++i) {
            const char* p = prefixes[i % 8];
            char ref[32], grid[8];
            // Eight consecutive parks share a number and differ by prefix: i = 17 gives CA-0003.
            // The width is only a minimum, so the last eight get five digits, as in US-10000.
            std::snprintf(ref, sizeof ref, "%s-%04d", p, i / 8 + 1);
            // For i = 100 this gives KF00ee. The grid is made independently of the coordinates
            // below, so the two don't describe the same place.
            std::snprintf(grid, sizeof grid, "%c%c%d%d%c%c", 'A' + i % 18, 'A' + (i / 18) % 18, i % 10, (i / 10) % 10,
                          'a' + i % 24, 'a' + (i / 24) % 24);
            std::string w = words[i % 7];
            std::string quoted_name;
            for (char c : "Example " + std::to_string(i) + " " + w) {
                // A quote inside a quoted CSV field is written twice, so "Upper" becomes ""Upper""
                // and the parser's unescaping is exercised in one row of seven.
                if (c == '"') quoted_name += '"';
                quoted_name += c;
            }
            // Every eleventh park, starting with the first, is marked inactive; the count checks
            // expect those rows to be kept as well.
            s += "\"" + std::string(ref) + "\",\"" + quoted_name + "\",\"" + (i % 11 ? "1" : "0") + "\",\"" +
                 std::to_string(291 + i % 40) + "\",\"" + p + "-" + std::to_string(i % 60) + "\",\"" +
                 std::to_string(10 + (i % 700) / 10.0) + "\",\"" + std::to_string(-120 + (i % 2400) / 10.0) + "\",\"" +
                 grid + "\"\n";
        }
        return s;
    }();
    return body;
}

const std::vector<ParkRecord>& official_records() {
    static const std::vector<ParkRecord> r = parks::parse_park_list(official_list());
    return r;
}

std::string temp_folder() {
    std::string t = (std::filesystem::temp_directory_path() / "parks-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so t then holds the real folder name. The
    // caller removes the folder.
    if (!mkdtemp(t.data())) std::abort();
    return t;
}

void BM_ParseParkList(benchmark::State& state) {
    const std::string& body = official_list();
    for (auto _ : state) {
        // The records are destroyed at the end of each pass, so the time includes freeing them.
        auto records = parks::parse_park_list(body);
        if (records.size() != static_cast<size_t>(kParks)) state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseParkList)->Unit(benchmark::kMillisecond);

// state.range(0): 0 = into an empty directory, 1 = the same list again (the nightly case),
// 2 = a list whose every name changed.
void BM_ReplacePotaParks(benchmark::State& state) {
    const auto& records = official_records();
    std::vector<ParkRecord> renamed = records;
    for (ParkRecord& r : renamed) r.name += " (renamed)";
    const std::string dir = temp_folder();
    {
        // The enclosing block destroys the database before its folder is deleted.
        Database db(dir + "/logbook.db");
        // A park added by hand has to survive every replace, which is why the final count is
        // kParks + 1.
        db.add_manual_pota_park("XX-0001", "Backyard");
        const long long mode = state.range(0);
        if (mode != 0) db.replace_pota_parks(records);  // the list stored before
        bool flip = false;
        for (auto _ : state) {
            if (mode == 0) {
                state.PauseTiming();
                // Emptying is needed before each pass, or later passes would measure a replace
                // over stored parks; the pause keeps it out of the result.
                db.replace_pota_parks({});
                state.ResumeTiming();
                db.replace_pota_parks(records);
            } else if (mode == 1) {
                db.replace_pota_parks(records);
            } else {
                // The first pass writes the renamed list over the original and the next one swaps
                // back, so each pass changes every name.
                db.replace_pota_parks(flip ? records : renamed);
                flip = !flip;
            }
        }
        if (db.pota_park_count() != kParks + 1) state.SkipWithError("wrong park count");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReplacePotaParks)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One key release: the search over the stored parks and the refill of the selector's list,
// with Tk's idle work (redisplay) done.
void BM_SearchAndRefill(benchmark::State& state, const char* term) {
    const std::string dir = temp_folder();
    // Set before the app is constructed, so that it works in the temporary folder.
    setenv("LOCALAPPDATA", dir.c_str(), 1);
    {
        Services s;
        s.dialogs = std::make_unique<FakeDialogs>();
        s.start_timers = false;
        LogbookApp app(std::move(s));
        app.db().replace_pota_parks(official_records());
        app.log().select_park_asked.emit(ParkField::Mine);
        // Handles the pending window events now, so that opening the selector isn't counted in the
        // first pass.
        app.interp().update();
        app.parks().pota_search_var().set(term);
        for (auto _ : state) {
            app.parks().refresh_pota_results();
            // Runs only idle callbacks, not timers or input; without it the redraw would be left
            // out of the time.
            app.interp().call({"update", "idletasks"});
        }
        state.counters["rows"] = static_cast<double>(app.interp().call({app.parks().pota_tree(), "children", ""}).elements().size());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_SearchAndRefill, empty, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAndRefill, broad_ex, "ex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAndRefill, reference_us_12, "us-12")->Unit(benchmark::kMillisecond);
// Matches digits in a name (Example 7777) as well as in references such as US-7777.
BENCHMARK_CAPTURE(BM_SearchAndRefill, name_digits_7777, "7777")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAndRefill, no_match, "zzzz")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
