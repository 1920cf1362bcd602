// The ADIF import of a generated 100,000-record file (bench/adif_gen.h) through the real window:
// backup, reading, mapping, duplicates, one transaction and the list and county map update,
// beside the floor of a plain INSERT of the same rows through the SQLite API in one transaction.
// Also the memory the import takes above what the process held before, against the file size,
// and the longest gap between ticks of a 10 ms timer while the import runs (the window's answer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sqlite3.h>
#include <unistd.h>

#include "adif_gen.h"
#include "adif/adif_import_job.h"
#include "adif/adif_reader.h"
#include "log/log_import.h"
#include "support/app_parts.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kRecords = 100000;

TempDir& home() {
    static TempDir dir;
    return dir;
}

const std::string& adif_file() {
    static const std::string path = [] {
        std::string p = (home() / "generated.adi").string();
        std::ofstream(p, std::ios::binary) << adif_gen::make_adif(kRecords);
        return p;
    }();
    return path;
}

fs::path data_dir() { return fs::path(__FILE__).parent_path() / "data"; }

// Registered first: memory freed by earlier benchmarks would hide what the import adds.
long rss_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Imports `path` into a fresh log; the resident memory it added over what the process held
// before, in MB (sampled every ms), and its outcome.
double import_added_mb(const std::string& path, adif::ImportOutcome& outcome) {
    TempDir dir;
    const std::string db = (dir / "log.db").string();
    { Database create(db); }
    const long base = rss_kb();
    std::atomic<bool> done(false), cancel(false);
    long peak = base;
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak, rss_kb());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    outcome = adif::run_import({path, db, "", {}}, cancel);
    done = true;
    sampler.join();
    return (peak - base) / 1000.0;
}

