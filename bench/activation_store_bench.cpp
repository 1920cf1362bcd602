// The activation line's refresh on a large log: one UTC day's rows read from a real SQLite file of
// 200,000 generated contacts (through the qso_utc index) and counted, as every save, delete and
// keystroke in the own-park field does; and the same read for an upload of one day.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include "log_gen.h"
#include "parks/activation.h"
#include "store/database.h"
#include "support/temp_dir.h"

namespace {

Database& big_log() {
    static TempDir dir;
    static Database db((dir / "logbook.db").string());
    static bool filled = false;
    if (!filled) {
        std::vector<Contact> log = loggen::generate_log(200000);
        loggen::fill_database(db, log);
        filled = true;
    }
    return db;
}

void BM_ActivationRefreshOneDayOf200k(benchmark::State& state) {
    Database& db = big_log();
    for (auto _ : state) {
        const auto rows = db.pota_contacts_between("2022-06-15", "2022-06-16");
        const auto lines =
            parks::activation_lines("Activator", "US-1234,US-5678", parks::tally(rows), "2022-06-15");
        benchmark::DoNotOptimize(lines);
        state.counters["rows"] = static_cast<double>(rows.size());
    }
}
BENCHMARK(BM_ActivationRefreshOneDayOf200k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
