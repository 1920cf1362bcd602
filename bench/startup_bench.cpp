// The first start of an older 200,000-contact log (contacts stored before the DXCC entity was
// kept, so none has one, and no backup of the day yet), in the real window under the virtual
// display. Each iteration starts from a fresh copy of that log file.
//   BM_FirstStartToAnswer200k   the window built and a posted event handled (the window answers)
//   BM_FirstStartWorkDone200k   the same start until the entity fill and the daily backup are done
//   BM_SaveDuringStartWork200k  the slowest save made while that work runs, one save per turn
//                               of the event loop (counters: how many, their median, 99th and
//                               99.9th percentiles, the slowest; then the same for 2,000 saves
//                               after the work ended, the disk's own cost; and the longest turn
//                               of the event loop meanwhile)
//   BM_FormSaveDuringStartWork200k  "Save Contact" through the form's handler while that work runs,
//                               the next save once the previous one is stored: how long the
//                               handler holds the window (median, 99th percentile, slowest), how
//                               long from the handler's start until the contact is stored and
//                               listed (stored_*), the longest turn of the event loop (also apart:
//                               the first turn after the answer, which paints the whole window,
//                               and the longest later one), how many later turns there were and
//                               how many of them took longer than a frame (16.7 ms), and the saves
//                               not in the log after. A turn here is everything the loop has to
//                               do at that moment (Interp::update), so it is never shorter than
//                               one event of the real loop.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <algorithm>

#include "log_gen.h"
#include "support/app_parts.h"
#include "support/fake_dialogs.h"
#if __has_include("app/startup_work.h")
#include "app/startup_work.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr size_t kContacts = 200000;

fs::path bench_root() { return fs::temp_directory_path() / ("startup-bench-" + std::to_string(::getpid())); }

// The older log, made once per run: contacts without dxcc or entity.
const fs::path& pristine_log() {
    static const fs::path file = [] {
        fs::path dir = bench_root() / "pristine";
        fs::create_directories(dir);
        fs::path db_file = dir / "logbook.db";
        {
            Database db(db_file.string());
            loggen::fill_database(db, loggen::generate_log(kContacts));
        }
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(bench_root(), ec);
        });
        return db_file;
    }();
    return file;
}

// A fresh data folder holding a copy of the older log; LOCALAPPDATA points at it.
void fresh_data_folder(int n) {
    const fs::path home = bench_root() / ("run-" + std::to_string(n));
    std::error_code ec;
    fs::remove_all(home, ec);
    setenv("LOCALAPPDATA", home.string().c_str(), 1);
    const fs::path app = app_dir_from_environment();
    fs::create_directories(app);
    fs::copy_file(pristine_log(), app / "logbook.db", fs::copy_options::overwrite_existing);
}

std::unique_ptr<LogbookApp> start_window() {
    Services s;
    s.start_timers = false;
    s.dialogs = std::make_unique<FakeDialogs>();
    return std::make_unique<LogbookApp>(std::move(s));
}

// Runs the event loop until a posted event was handled: what an operator's key press waits for.
void until_answered(LogbookApp& app) {
    bool answered = false;
    app.interp().after(0, [&] { answered = true; });
    app.interp().pump_until([&] { return answered; }, 60000);
}

// Whether the start-up work on its worker (entity fill, daily backup) has ended; a window that
// does that work before its constructor returns is done at once.
bool work_done(LogbookApp& app) {
#if __has_include("app/startup_work.h")
    return app.startup_work_done();
#else
    (void)app;
    return true;
#endif
}

