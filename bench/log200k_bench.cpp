// The log at 200,000 generated contacts (bench/log_gen.h) in the real window under the virtual
// display: a save and a delete through the real handlers with the list and counter brought up to
// date, start-up to the first idle turn, the county and world redraws with the DX plot, a search
// key release, and the resident memory of the real program with this log. Map benchmarks use the
// real boundary data of bench/prepare-data.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "log_gen.h"
#include "support/app_parts.h"
#include "support/fake_dialogs.h"

#include "log/log_list_view.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kContacts = 200000;

// bench/data beside this file (a relative __FILE__ under ccache's base folder is taken from the
// program's build folder).
fs::path data_dir() {
    const fs::path here = fs::path(__FILE__).parent_path() / "data";
    if (here.is_absolute() || fs::exists(here)) return here;
    return fs::read_symlink("/proc/self/exe").parent_path() / here;
}

// The data folder with the 200,000-contact log and the boundary caches, made once per run.
const fs::path& home() {
    static const fs::path dir = [] {
        fs::path h = fs::temp_directory_path() / ("log200k-bench-" + std::to_string(::getpid()));
        setenv("LOCALAPPDATA", h.c_str(), 1);
        fs::path app = app_dir_from_environment();
        fs::create_directories(app);
        for (const char* f : {"us_counties.geojson", "us_states.geojson", "world_countries.geojson"})
            if (fs::exists(data_dir() / f)) fs::copy_file(data_dir() / f, app / f, fs::copy_options::overwrite_existing);
        Database db((app / "logbook.db").string());
        loggen::fill_database(db, loggen::generate_log(kContacts));
        // A third confirmed by LoTW and a fifth by eQSL, as a log with its services' downloads.
        std::vector<ConfirmationUpdate> lotw, eqsl;
        for (long long id = 1; id <= static_cast<long long>(kContacts); ++id) {
            if (id % 3 == 0) lotw.push_back({id, "20260310", "", "", "", 0, 0});
            if (id % 5 == 0) eqsl.push_back({id, "20260310", "", "", "", 0, 0});
        }
        db.confirmations().apply(QslService::lotw, lotw);
        db.confirmations().apply(QslService::eqsl, eqsl);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("log200k-bench-" + std::to_string(::getpid())), ec);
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
        out.app->interp().update();
        out.app->boundaries().load_counties();
        out.app->boundaries().load_world();
        out.app->interp().pump_until([&] {
            return !out.app->boundaries().features().empty() && !out.app->boundaries().world_features().empty();
        }, 60000);
        // The start-up entity fill rewrites the log on its worker: until it ends, every redraw
        // reads the changed log again, which is start-up's cost, not the operator's.
        out.app->interp().pump_until([&] { return out.app->startup_work_done(); }, 120000);
        out.app->interp().update();
        if (out.app->boundaries().features().empty() || out.app->boundaries().world_features().empty())
            fprintf(stderr, "boundaries not loaded: %s\n", out.app->status().text().c_str());
        return out;
    }();
    return b;
}

void show_log_tab(LogbookApp& a) {
    a.interp().call({a.pages().tabs, "select", a.pages().log_tab});
    a.interp().update();
}

void save_one(LogbookApp& a, int i) {
    a.log().vars().by_key("callsign").set("K" + std::to_string(i % 10000) + "ZZ");
    a.log().vars().by_key("frequency").set("14.074");
    a.log().vars().by_key("grid").set("FN31pr");
    a.log().save_qso();
}

// Save through the form's handler with the map tab hidden; list, counter and the idle work done.
void BM_Save200k(benchmark::State& state) {
    Bench& b = bench();
    LogbookApp& a = *b.app;
    show_log_tab(a);
    int i = 0;
    for (auto _ : state) {
        save_one(a, i++);
        a.interp().call({"update", "idletasks"});
    }
    state.counters["contacts"] = double(a.db().rows().size());
}
BENCHMARK(BM_Save200k)->Unit(benchmark::kMillisecond)->Iterations(10);

// Delete of the newest contact, selected in the list.
void BM_Delete200k(benchmark::State& state) {
    Bench& b = bench();
    LogbookApp& a = *b.app;
    show_log_tab(a);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        save_one(a, i++);
        a.interp().call({"update", "idletasks"});
        const long long id = a.db().last_insert_id();
        a.interp().call({a.log().tree(), "selection", "set", std::to_string(id)});
        b.dialogs->yes_no_answers.push_back(true);
        state.ResumeTiming();
        a.log().delete_selected();
        a.interp().call({"update", "idletasks"});
    }
}
BENCHMARK(BM_Delete200k)->Unit(benchmark::kMillisecond)->Iterations(10);

// A second window on the same log: built, list filled, first idle turn reached.
void BM_StartupToIdle200k(benchmark::State& state) {
    home();
    for (auto _ : state) {
        Services s;
        s.start_timers = false;
        auto app = std::make_unique<LogbookApp>(std::move(s));
        app->interp().call({"update", "idletasks"});
        benchmark::DoNotOptimize(app->status().text());
        state.PauseTiming();
        app.reset();  // closing is not part of start-up
        state.ResumeTiming();
    }
}

