// Speed of reading a LoTW report and matching it to the log: a 100,000-record report (half of
// them shifted by a minute, digital modes reported as MFSK/FT4 or by mode group, one in twenty not
// in the log) against a 200,000-contact generated log. Goal: at most 2 s. And a 100 MB report
// through the real download path (a loopback HTTPS stand-in): its time and the memory it takes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "log_gen.h"
#include "qslservices/service_jobs.h"
#include "store/database.h"

#include <chrono>
#include <filesystem>
#include <sqlite3.h>
#include <sys/resource.h>

#include "qslservices/service_clients.h"
#include "support/https_server.h"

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

// A first download of a large log: every contact of the 200,000 confirmed with LoTW's full field
// set, padded with records of no logged contact to 100 MB; fetched over HTTPS from a loopback
// stand-in, read and matched as the worker does. peak_rss_growth_MB: how far the process's peak
// resident memory rose over the run (the report's text, its records and the match).
void BM_LotwReport100MBThroughHttps(benchmark::State& state) {
    const Data& d = data();
    std::string report = "ARRL Logbook of the World Status Report\n" + tag("APP_LoTW_LASTQSL", "2026-03-10 12:00:00") +
                         "\n<eoh>\n";
    report.reserve(101u << 20);
    const std::string common = tag("APP_LoTW_OWNCALL", "TE1ST") + tag("STATION_CALLSIGN", "TE1ST") +
                               tag("APP_LoTW_RXQSO", "2026-03-05 10:11:12") + tag("DXCC", "291") +
                               tag("COUNTRY", "UNITED STATES OF AMERICA") + tag("APP_LoTW_DXCC_ENTITY_STATUS", "Current") +
                               tag("CQZ", "05") + tag("ITUZ", "08") + tag("QSL_RCVD", "Y") + tag("QSLRDATE", "20260310");
    auto record = [&](const std::string& call, const std::string& band, const std::string& mode, const std::string& utc) {
        report += tag("CALL", call) + tag("BAND", band) + tag("MODE", mode) +
                  tag("QSO_DATE", utc.substr(0, 4) + utc.substr(5, 2) + utc.substr(8, 2)) +
                  tag("TIME_ON", utc.substr(11, 2) + utc.substr(14, 2) + "00") +
                  tag("APP_LoTW_MODEGROUP", qslservices::mode_group(mode)) + tag("GRIDSQUARE", "FN31pr") + common +
                  "<eor>\n";
    };
    for (const Contact& c : d.contacts) record(c.callsign, c.band, c.mode, c.qso_utc);
    size_t padding = 0;
    while (report.size() < (100u << 20)) record("ZZ" + std::to_string(padding++), "40M", "CW", "2025-01-01 00:00");

    TestHttpsServer server;
    CaBundleEnv ca;
    server.route("/lotwreport.adi", [&](const TestRequest&) { return TestReply{200, report, "application/x-arrl-adif"}; });
    ensure_curl_global_init();
    qslservices::ServiceSettings settings = qslservices::ServiceSettings::from_environment("bench");
    settings.lotw_report_url = server.url("/lotwreport.adi");
    settings.ca_bundle = test_ca_file();
    auto peak_kb = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_maxrss);
    };
    const double before = peak_kb();
    size_t matched = 0, unmatched = 0;
    double download_ms = 0, match_ms = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto got = qslservices::download_lotw(settings, "te1st", "pw", "", "TE1ST");
        auto t1 = std::chrono::steady_clock::now();
        auto outcome = qslservices::match_report(got, d.log);
        auto t2 = std::chrono::steady_clock::now();
        if (got.error) state.SkipWithError(got.error->c_str());
        matched = outcome.updates.size();
        unmatched = outcome.unmatched.size();
        download_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        match_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["report_MB"] = static_cast<double>(report.size()) / (1 << 20);
    state.counters["download_and_read_ms"] = download_ms;
    state.counters["match_ms"] = match_ms;
    state.counters["matched"] = static_cast<double>(matched);
    state.counters["unmatched"] = static_cast<double>(unmatched);
    state.counters["peak_rss_growth_MB"] = (peak_kb() - before) / 1024;
}
BENCHMARK(BM_LotwReport100MBThroughHttps)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