void BM_FirstStartToAnswer200k(benchmark::State& state) {
    pristine_log();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_data_folder(n++);
        state.ResumeTiming();
        auto app = start_window();
        until_answered(*app);
        state.PauseTiming();
        app->interp().pump_until([&] { return work_done(*app); }, 120000);
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstStartToAnswer200k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstStartWorkDone200k(benchmark::State& state) {
    pristine_log();
    int n = 100;
    double backup_ms = 0, fill_ms = 0, filled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_data_folder(n++);
        state.ResumeTiming();
        auto app = start_window();
        app->interp().pump_until([&] { return work_done(*app); }, 120000);
        state.PauseTiming();
#if __has_include("app/startup_work.h")
        if (const StartupWorkOutcome* out = app->startup_work_outcome()) {
            backup_ms += out->backup_ms;
            fill_ms += out->fill_ms;
            filled += static_cast<double>(out->filled);
        }
#endif
        app.reset();
        state.ResumeTiming();
    }
    state.counters["backup_ms"] = benchmark::Counter(backup_ms, benchmark::Counter::kAvgIterations);
    state.counters["fill_ms"] = benchmark::Counter(fill_ms, benchmark::Counter::kAvgIterations);
    state.counters["filled"] = benchmark::Counter(filled, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstStartWorkDone200k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveDuringStartWork200k(benchmark::State& state) {
    pristine_log();
    int n = 200;
    std::vector<double> took_ms;  // every save of every iteration
    std::vector<double> idle_ms;  // the saves after the work ended
    double longest_turn = 0;      // of the event loop while the work ran
    for (auto _ : state) {
        state.PauseTiming();
        fresh_data_folder(n++);
        auto app = start_window();
        until_answered(*app);
        double worst = 0;
        int k = 0;
        do {  // at least one save, then one per turn of the event loop until the work is done
            Contact c = loggen::generate_log(1)[0];
            c.callsign = "K" + std::to_string(1000 + k++);
            const auto t0 = std::chrono::steady_clock::now();
            app->db().add(c);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
            worst = std::max(worst, took.count());
            took_ms.push_back(took.count());
            const auto u0 = std::chrono::steady_clock::now();
            app->interp().update();
            longest_turn = std::max(longest_turn, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - u0).count());
        } while (!work_done(*app));
        // The same saves with the work ended: what the disk's own commit costs on this machine.
        for (int j = 0; j < 2000; ++j) {
            Contact c = loggen::generate_log(1)[0];
            c.callsign = "N" + std::to_string(1000 + j);
            const auto t0 = std::chrono::steady_clock::now();
            app->db().add(c);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
            idle_ms.push_back(took.count());
            app->interp().update();
        }
        state.SetIterationTime(worst / 1000.0);
        app.reset();
        state.ResumeTiming();
    }
    std::sort(took_ms.begin(), took_ms.end());
    std::sort(idle_ms.begin(), idle_ms.end());
    auto at = [](const std::vector<double>& v, double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]; };
    state.counters["saves"] = static_cast<double>(took_ms.size());
    state.counters["p50_ms"] = at(took_ms, 0.5);
    state.counters["p99_ms"] = at(took_ms, 0.99);
    state.counters["p999_ms"] = at(took_ms, 0.999);
    state.counters["max_ms"] = took_ms.back();
    state.counters["idle_p50_ms"] = at(idle_ms, 0.5);
    state.counters["idle_p99_ms"] = at(idle_ms, 0.99);
    state.counters["idle_max_ms"] = idle_ms.back();
    state.counters["turn_max_ms"] = longest_turn;
}
BENCHMARK(BM_SaveDuringStartWork200k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_FormSaveDuringStartWork200k(benchmark::State& state) {
    pristine_log();
    int n = 300;
    constexpr double kFrameMs = 1000.0 / 60;
    std::vector<double> held_ms;    // the handler's time of every save of every iteration
    std::vector<double> stored_ms;  // from the handler's start until the contact is stored and listed
    double longest_turn = 0, longest_later = 0, first_turn = 0, lost = 0, saves = 0;
    double later_turns = 0, later_over_frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh_data_folder(n++);
        auto app = start_window();
        until_answered(*app);
        const long long before = app->db().contact_count();
        double worst = 0;
        int k = 0;
        bool first = true;  // the first turn after the answer paints the whole window
        do {  // at least one save; each once the previous one is stored, until the work is done
            app->log().vars().by_key("callsign").set("K" + std::to_string(1000 + k++) + "ZZ");
            app->log().vars().by_key("frequency").set("14.074");
            app->log().vars().by_key("grid").set("FN31pr");
            const auto t0 = std::chrono::steady_clock::now();
            app->log().save_qso();
            const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            worst = std::max(worst, took);
            held_ms.push_back(took);
            do {
                const auto u0 = std::chrono::steady_clock::now();
                app->interp().update();
                const double turn = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - u0).count();
                longest_turn = std::max(longest_turn, turn);
                if (first) {
                    first_turn = std::max(first_turn, turn);
                } else {
                    longest_later = std::max(longest_later, turn);
                    ++later_turns;
                    if (turn > kFrameMs) ++later_over_frame;
                }
                first = false;
            } while (app->log().save_pending());
            stored_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        } while (!work_done(*app));
        lost += static_cast<double>(before + k - app->db().contact_count());
        saves += k;
        state.SetIterationTime(worst / 1000.0);
        app.reset();
        state.ResumeTiming();
    }
    std::sort(held_ms.begin(), held_ms.end());
    std::sort(stored_ms.begin(), stored_ms.end());
    auto at = [](const std::vector<double>& v, double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]; };
    state.counters["saves"] = saves;
    state.counters["lost"] = lost;
    state.counters["p50_ms"] = at(held_ms, 0.5);
    state.counters["p99_ms"] = at(held_ms, 0.99);
    state.counters["max_ms"] = held_ms.back();
    state.counters["stored_p50_ms"] = at(stored_ms, 0.5);
    state.counters["stored_max_ms"] = stored_ms.back();
    state.counters["later_turns"] = later_turns;
    state.counters["later_over_frame"] = later_over_frame;
    state.counters["turn_max_ms"] = longest_turn;
    state.counters["first_turn_max_ms"] = first_turn;
    state.counters["later_turn_max_ms"] = longest_later;
}
BENCHMARK(BM_FormSaveDuringStartWork200k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