// Resident memory the import job adds over what the process held before it, sampled every ms.
void BM_ImportMemory100k(benchmark::State& state) {
    const std::string& path = adif_file();
    const double file_mb = static_cast<double>(fs::file_size(path)) / 1e6;
    double worst = 0;
    for (auto _ : state) {
        adif::ImportOutcome o;
        worst = std::max(worst, import_added_mb(path, o));
        benchmark::DoNotOptimize(o.imported);
    }
    state.counters["file_MB"] = file_mb;
    state.counters["added_RSS_MB"] = worst;
    state.counters["ratio_to_file"] = worst / file_mb;
}
BENCHMARK(BM_ImportMemory100k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same 100,000 contacts as ADX (XML), written from the generated ADI file's records.
const std::string& adx_file() {
    static const std::string path = [] {
        std::string adi = adif_gen::make_adif(kRecords);
        adif::AdifReader reader(adi);
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ADX>\n<HEADER><ADIF_VER>3.1.4</ADIF_VER>"
                          "<PROGRAMID>GENLOG1</PROGRAMID></HEADER>\n<RECORDS>\n";
        auto escaped = [&](const std::string& v) {
            for (char c : v) {
                if (c == '&') xml += "&amp;";
                else if (c == '<') xml += "&lt;";
                else if (c == '>') xml += "&gt;";
                else xml += c;
            }
        };
        adif::AdifRecord rec;
        while (reader.next(rec)) {
            xml += "<RECORD>";
            for (const adif::AdifField& f : rec.fields) {
                xml += "<" + f.name + ">";
                escaped(f.value);
                xml += "</" + f.name + ">";
            }
            xml += "</RECORD>\n";
        }
        xml += "</RECORDS>\n</ADX>\n";
        std::string p = (home() / "generated.adx").string();
        std::ofstream(p, std::ios::binary) << xml;
        return p;
    }();
    return path;
}

// ADX in the other extremes of shape: a million records of the fewest fields a contact needs,
// and one record that never ends (200 MB of fields).
const std::string& adx_shape_file(int shape) {
    static const std::string tiny = [] {
        std::string p = (home() / "tiny.adx").string();
        std::ofstream out(p, std::ios::binary);
        out << "<?xml version=\"1.0\"?>\n<ADX><RECORDS>\n";
        for (int i = 0; i < 1000000; ++i)
            out << "<RECORD><CALL>K" << i % 10 << "A" << char('A' + i / 10 % 26) << char('A' + i / 260 % 26) << i / 6760
                << "</CALL><QSO_DATE>20240101</QSO_DATE><TIME_ON>1200</TIME_ON></RECORD>\n";
        out << "</RECORDS></ADX>\n";
        return p;
    }();
    static const std::string endless = [] {
        std::string p = (home() / "endless.adx").string();
        std::ofstream out(p, std::ios::binary);
        out << "<?xml version=\"1.0\"?>\n<ADX><RECORDS><RECORD><CALL>W1AW</CALL>";
        std::string chunk;
        for (int i = 0; i < 100000; ++i) chunk += "<A>x</A>";
        for (size_t written = 0; written < 200u * 1000 * 1000; written += chunk.size()) out << chunk;
        return p;
    }();
    return shape == 0 ? adx_file() : shape == 1 ? tiny : endless;
}

// Resident memory an ADX import adds over what the process held before it (goal: at most 3x the
// file, as for ADI): range(0) 0 the 100,000 generated contacts, 1 a million tiny records, 2 one
// endless record. Run alone so memory freed by the ADI runs hides nothing:
//   build/adif_import_bench --benchmark_filter=AdxImportMemory
void BM_AdxImportMemory(benchmark::State& state) {
    const std::string& path = adx_shape_file(static_cast<int>(state.range(0)));
    const double file_mb = static_cast<double>(fs::file_size(path)) / 1e6;
    double worst = 0;
    adif::ImportOutcome o;
    for (auto _ : state) worst = std::max(worst, import_added_mb(path, o));
    state.counters["file_MB"] = file_mb;
    state.counters["added_RSS_MB"] = worst;
    state.counters["ratio_to_file"] = worst / file_mb;
    state.counters["imported"] = static_cast<double>(o.imported);
    state.counters["unreadable"] = static_cast<double>(o.unreadable);
}
BENCHMARK(BM_AdxImportMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

LogbookApp& app() {
    static std::unique_ptr<LogbookApp> instance = [] {
        setenv("LOCALAPPDATA", home().str().c_str(), 1);
        fs::path dir = app_dir_from_environment();
        fs::create_directories(dir);
        std::error_code ec;
        for (const char* f : {"us_counties.geojson", "us_states.geojson"})
            fs::copy_file(data_dir() / f, dir / f, fs::copy_options::overwrite_existing, ec);
        Services s;
        s.start_timers = false;
        s.dialogs = std::make_unique<FakeDialogs>();
        auto a = std::make_unique<LogbookApp>(std::move(s));
        a->interp().call({a->pages().tabs, "select", a->pages().map_tab});  // the county map is drawn
        a->interp().update();
        a->boundaries().load_counties();
        a->interp().update();
        return a;
    }();
    return *instance;
}

void empty_log(LogbookApp& a) {
    sqlite3_exec(a.db().conn(), "DELETE FROM qsos", nullptr, nullptr, nullptr);
    a.log().refresh_log();
    a.map().draw_map();
    a.interp().update();
}

void BM_ImportWindow100k(benchmark::State& state) {
    LogbookApp& a = app();
    const std::string& path = adif_file();
    double worst_gap_ms = 0;
    size_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        empty_log(a);
        state.ResumeTiming();
        // A 10 ms timer that notes the longest wait between its ticks while the import runs.
        auto last = std::chrono::steady_clock::now();
        double gap = 0;
        std::function<void()> tick;
        bool ticking = true;
        tick = [&] {
            const auto now = std::chrono::steady_clock::now();
            gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            if (ticking) a.interp().after(10, tick);
        };
        a.interp().after(10, tick);
        a.log_import().start_import(path);
        a.interp().pump_until([&] { return !a.log_import().running(); }, 60000);
        ticking = false;
        a.interp().call({"update", "idletasks"});  // the list and the map painted
        worst_gap_ms = std::max(worst_gap_ms, gap);
        state.PauseTiming();
        stored = a.db().rows().size();
        state.ResumeTiming();
    }
    state.counters["stored"] = static_cast<double>(stored);
    state.counters["worst_gap_ms_incl_final_refresh"] = worst_gap_ms;
}
BENCHMARK(BM_ImportWindow100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The import job alone (no window): read, map, duplicates, one transaction.
void BM_ImportJob100k(benchmark::State& state) {
    const std::string& path = adif_file();
    for (auto _ : state) {
        state.PauseTiming();
        TempDir dir;
        const std::string db = (dir / "log.db").string();
        { Database create(db); }
        state.ResumeTiming();
        std::atomic<bool> cancel(false);
        auto o = adif::run_import({path, db, "", {}}, cancel);
        benchmark::DoNotOptimize(o.imported);
    }
}
BENCHMARK(BM_ImportJob100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the same mapped rows inserted by one prepared INSERT in one transaction.
void BM_PlainInsert100k(benchmark::State& state) {
    std::vector<adif::ImportedContact> rows;
    {
        std::ifstream in(adif_file(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        adif::AdifReader reader(bytes);
        adif::AdifRecord rec;
        while (reader.next(rec))
            if (auto m = adif::map_record(rec); m.ok) rows.push_back(*m.ok);
    }
    for (auto _ : state) {
        state.PauseTiming();
        TempDir dir;
        const std::string path = (dir / "log.db").string();
        { Database create(path); }
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO qsos (qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid,"
                           " state, county, fips, notes, lookup_source, pota_role, my_pota_ref, their_pota_ref,"
                           " country, adif_extra) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr);
        for (const auto& r : rows) {
            const Contact& c = r.contact;
            const std::string* v[] = {&c.qso_utc, &c.callsign, &c.frequency, &c.band, &c.mode, &c.rst_sent,
                                      &c.rst_received, &c.grid, &c.state, &c.county, &c.fips, &c.notes,
                                      &c.lookup_source, &c.pota_role, &c.my_pota_ref, &c.their_pota_ref,
                                      &c.country, &r.adif_extra};
            for (int i = 0; i < 18; ++i)
                sqlite3_bind_text(st, i + 1, v[i]->data(), static_cast<int>(v[i]->size()), SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_PlainInsert100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor of exactly what the import writes: the same rows with their DXCC entity filled as the
// window's import fills it, every column the import's INSERT sets, one prepared statement in one
// transaction on the real schema with its indexes.
void BM_PlainInsertExact100k(benchmark::State& state) {
    LogbookApp& a = app();
    const auto fill = a.log_import().entity_fill();
    std::vector<adif::ImportedContact> rows;
    {
        std::ifstream in(adif_file(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        adif::AdifReader reader(bytes);
        adif::AdifRecord rec;
        while (reader.next(rec))
            if (auto m = adif::map_record(rec); m.ok) {
                if (fill) fill(m.ok->contact);
                rows.push_back(*m.ok);
            }
    }
    for (auto _ : state) {
        state.PauseTiming();
        TempDir dir;
        const std::string path = (dir / "log.db").string();
        { Database create(path); }
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO qsos (qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid,"
                           " state, county, fips, notes, lookup_source, pota_role, my_pota_ref, their_pota_ref,"
                           " country, adif_extra, dxcc, entity, continent, cq_zone, itu_zone)"
                           " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr);
        for (const auto& r : rows) {
            const Contact& c = r.contact;
            const std::string* v[] = {&c.qso_utc, &c.callsign, &c.frequency, &c.band, &c.mode, &c.rst_sent,
                                      &c.rst_received, &c.grid, &c.state, &c.county, &c.fips, &c.notes,
                                      &c.lookup_source, &c.pota_role, &c.my_pota_ref, &c.their_pota_ref,
                                      &c.country, &r.adif_extra};
            for (int i = 0; i < 18; ++i)
                sqlite3_bind_text(st, i + 1, v[i]->data(), static_cast<int>(v[i]->size()), SQLITE_STATIC);
            const bool known = c.dxcc != 0 || !c.entity.empty();
            auto number = [&](int i, int n) { known ? sqlite3_bind_int(st, i, n) : sqlite3_bind_null(st, i); };
            number(19, c.dxcc);
            sqlite3_bind_text(st, 20, c.entity.data(), static_cast<int>(c.entity.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 21, c.continent.data(), static_cast<int>(c.continent.size()), SQLITE_STATIC);
            number(22, c.cq_zone);
            number(23, c.itu_zone);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["with_entity"] = static_cast<double>(
        std::count_if(rows.begin(), rows.end(), [](const adif::ImportedContact& r) { return r.contact.dxcc != 0; }));
}
BENCHMARK(BM_PlainInsertExact100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A record that never ends ("<A:1>x" repeated, 200 MB): the memory the import adds over the
// process before it, against the file size, and how long "Cancel Import" takes to end the job
// when pressed half way through the reading.
const std::string& endless_file() {
    static const std::string path = [] {
        std::string p = (home() / "endless.adi").string();
        std::ofstream out(p, std::ios::binary);
        out << "<EOH><CALL:4>W1AW<QSO_DATE:8>20240101<TIME_ON:4>1200";
        std::string chunk;
        for (int i = 0; i < 100000; ++i) chunk += "<A:1>x";
        for (size_t written = 0; written < 200u * 1000 * 1000; written += chunk.size()) out << chunk;
        return p;
    }();
    return path;
}

// The other extreme of shape: a million records of the fewest fields a contact needs, each a new
// callsign (so each adds to the duplicates index).
const std::string& tiny_records_file() {
    static const std::string path = [] {
        std::string p = (home() / "tiny.adi").string();
        std::ofstream out(p, std::ios::binary);
        out << "<EOH>\n";
        for (int i = 0; i < 1000000; ++i) {
            const std::string call = "K" + std::to_string(i % 10) + "A" + std::string(1, char('A' + i / 10 % 26)) +
                                     std::string(1, char('A' + i / 260 % 26)) + std::to_string(i / 6760);
            out << "<CALL:" << call.size() << ">" << call << "<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\n";
        }
        return p;
    }();
    return path;
}

void BM_TinyRecordsMemory1M(benchmark::State& state) {
    const std::string& path = tiny_records_file();
    const double file_mb = static_cast<double>(fs::file_size(path)) / 1e6;
    double worst = 0;
    size_t imported = 0;
    for (auto _ : state) {
        adif::ImportOutcome o;
        worst = std::max(worst, import_added_mb(path, o));
        imported = o.imported;
    }
    state.counters["file_MB"] = file_mb;
    state.counters["added_RSS_MB"] = worst;
    state.counters["ratio_to_file"] = worst / file_mb;
    state.counters["imported"] = static_cast<double>(imported);
}
BENCHMARK(BM_TinyRecordsMemory1M)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_EndlessRecordMemory200MB(benchmark::State& state) {
    const std::string& path = endless_file();
    const double file_mb = static_cast<double>(fs::file_size(path)) / 1e6;
    double worst = 0;
    size_t unreadable = 0;
    for (auto _ : state) {
        adif::ImportOutcome o;
        worst = std::max(worst, import_added_mb(path, o));
        unreadable = o.unreadable;
    }
    state.counters["file_MB"] = file_mb;
    state.counters["added_RSS_MB"] = worst;
    state.counters["ratio_to_file"] = worst / file_mb;
    state.counters["unreadable"] = static_cast<double>(unreadable);
}
BENCHMARK(BM_EndlessRecordMemory200MB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// range(0): 0 the ADI endless record, 1 the ADX one.
void BM_EndlessRecordCancel(benchmark::State& state) {
    const std::string& path = state.range(0) == 0 ? endless_file() : adx_shape_file(2);
    double worst_ms = 0;
    for (auto _ : state) {
        TempDir dir;
        const std::string db = (dir / "log.db").string();
        { Database create(db); }
        std::atomic<bool> cancel(false);
        adif::ImportOutcome o;
        std::thread job([&] { o = adif::run_import({path, db, "", {}}, cancel); });
        // Pressed while the job is inside the endless record (the whole reading takes seconds).
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const auto pressed = std::chrono::steady_clock::now();
        cancel = true;
        job.join();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
        worst_ms = std::max(worst_ms, ms);
        if (!o.cancelled) state.SkipWithError("the import was not cancelled");
    }
    state.counters["cancel_to_end_ms"] = worst_ms;
}
BENCHMARK(BM_EndlessRecordCancel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();


}  // namespace

BENCHMARK_MAIN();