// The store's part of start-up: every contact's list cells read and put in list order.
void BM_StoreListing200k(benchmark::State& state) {
    Database& db = bench().app->db();
    for (auto _ : state) benchmark::DoNotOptimize(db.log_listing());
}
BENCHMARK(BM_StoreListing200k)->Unit(benchmark::kMillisecond)->Iterations(5);

void map_setup(LogbookApp& a, const char* scope);

void redraw_loop(benchmark::State& state, const char* scope) {
    LogbookApp& a = *bench().app;
    map_setup(a, scope);
    double step = 1;
    for (auto _ : state) {
        a.map().set_pan(a.map().pan_x() + step, a.map().pan_y());
        step = -step;
        a.map().draw_map();
        a.interp().call({"update", "idletasks"});
    }
    state.counters["items"] = double(a.interp().call({a.map().canvas(), "find", "all"}).elements().size());
}
void BM_CountyRedrawDx200k(benchmark::State& state) { redraw_loop(state, "USA Counties"); }
void BM_WorldRedrawNightDx200k(benchmark::State& state) { redraw_loop(state, "Worldwide"); }
BENCHMARK(BM_CountyRedrawDx200k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WorldRedrawNightDx200k)->Unit(benchmark::kMillisecond)->Iterations(10);

// One key release in the search entry: the list refilled and the counter set.
void search_loop(benchmark::State& state, const std::string& term) {
    LogbookApp& a = *bench().app;
    show_log_tab(a);
    for (auto _ : state) {
        state.PauseTiming();
        a.log().clear_search();
        a.interp().call({"update", "idletasks"});
        a.interp().set_var("::lb::log_search", term);
        state.ResumeTiming();
        a.interp().call({"::lb::search_log"});  // what the entry's <KeyRelease> binding runs
        a.interp().call({"update", "idletasks"});
    }
    state.counters["shown"] = double(a.log().list().model().shown());
    a.log().clear_search();
}
void BM_SearchRareTerm200k(benchmark::State& state) { search_loop(state, "mode:RTTY"); }
void BM_SearchOnePercent200k(benchmark::State& state) { search_loop(state, "germany"); }
void BM_SearchMostOfLog200k(benchmark::State& state) { search_loop(state, "20"); }
void BM_SearchStarAlone200k(benchmark::State& state) { search_loop(state, "*"); }
// 10,000 characters pasted at once: one long word, then 5,000 short words, then 2,500 words that
// each open a quote that never closes.
void BM_SearchLongWord200k(benchmark::State& state) { search_loop(state, std::string(10000, 'k')); }
void BM_SearchManyWords200k(benchmark::State& state) {
    std::string t;
    while (t.size() < 10000) t += "e ";
    search_loop(state, t);
}
void BM_SearchManyQuotes200k(benchmark::State& state) {
    std::string t;
    while (t.size() < 10000) t += "\"a ";
    search_loop(state, t);
}
// The confirmations column: a third of the log, and the contacts with none (about half).
void BM_SearchQslLotw200k(benchmark::State& state) { search_loop(state, "qsl:lotw"); }
void BM_SearchQslNone200k(benchmark::State& state) { search_loop(state, "qsl:none"); }
void BM_SearchQslNoneOnBand200k(benchmark::State& state) { search_loop(state, "qsl:none band:20m"); }
BENCHMARK(BM_SearchQslLotw200k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchQslNone200k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchQslNoneOnBand200k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchRareTerm200k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchOnePercent200k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchMostOfLog200k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchStarAlone200k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SearchLongWord200k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchManyWords200k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchManyQuotes200k)->Unit(benchmark::kMillisecond)->Iterations(10);

// The operator types a term key by key, then takes it back key by key: each iteration is one key
// release (the list refilled, the counter set), averaged over the typing and the deleting.
void typing_loop(benchmark::State& state, const std::string& word) {
    LogbookApp& a = *bench().app;
    show_log_tab(a);
    a.log().clear_search();
    a.interp().call({"update", "idletasks"});
    size_t len = 0;
    bool growing = true;
    for (auto _ : state) {
        if (growing ? ++len == word.size() : --len == 0) growing = !growing;
        a.interp().set_var("::lb::log_search", word.substr(0, len));
        a.interp().call({"::lb::search_log"});
        a.interp().call({"update", "idletasks"});
    }
    a.log().clear_search();
}
void BM_SearchTypingOnePercent200k(benchmark::State& state) { typing_loop(state, "germany"); }
void BM_SearchTypingMostOfLog200k(benchmark::State& state) { typing_loop(state, "2026"); }
void BM_SearchTypingQslNone200k(benchmark::State& state) { typing_loop(state, "qsl:none"); }
BENCHMARK(BM_SearchTypingQslNone200k)->Unit(benchmark::kMillisecond)->Iterations(28);
BENCHMARK(BM_SearchTypingOnePercent200k)->Unit(benchmark::kMillisecond)->Iterations(28);
BENCHMARK(BM_SearchTypingMostOfLog200k)->Unit(benchmark::kMillisecond)->Iterations(24);

