// Speed of reading a LoTW report and matching it to the log: a 100,000-record report (half of
// them shifted by a minute, digital modes reported as MFSK/FT4 or by mode group, one in twenty not
// in the log) against a 200,000-contact generated log. Goal: at most 2 s.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "log_gen.h"
#include "qslservices/service_jobs.h"
#include "store/database.h"

#include <chrono>
#include <filesystem>
#include <sqlite3.h>

namespace {

constexpr size_t kLog = 200000, kReport = 100000;

std::string tag(const char* name, const std::string& v) {
    return "<" + std::string(name) + ":" + std::to_string(v.size()) + ">" + v;
}

struct Data {
    std::vector<Contact> contacts;
    std::vector<ConfirmationCandidate> log;
    std::string report;
};

const Data& data() {
    static const Data d = [] {
        Data out;
        out.contacts = loggen::generate_log(kLog);
        const auto& contacts = out.contacts;
        for (size_t i = 0; i < contacts.size(); ++i)
            out.log.push_back({static_cast<long long>(i + 1), contacts[i].callsign, contacts[i].band, contacts[i].mode,
                               contacts[i].qso_utc});
        out.report = "LoTW report\n" + tag("APP_LoTW_LASTQSL", "2026-03-10 12:00:00") + "\n<eoh>\n";
        for (size_t k = 0; k < kReport; ++k) {
            const Contact& c = contacts[k * 2];
            std::string date = c.qso_utc.substr(0, 4) + c.qso_utc.substr(5, 2) + c.qso_utc.substr(8, 2);
            std::string time = c.qso_utc.substr(11, 2) + c.qso_utc.substr(14, 2) + "00";
            if (k % 2 == 1) time[3] = time[3] == '9' ? '8' : static_cast<char>(time[3] + 1);  // a minute off
            std::string call = k % 20 == 7 ? "ZZ" + std::to_string(k) : c.callsign;
            std::string mode = c.mode, sub;
            if (mode == "FT4") {
                mode = "MFSK";
                sub = "FT4";
            }
            out.report += tag("CALL", call) + tag("BAND", c.band) + tag("MODE", mode) +
                          (sub.empty() ? "" : tag("SUBMODE", sub)) + tag("QSO_DATE", date) + tag("TIME_ON", time) +
                          tag("QSL_RCVD", "Y") + tag("QSLRDATE", "20260310") +
                          tag("APP_LoTW_MODEGROUP", qslservices::mode_group(c.mode)) + tag("GRIDSQUARE", "FN31") +
                          "<eor>\n";
        }
        return out;
    }();
    return d;
}

void BM_LotwReportMatch100kAgainst200k(benchmark::State& state) {
    const Data& d = data();
    size_t matched = 0, unmatched = 0;
    for (auto _ : state) {
        auto report = qslservices::parse_lotw_report(d.report);
        auto outcome = qslservices::match_report(report, d.log);
        matched = outcome.updates.size();
        unmatched = outcome.unmatched.size();
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["matched"] = static_cast<double>(matched);
    state.counters["unmatched"] = static_cast<double>(unmatched);
    state.counters["report_MB"] = static_cast<double>(d.report.size()) / 1e6;
}
BENCHMARK(BM_LotwReportMatch100kAgainst200k)->Unit(benchmark::kMillisecond);

// The whole download's work after the reply came: the store's reading of the log, the report
// read and matched, and the confirmations written (one transaction).
void BM_LotwDownloadWithStore100kAgainst200k(benchmark::State& state) {
    const Data& d = data();
    auto path = std::filesystem::temp_directory_path() / "qsl_match_bench.db";
    std::filesystem::remove(path);
    Database db(path.string());
    loggen::fill_database(db, d.contacts);
    size_t fresh = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db.conn(), "UPDATE qsos SET lotw_qsl_rcvd='', lotw_qslrdate=''", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        auto log = db.confirmations().candidates();
        auto t1 = std::chrono::steady_clock::now();
        auto report = qslservices::parse_lotw_report(d.report);
        auto t2 = std::chrono::steady_clock::now();
        auto outcome = qslservices::match_report(report, log);
        auto t3 = std::chrono::steady_clock::now();
        fresh = db.confirmations().apply(QslService::lotw, outcome.updates);
        auto t4 = std::chrono::steady_clock::now();
        auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
        state.counters["read_ms"] = ms(t0, t1);
        state.counters["parse_ms"] = ms(t1, t2);
        state.counters["match_ms"] = ms(t2, t3);
        state.counters["write_ms"] = ms(t3, t4);
    }
    state.counters["new_confirmations"] = static_cast<double>(fresh);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LotwDownloadWithStore100kAgainst200k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
