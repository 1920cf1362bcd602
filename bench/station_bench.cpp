// The station goals in the real window under the virtual display: how soon the form follows a
// change on a real `rigctld -m 1`, how soon a logged datagram is in the log list, and a flood of
// 1,000 datagrams a second for 10 s (the event loop's answer time and every contact saved once).
// Run: xvfb-run -a build/station_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "station/digimode_samples.h"
#include "station/station_links.h"
#include "station/station_test_util.h"
#include "support/app_parts.h"
#include "support/temp_dir.h"

#include "log/log_list_model.h"
#include "log/log_list_view.h"
#include "log/log_tab.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace station_test;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A fresh window on a fresh data folder with the given environment.
std::unique_ptr<LogbookApp> fresh_app(TempDir& home, const char* var, const std::string& value) {
    setenv("LOCALAPPDATA", home.str().c_str(), 1);
    setenv(var, value.c_str(), 1);
    Services s;
    s.start_timers = false;
    auto app = std::make_unique<LogbookApp>(std::move(s));
    unsetenv(var);
    app->interp().update();
    return app;
}

// Contacts the log list shows (its tree holds only a screenful of items at a time).
size_t listed(LogbookApp& app) { return app.log().list().model().shown(); }

class UdpSender {
public:
    explicit UdpSender(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)), to_(loopback(port)) {}
    ~UdpSender() { ::close(fd_); }
    void send(const std::string& d) const {
        ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }
private:
    int fd_;
    sockaddr_in to_;
};

std::string adif_text(const std::string& call, int minute) {
    auto tag = [](const std::string& n, const std::string& v) { return "<" + n + ":" + std::to_string(v.size()) + ">" + v + " "; };
    std::string mm = (minute < 10 ? "0" : "") + std::to_string(minute);
    return tag("call", call) + tag("mode", "FT8") + tag("qso_date", "20240501") + tag("time_on", "12" + mm + "00") +
           tag("freq", "14.075234") + tag("gridsquare", "FN42") + "<EOR>";
}

// From a rigctld F/M change to the form showing it (rigctld is polled ten times a second).
void BM_FormFollowsRig(benchmark::State& state) {
    TempDir home;
    const int port = free_port();
    Child rig({"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port)});
    int ctl = connect_tcp(port);
    if (ctl < 0) return state.SkipWithError("rigctld did not start");
    auto app = fresh_app(home, "HALVORAN_RIGCTLD", "127.0.0.1:" + std::to_string(port));
    auto cmd = [&](const std::string& t) {
        std::string line = t + "\n";
        ::send(ctl, line.data(), line.size(), MSG_NOSIGNAL);
        std::atomic<bool> never{false};
        read_line(ctl, never);
    };
    double worst = 0, total = 0;
    int n = 0;
    uint64_t hz = 14000000;
    for (auto _ : state) {
        hz += 1000;
        const std::string want = format_frequency_mhz(hz);
        // Start the change at a random phase of the poll.
        std::this_thread::sleep_for(std::chrono::milliseconds(137 * (n % 7)));
        auto t0 = Clock::now();
        cmd("F " + std::to_string(hz));
        bool ok = app->interp().pump_until([&] { return app->log().vars().frequency.get() == want; }, 5000);
        double ms = ms_since(t0);
        if (!ok) return state.SkipWithError("the form did not follow");
        state.SetIterationTime(ms / 1000);
        worst = std::max(worst, ms);
        total += ms;
        ++n;
    }
    state.counters["mean_ms"] = total / n;
    state.counters["worst_ms"] = worst;
    ::close(ctl);
}
BENCHMARK(BM_FormFollowsRig)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From sending a datagram to its contact being in the log list. range(0): 1 = Logged ADIF,
// 0 = a QSO Logged of a program that sends no Logged ADIF (held 100 ms for an ADIF copy).
void BM_DatagramToList(benchmark::State& state) {
    TempDir home;
    const int port = free_port(SOCK_DGRAM);
    auto app = fresh_app(home, "HALVORAN_UDP_PORT", std::to_string(port));
    UdpSender s(port);
    int i = 0;
    // Calls never sent before in this process, so a repetition sends new contacts, not resends.
    static int sent = 0;
    double worst = 0, total = 0;
    for (auto _ : state) {
        const std::string call = "K" + std::to_string(sent++) + "ZZ";
        std::string d;
        if (state.range(0)) {
            d = digimode::encode(digimode::LoggedAdif{"WSJT-X", adif_text(call, i % 50)});
        } else {
            auto q = sample_qso(call, i % 50);
            q.id = "JTDX";
            d = digimode::encode(q);
        }
        const size_t before = listed(*app);
        auto t0 = Clock::now();
        s.send(d);
        bool ok = app->interp().pump_until([&] { return listed(*app) > before; }, 5000);
        double ms = ms_since(t0);
        if (!ok) return state.SkipWithError("not listed");
        state.SetIterationTime(ms / 1000);
        worst = std::max(worst, ms);
        total += ms;
        ++i;
    }
    state.counters["mean_ms"] = total / i;
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_DatagramToList)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// range(0) datagrams a second for 10 s: distinct contacts sent as QSO Logged + Logged ADIF
// pairs (5,000 contacts at 1,000 a second). While it runs, a probe timer every 50 ms measures
// how late the event loop answers it (goal: 50 ms at 10,000 a second); afterwards every contact
// must be stored exactly once.
void BM_Flood(benchmark::State& state) {
    for (auto _ : state) {
        TempDir home;
        const int port = free_port(SOCK_DGRAM);
        auto app = fresh_app(home, "HALVORAN_UDP_PORT", std::to_string(port));
        const int kPerSecond = int(state.range(0)), kSeconds = 10, kContacts = kPerSecond * kSeconds / 2;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            UdpSender s(port);
            auto start = Clock::now();
            for (int i = 0; i < kContacts; ++i) {
                auto due = start + std::chrono::microseconds(2 * i * 1000000LL / kPerSecond);
                std::this_thread::sleep_until(due);
                const std::string call = "K" + std::to_string(i) + "FL";
                s.send(digimode::encode(sample_qso(call, i % 50)));
                s.send(digimode::encode(digimode::LoggedAdif{"WSJT-X", adif_text(call, i % 50)}));
            }
            done = true;
        });
        double worst_probe = 0, sum_probe = 0;
        int probes = 0;
        auto t0 = Clock::now();
        while (!done || app->station().logged() < uint64_t(kContacts)) {
            auto asked = Clock::now();
            bool answered = false;
            app->interp().after(0, [&] { answered = true; });
            app->interp().pump_until([&] { return answered; }, 10000);
            double late = ms_since(asked);
            worst_probe = std::max(worst_probe, late);
            sum_probe += late;
            ++probes;
            app->interp().pump_until([] { return false; }, 50);
            if (ms_since(t0) > 60000) break;
        }
        const double total_ms = ms_since(t0);
        sender.join();
        auto rows = app->db().rows();
        std::set<std::string> calls;
        for (const Row& r : rows) calls.insert(r.str("callsign"));
        state.SetIterationTime(total_ms / 1000);
        state.counters["contacts"] = double(kContacts);
        state.counters["stored"] = double(rows.size());
        state.counters["distinct_stored"] = double(calls.size());
        state.counters["listed"] = double(listed(*app));
        state.counters["probe_mean_ms"] = sum_probe / probes;
        state.counters["probe_worst_ms"] = worst_probe;
        if (rows.size() != size_t(kContacts) || calls.size() != rows.size()) state.SkipWithError("not every contact once");
    }
}
BENCHMARK(BM_Flood)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