// The worked-before line with its entity note, as on a focus-out of the callsign entry: a US call
// (the state and county notes read the whole log's areas) and a DX call.
void worked_before_loop(benchmark::State& state, const char* call) {
    LogbookApp& a = *bench().app;
    show_log_tab(a);
    a.log().vars().by_key("callsign").set(call);
    a.log().vars().by_key("frequency").set("14.074");
    a.log().vars().by_key("state").set("CT");
    a.log().vars().by_key("fips").set("09003");
    for (auto _ : state) a.log().check_worked_before(false);
    state.SetLabel(a.interp().get_var("::lb::worked_before"));
}
void BM_WorkedBeforeUsCall200k(benchmark::State& state) { worked_before_loop(state, "W1AW"); }
void BM_WorkedBeforeDxCall200k(benchmark::State& state) { worked_before_loop(state, "DL1ABC"); }
BENCHMARK(BM_WorkedBeforeUsCall200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkedBeforeDxCall200k)->Unit(benchmark::kMillisecond);

// What the operator does on the map tab with the DX plot on, each measured until every event and
// idle callback it caused is handled: the switch to the tab, a switch after a save, "Zoom +",
// "Reset" and a change of scope.
void map_setup(LogbookApp& a, const char* scope) {
    a.interp().call({a.pages().tabs, "select", a.pages().map_tab});
    a.map().show_dx().set_bool(true);
    a.map().show_day_night().set_bool(true);
    a.map().map_scope().set(scope);
    a.map().change_map_scope();
    a.interp().update();
}
void tab_switch_loop(benchmark::State& state, const char* scope, bool save_first) {
    LogbookApp& a = *bench().app;
    map_setup(a, scope);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        show_log_tab(a);
        if (save_first) {
            save_one(a, 50000 + i++);
            a.interp().update();
        }
        state.ResumeTiming();
        a.interp().call({a.pages().tabs, "select", a.pages().map_tab});
        a.interp().update();
    }
}
void BM_MapTabSwitchWorld200k(benchmark::State& state) { tab_switch_loop(state, "Worldwide", false); }
void BM_MapTabAfterSaveCounties200k(benchmark::State& state) { tab_switch_loop(state, "USA Counties", true); }
void BM_MapTabAfterSaveWorld200k(benchmark::State& state) { tab_switch_loop(state, "Worldwide", true); }
BENCHMARK(BM_MapTabSwitchWorld200k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MapTabAfterSaveCounties200k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MapTabAfterSaveWorld200k)->Unit(benchmark::kMillisecond)->Iterations(10);

void button_loop(benchmark::State& state, const char* scope, const char* action, const char* before) {
    LogbookApp& a = *bench().app;
    map_setup(a, scope);
    for (auto _ : state) {
        if (before) {
            state.PauseTiming();
            a.interp().call({before});
            a.interp().update();
            state.ResumeTiming();
        }
        a.interp().call({action});
        a.interp().update();
    }
    a.map().reset_map();
}
void BM_MapZoomInWorld200k(benchmark::State& state) { button_loop(state, "Worldwide", "::lb::zoom_in", "::lb::reset_map"); }
void BM_MapZoomInCounties200k(benchmark::State& state) { button_loop(state, "USA Counties", "::lb::zoom_in", "::lb::reset_map"); }
void BM_MapResetWorld200k(benchmark::State& state) { button_loop(state, "Worldwide", "::lb::reset_map", "::lb::zoom_in"); }
void BM_MapResetCounties200k(benchmark::State& state) { button_loop(state, "USA Counties", "::lb::reset_map", "::lb::zoom_in"); }
BENCHMARK(BM_MapZoomInWorld200k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MapZoomInCounties200k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MapResetWorld200k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MapResetCounties200k)->Unit(benchmark::kMillisecond)->Iterations(10);

// The scope box: counties to world and back, one change per iteration.
void BM_MapScopeChange200k(benchmark::State& state) {
    LogbookApp& a = *bench().app;
    map_setup(a, "USA Counties");
    bool world = false;
    for (auto _ : state) {
        world = !world;
        a.map().map_scope().set(world ? "Worldwide" : "USA Counties");
        a.interp().call({"::lb::change_map_scope"});
        a.interp().update();
    }
}
BENCHMARK(BM_MapScopeChange200k)->Unit(benchmark::kMillisecond)->Iterations(10);

long long rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}

// The real program on the 200,000-contact log: resident memory 6 s after start (maps loaded).
void BM_ProgramMemory200k(benchmark::State& state) {
    const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "halvoran-logbook").string();
    setenv("LOCALAPPDATA", home().c_str(), 1);
    long long peak = 0, last = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the program");
            return;
        }
        for (int t = 0; t < 60; ++t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            last = rss_kib(pid);
            peak = std::max(peak, last);
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    state.counters["rss_MB"] = double(last) / 1024.0;
    state.counters["peak_MB"] = double(peak) / 1024.0;
}
BENCHMARK(BM_ProgramMemory200k)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK(BM_StartupToIdle200k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
