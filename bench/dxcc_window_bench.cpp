// Speed of the DXCC entity in the window at 200,000 contacts: the start-up pass that gives older
// contacts their entity (one transaction), the store queries of the worked-before entity note,
// and opening the Award Progress window (read the log, count, fill the table, draw), after a
// change and with the log unchanged. Uses the package cty.dat of hamradio-files, else the test
// fixture. Run under a display (scripts/bench).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "dxcc/award_window.h"
#include "dxcc/contact_entity.h"
#include "dxcc/prefix_table.h"
#include "log_gen.h"
#include "platform/dialogs.h"
#include "platform/tk.h"
#include "store/database.h"

namespace {

constexpr size_t kContacts = 200000;

const dxcc::PrefixTable& prefixes() {
    static const dxcc::PrefixTable t = [] {
        const bool pkg = std::filesystem::exists(std::string(dxcc::PACKAGE_CTY_DAT));
        dxcc::PrefixTable p(pkg ? std::string(dxcc::PACKAGE_CTY_DAT) : std::string(LOGBOOK_TEST_DATA_DIR) + "/cty_small.dat",
                            pkg ? std::string(dxcc::PACKAGE_CTY_CSV) : std::string(LOGBOOK_TEST_DATA_DIR) + "/cty_small.csv");
        p.reload("");
        if (!p.table()) throw std::runtime_error("no country-prefix table");
        return p;
    }();
    return t;
}

// A 200,000-contact log file without entities, made once.
std::string log_file() {
    static const std::string path = [] {
        auto p = std::filesystem::temp_directory_path() / "dxcc_window_bench.db";
        std::filesystem::remove(p);
        Database db(p.string());
        loggen::fill_database(db, loggen::generate_log(kContacts));
        return p.string();
    }();
    return path;
}

void clear_entities(Database& db) {
    sqlite3_exec(db.conn(), "UPDATE qsos SET dxcc=NULL, entity='', continent='', cq_zone=NULL, itu_zone=NULL", nullptr,
                 nullptr, nullptr);
}

void BM_StartUpEntityFill200k(benchmark::State& state) {
    Database db(log_file());
    long long filled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clear_entities(db);
        state.ResumeTiming();
        filled = db.fill_missing_entities([](Contact& c) { dxcc::fill_entity(prefixes(), c); });
    }
    state.counters["filled"] = static_cast<double>(filled);
}
BENCHMARK(BM_StartUpEntityFill200k)->Unit(benchmark::kMillisecond)->Iterations(3);

// What one focus-out of the callsign entry asks the store beyond the callsign history.
void BM_EntityNoteQueries200k(benchmark::State& state) {
    Database db(log_file());
    db.fill_missing_entities([](Contact& c) { dxcc::fill_entity(prefixes(), c); });
    for (auto _ : state) {
        EntityWorked w = db.entity_worked(dxcc::DXCC_USA, "United States of America");
        UsAreasWorked a = db.us_areas_worked();
        benchmark::DoNotOptimize(w);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_EntityNoteQueries200k)->Unit(benchmark::kMillisecond);

// The parts of opening the window: reading the award fields of the log, then counting them.
void BM_AwardLogRead200k(benchmark::State& state) {
    Database db(log_file());
    db.fill_missing_entities([](Contact& c) { dxcc::fill_entity(prefixes(), c); });
    for (auto _ : state) {
        AwardLog log = db.award_log();
        benchmark::DoNotOptimize(log);
    }
}
BENCHMARK(BM_AwardLogRead200k)->Unit(benchmark::kMillisecond);

void BM_AwardLogCount200k(benchmark::State& state) {
    Database db(log_file());
    db.fill_missing_entities([](Contact& c) { dxcc::fill_entity(prefixes(), c); });
    const AwardLog log = db.award_log();
    for (auto _ : state) {
        dxcc::AwardProgress p = dxcc::award_progress(log, 3143);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_AwardLogCount200k)->Unit(benchmark::kMillisecond);

// One interpreter for every window benchmark.
tk::Interp& interp() {
    static tk::Interp ip;
    return ip;
}

// The award window over the 200,000-contact log with every entity filled, in the shared interpreter.
struct AwardBench {
    tk::Interp& ip = interp();
    TkDialogs dialogs{ip};
    Clock clock;
    Browser browser;
    Ui ui{ip, dialogs, clock, browser, [](const std::string&) {}, HttpOptions{}, false};
    Database db{log_file()};
    dxcc::AwardWindow awards{ui, db, [] { return 3143LL; }};
    AwardBench() {
        db.fill_missing_entities([](Contact& c) { dxcc::fill_entity(prefixes(), c); });
        // A third of the log confirmed by LoTW and a few by paper card: the confirmed counts run too.
        sqlite3_exec(db.conn(), "UPDATE qsos SET lotw_qsl_rcvd=CASE WHEN id % 3 = 0 THEN 'Y' ELSE '' END,"
                                " qsl_rcvd=CASE WHEN id % 50 = 1 THEN 'Y' ELSE '' END", nullptr, nullptr, nullptr);
    }
};

// Opening the window after a change to the log (one contact edited while it was closed): the
// edited contact is read again and the whole log counted again.
void BM_AwardWindowOpen200k(benchmark::State& state) {
    AwardBench b;
    tk::Interp& ip = b.ip;
    Database& db = b.db;
    dxcc::AwardWindow& awards = b.awards;
    for (auto _ : state) {
        awards.open_award_progress();
        ip.update();
        state.PauseTiming();
        ip.call({"destroy", awards.window()});
        ip.update();
        sqlite3_exec(db.conn(), "UPDATE qsos SET grid=grid WHERE id=1", nullptr, nullptr, nullptr);
        awards.refresh();  // what the contacts-changed notice does while the window is closed
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AwardWindowOpen200k)->Unit(benchmark::kMillisecond);

// Opening it again with the log unchanged since it was last read.
void BM_AwardWindowReopen200k(benchmark::State& state) {
    AwardBench b;
    tk::Interp& ip = b.ip;
    dxcc::AwardWindow& awards = b.awards;
    awards.open_award_progress();
    ip.call({"destroy", awards.window()});
    for (auto _ : state) {
        awards.open_award_progress();
        ip.update();
        state.PauseTiming();
        ip.call({"destroy", awards.window()});
        ip.update();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AwardWindowReopen200k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
