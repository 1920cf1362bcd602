// "Export ADIF" and "Export CSV" of a 200,000-contact log (bench/log_gen.h) through the real window
// under the virtual display: the time until the file is complete, the longest wait between ticks
// of a 10 ms timer while the export runs (the window's answer), and the resident memory the export
// adds over what the program held before it. Beside them, the whole-document export the window
// ran before (every row read, the whole text built, then written) on the UI thread, for the
// before figures.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "adif/adif.h"
#include "adif/csv_export.h"
#include "adif/export_file.h"
#include "log_gen.h"
#include "support/app_parts.h"
#include "support/fake_dialogs.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kContacts = 200000;

const fs::path& home() {
    static const fs::path dir = [] {
        fs::path h = fs::temp_directory_path() / ("export-bench-" + std::to_string(::getpid()));
        setenv("LOCALAPPDATA", h.c_str(), 1);
        fs::path app = app_dir_from_environment();
        fs::create_directories(app);
        Database db((app / "logbook.db").string());
        loggen::fill_database(db, loggen::generate_log(kContacts));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("export-bench-" + std::to_string(::getpid())), ec);
        });
        return h;
    }();
    return dir;
}

struct Bench {
    std::unique_ptr<LogbookApp> app;
    FakeDialogs* dialogs = nullptr;
};

Bench& bench() {
    static Bench b = [] {
        Bench out;
        home();
        auto d = std::make_unique<FakeDialogs>();
        out.dialogs = d.get();
        Services s;
        s.start_timers = false;
        s.dialogs = std::move(d);
        out.app = std::make_unique<LogbookApp>(std::move(s));
        out.app->interp().call({out.app->pages().tabs, "select", out.app->pages().log_tab});
        out.app->interp().update();
        return out;
    }();
    return b;
}

long rss_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Samples the resident size every millisecond while alive; peak() in kB.
class RssSampler {
public:
    RssSampler() : peak_(rss_kb()), thread_([this] {
        while (!done_) {
            peak_ = std::max(peak_.load(), rss_kb());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    ~RssSampler() { stop(); }
    long stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return peak_;
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<long> peak_;
    std::thread thread_;
};

// One export through the toolbar's handler, the window served until it has finished.
void export_in_window(benchmark::State& state, bool csv) {
    Bench& b = bench();
    LogbookApp& a = *b.app;
    const std::string path = (home() / (csv ? "bench.csv" : "bench.adi")).string();
    double worst_gap = 0, worst_added = 0, after_added = 0;
    bool saw_progress = false;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(path);
        const long base = rss_kb();
        state.ResumeTiming();
        RssSampler sampler;
        auto last = std::chrono::steady_clock::now();
        double gap = 0;
        bool ticking = true;
        std::function<void()> tick = [&] {
            const auto now = std::chrono::steady_clock::now();
            gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            const std::string status = a.status().text();
            if (status.find(" of 200,000 contacts") != std::string::npos && status.rfind("Exporting 0 ", 0) != 0)
                saw_progress = true;
            if (ticking) a.interp().after(10, tick);
        };
        a.interp().after(10, tick);
        b.dialogs->file_answers.push_back(path);
        if (csv) a.log().export_csv();
        else a.log().export_adif();
        a.interp().pump_until([&] { return !a.log().exporting(); }, 120000);
        ticking = false;
        const long peak = sampler.stop();
        state.PauseTiming();
        a.interp().update();
        worst_gap = std::max(worst_gap, gap);
        worst_added = std::max(worst_added, (peak - base) / 1000.0);
        after_added = (rss_kb() - base) / 1000.0;
        if (!fs::exists(path)) state.SkipWithError(("no file: " + a.status().text()).c_str());
        state.ResumeTiming();
    }
    state.counters["worst_gap_ms"] = worst_gap;
    state.counters["added_RSS_MB"] = worst_added;
    state.counters["added_after_MB"] = after_added;
    state.counters["progress_shown"] = saw_progress ? 1 : 0;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}

void BM_ExportAdifWindow200k(benchmark::State& state) { export_in_window(state, false); }
BENCHMARK(BM_ExportAdifWindow200k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ExportCsvWindow200k(benchmark::State& state) { export_in_window(state, true); }
BENCHMARK(BM_ExportCsvWindow200k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same 10 ms timer for 1.5 s with nothing else running: the floor of the gaps above on this
// machine (timer slack and the load of other programs).
void BM_IdleWindowGap(benchmark::State& state) {
    LogbookApp& a = *bench().app;
    double worst_gap = 0;
    for (auto _ : state) {
        auto last = std::chrono::steady_clock::now();
        const auto end = last + std::chrono::milliseconds(1500);
        double gap = 0;
        bool ticking = true;
        std::function<void()> tick = [&] {
            const auto now = std::chrono::steady_clock::now();
            gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            ticking = now < end;
            if (ticking) a.interp().after(10, tick);
        };
        a.interp().after(10, tick);
        a.interp().pump_until([&] { return !ticking; }, 10000);
        worst_gap = std::max(worst_gap, gap);
    }
    state.counters["worst_gap_ms"] = worst_gap;
}
BENCHMARK(BM_IdleWindowGap)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The export as the window ran it before: rows(), the whole text, one write, on the UI thread
// (its whole time is the window's wait).
void whole_document(benchmark::State& state, bool csv) {
    Bench& b = bench();
    LogbookApp& a = *b.app;
    const std::string path = (home() / (csv ? "whole.csv" : "whole.adi")).string();
    double worst_added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long base = rss_kb();
        state.ResumeTiming();
        RssSampler sampler;
        {
            std::vector<Row> rows = a.db().rows();
            write_export_file(path, csv ? csv_export::document(rows)
                                        : adif::document(rows, adif::kLineEnd, "Halvoran Amateur Radio Logbook"));
        }
        const long peak = sampler.stop();
        worst_added = std::max(worst_added, (peak - base) / 1000.0);
    }
    state.counters["added_RSS_MB"] = worst_added;
}

void BM_ExportAdifWholeDocument200k(benchmark::State& state) { whole_document(state, false); }
BENCHMARK(BM_ExportAdifWholeDocument200k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ExportCsvWholeDocument200k(benchmark::State& state) { whole_document(state, true); }
BENCHMARK(BM_ExportCsvWholeDocument200k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
