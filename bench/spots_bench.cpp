// The spots goals in the real window under the virtual display: a loopback stand-in cluster node
// sending range(0) spots a minute for range(1) seconds while the Spots window is shown and the
// world map (real boundary data, bench/prepare-data) shows the spots; and a double click on a spot
// to the new frequency of a real `rigctld -m 1`.
// Goals: at 1,000 spots a minute the event loop is never blocked more than 20 ms and the list and
// the map follow; a double click reaches the rig within 300 ms.
// Run: bench/prepare-data && xvfb-run -a -s "-screen 0 1600x1000x24" build/spots_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include "spots/spot_overlay.h"
#include "spots/spots_window.h"
#include "station/station_test_util.h"
#include "support/app_parts.h"
#include "support/https_server.h"
#include "support/stand_in_node.h"
#include "support/temp_dir.h"
#include "rss_sampler.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using namespace station_test;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

fs::path data_dir() { return fs::path(__FILE__).parent_path() / "data"; }

// A fresh window on a fresh data folder holding the real world boundaries; the map tab shown,
// worldwide, with its "Spots" switch on.
std::unique_ptr<LogbookApp> fresh_app(TempDir& home) {
    setenv("LOCALAPPDATA", home.str().c_str(), 1);
    const fs::path dir = app_dir_from_environment();
    fs::create_directories(dir);
    if (fs::exists(data_dir() / "world_countries.geojson"))
        fs::copy_file(data_dir() / "world_countries.geojson", dir / "world_countries.geojson",
                      fs::copy_options::overwrite_existing);
    Services s;
    s.start_timers = false;
    auto app = std::make_unique<LogbookApp>(std::move(s));
    app->interp().call({app->pages().tabs, "select", app->pages().map_tab});
    app->interp().update();
    app->boundaries().load_world();
    app->interp().pump_until([&] { return !app->boundaries().world_features().empty(); }, 60000);
    app->map().map_scope().set("Worldwide");
    app->map().change_map_scope();
    app->interp().set_var("::lb::show_spots", "1");
    app->interp().call({"::lb::spots_switch"});
    app->interp().update();
    return app;
}

// The event loop's turns: a timer every kPeriod ms records how late it runs; the worst lateness
// bounds the longest turn the loop spent on anything else. The UI thread's CPU time over the same
// gap tells a turn of work from the process waiting for a core on a busy machine.
class TurnProbe {
public:
    static constexpr int kPeriod = 5;
    explicit TurnProbe(tk::Interp& ip) : ip_(ip), start_(Clock::now()) { _arm(); }
    ~TurnProbe() { ip_.cancel_after(timer_); }
    double worst_ms() const { return worst_; }
    double worst_cpu_ms() const { return worst_cpu_; }
    double mean_ms() const { return n_ ? sum_ / n_ : 0; }
    int over(double ms) const { return int(std::count_if(lateness_.begin(), lateness_.end(), [ms](double l) { return l > ms; })); }

private:
    static double cpu_ms() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    void _arm() {
        due_ = Clock::now() + std::chrono::milliseconds(kPeriod);
        cpu_at_arm_ = cpu_ms();
        timer_ = ip_.after(kPeriod, [this] {
            const double late = std::max(0.0, -std::chrono::duration<double, std::milli>(due_ - Clock::now()).count());
            const double cpu = cpu_ms() - cpu_at_arm_;
            if (getenv("SPOTS_BENCH_TRACE") && late > 10)
                std::fprintf(stderr, "at %.0f ms: late %.1f ms, UI thread cpu %.1f ms\n", ms_since(start_), late, cpu);
            worst_ = std::max(worst_, late);
            worst_cpu_ = std::max(worst_cpu_, cpu);
            sum_ += late;
            ++n_;
            lateness_.push_back(late);
            _arm();
        });
    }
    tk::Interp& ip_;
    tk::TimerId timer_{};
    Clock::time_point start_, due_;
    double cpu_at_arm_ = 0;
    double worst_ = 0, worst_cpu_ = 0, sum_ = 0;
    int n_ = 0;
    std::vector<double> lateness_;
};

// The i-th spot of a flood: calls of many entities on every HF band, CW, FT8 and SSB, half
// with a locator, spotted now.
std::string spot_call(int i) {
    static const char* const prefixes[] = {"DL", "G", "JA", "VK", "PY", "ZS", "UA", "EA", "I", "F", "OH", "SM",
                                           "LU", "ZL", "VE", "K", "W", "JH", "HB9", "OK", "SP", "YB", "VU", "CE"};
    return std::string(prefixes[i % 24]) + std::to_string(i % 10) + char('A' + (i / 10) % 26) +
           char('A' + (i / 260) % 26) + char('A' + (i / 6760) % 26);
}

std::string dx_line(int i) {
    static const double bands[] = {1830, 3530, 7030, 10120, 14030, 18080, 21030, 24900, 28030};
    const std::string call = spot_call(i);
    // Squares all over the world (latitudes 50°S to 70°N), so the map holds hundreds of markers.
    const unsigned h = unsigned(i) * 2654435761u;
    const char grid[5] = {char('A' + (h >> 8) % 18), char('E' + (h >> 13) % 12), char('0' + (h >> 17) % 10),
                          char('0' + (h >> 21) % 10), 0};
    const int mode = i % 3;
    const double khz = bands[(i / 3) % 9] + (mode == 1 ? 44 : mode == 2 ? 170 : 0) + (i % 17) * 0.1;
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char line[200];
    std::snprintf(line, sizeof line, "DX de %-10s%8.1f  %-13s%-30s %02d%02dZ %s\r\n", "W3LPL:", khz, call.c_str(),
                  mode == 0 ? "CW 599" : mode == 1 ? "FT8 -12 dB" : "SSB 59 up 5", tm.tm_hour, tm.tm_min,
                  i % 2 ? grid : "");
    return line;
}

// range(0) spots a minute for range(1) s from a stand-in node; the Spots window open, the map
// showing the spots. worst_turn_ms is the goal's figure (wall clock, so a busy machine adds to
// it); worst_turn_cpu_ms is the UI thread's own work in that worst gap; list_follows_ms is how
// long after the last spot was sent it heads the list, map_follows_ms until it heads a marker's
// label on the map; markers are the map's spot markers at the end (merged per square above 200).
void BM_ClusterFlood(benchmark::State& state) {
    const int per_minute = int(state.range(0)), seconds = int(state.range(1));
    const int total = per_minute * seconds / 60;
    for (auto _ : state) {
        TempDir home;
        auto app = fresh_app(home);
        if (app->boundaries().world_features().empty()) return state.SkipWithError("no world boundaries (bench/prepare-data)");
        std::atomic<bool> sent_all{false};
        const std::string last_call = spot_call(total - 1);
        StandInNode node([&](int fd, StandInNode&) {
            StandInNode::say(fd, "Stand-in node\r\nlogin: ");
            StandInNode::hear(fd);
            const auto start = Clock::now();
            for (int i = 0; i < total; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(i * 60'000'000LL / per_minute));
                StandInNode::say(fd, dx_line(i));
            }
            sent_all = true;
            StandInNode::hear(fd);  // until the program ends the link
        });
        app->spots().open_spots();
        app->interp().update();  // the window's first display is the opening's cost, not the flood's
        app->spots().apply_cluster({node.address(), "W1AW-2", true});
        const auto t0 = Clock::now();
        double follows = -1, map_follows = -1;
        {
            TurnProbe probe(app->interp());
            app->interp().pump_until([&] { return sent_all.load(); }, (seconds + 30) * 1000);
            const auto sent = Clock::now();
            const std::string table = app->spots().table();
            auto first_call = [&] {
                const tk::Obj items = app->interp().call({table, "children", ""});
                if (items.elements().empty()) return std::string();
                return app->interp().call({table, "set", items.elements()[0], "call"}).text();
            };
            if (app->interp().pump_until([&] { return first_call() == last_call; }, 10000)) follows = ms_since(sent);
            // The map follows within its redraw period: the last spot heads a marker's label
            // (looked for every 50 ms, so the looking costs the loop little).
            const std::string canvas = app->map().canvas();
            auto last_check = Clock::now();
            auto map_shows_last = [&] {
                if (ms_since(last_check) < 50) return false;
                last_check = Clock::now();
                for (const tk::Obj& item : app->interp().call({canvas, "find", "withtag", spots::kSpotLabelTag}).elements()) {
                    const std::string label = app->interp().call({canvas, "itemcget", item, "-text"}).text();
                    if (label == last_call || label.rfind(last_call + " +", 0) == 0) return true;
                }
                return false;
            };
            if (app->interp().pump_until(map_shows_last, 10000)) map_follows = ms_since(sent);
            state.counters["worst_turn_ms"] = probe.worst_ms();
            state.counters["mean_lateness_ms"] = probe.mean_ms();
            state.counters["worst_turn_cpu_ms"] = probe.worst_cpu_ms();
            state.counters["turns_over_20ms"] = probe.over(20);
        }
        state.SetIterationTime(ms_since(t0) / 1000);
        state.counters["spots_sent"] = total;
        state.counters["listed"] = double(app->spots().list().all().size());
        state.counters["list_follows_ms"] = follows;
        state.counters["map_follows_ms"] = map_follows;
        state.counters["markers"] = double(
            app->interp().call({app->map().canvas(), "find", "withtag", spots::kSpotMarkerTag}).elements().size());
        app->spots().apply_cluster({});
        if (follows < 0) state.SkipWithError("the list did not follow");
        else if (map_follows < 0) state.SkipWithError("the map did not follow");
    }
}
BENCHMARK(BM_ClusterFlood)
    ->Args({1000, 60})
    ->Args({10000, 30})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The map's spot markers brought up to date after a new spot, range(0) spots in the list (as
// every two seconds while spots arrive), the display repainted: the time per update, and
// worst_turn_ms, the longest of the turns it is spread over (each with its repaint).
void BM_SpotMarkersRedraw(benchmark::State& state) {
    TempDir home;
    auto app = fresh_app(home);
    if (app->boundaries().world_features().empty()) return state.SkipWithError("no world boundaries (bench/prepare-data)");
    for (int i = 0; i < int(state.range(0)); ++i) app->spots().add_cluster_line(dx_line(i));
    app->map().draw_map();
    app->interp().update();
    int i = int(state.range(0));
    double worst = 0;
    int over = 0, turns = 0;
    for (auto _ : state) {
        app->spots().add_cluster_line(dx_line(i++));  // a new spot: a label changes
        const auto t0 = Clock::now();
        app->map().redraw_overlay(maps::OverlaySlot::Spots);
        app->interp().call({"update", "idletasks"});
        worst = std::max(worst, ms_since(t0));
        over += ms_since(t0) > 20;
        ++turns;
        // The longest turn of the update: each queued square of the world with its repaint.
        while (app->spot_overlay().settling()) {
            const auto t = Clock::now();
            app->interp().do_one_event(true);
            app->interp().call({"update", "idletasks"});
            worst = std::max(worst, ms_since(t));
            over += ms_since(t) > 20;
            ++turns;
        }
    }
    state.counters["worst_turn_ms"] = worst;
    state.counters["turns"] = turns;
    state.counters["turns_over_20ms"] = over;
    state.counters["markers"] = double(
        app->interp().call({app->map().canvas(), "find", "withtag", spots::kSpotMarkerTag}).elements().size());
}
BENCHMARK(BM_SpotMarkersRedraw)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

// A double click on a listed spot to the rig's new frequency: from the click to the status
// "Rig tuned to …" (rigctld answered RPRT 0 to F and M), then read back with `f` on a connection
// of the bench's own.
void BM_DoubleClickToRig(benchmark::State& state) {
    TempDir home;
    const int port = free_port();
    Child rig({"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port)});
    const int ctl = connect_tcp(port);
    if (ctl < 0) return state.SkipWithError("rigctld did not start");
    setenv("HALVORAN_RIGCTLD", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    auto app = fresh_app(home);
    unsetenv("HALVORAN_RIGCTLD");
    app->spots().open_spots();
    for (int i = 0; i < 200; ++i) app->spots().add_cluster_line(dx_line(i));
    app->interp().pump_until([&] { return app->interp().call({app->spots().table(), "children", ""}).elements().size() >= 150; },
                           5000);
    const std::string status_var = app->status().var().name();
    double worst = 0, total = 0;
    int n = 0;
    for (auto _ : state) {
        const tk::Obj items = app->interp().call({app->spots().table(), "children", ""});
        const std::string item = items.elements()[size_t(n * 7) % items.elements().size()].text();
        const std::string khz = app->interp().call({app->spots().table(), "set", item, "freq"}).text();
        const std::string want = std::to_string(std::llround(std::stod(khz) * 1000));
        app->interp().set_var(status_var, "");
        const auto t0 = Clock::now();
        app->interp().call({"::lb::spot_double", item});
        app->interp().pump_until([&] { return app->interp().get_var(status_var).rfind("Rig tuned to", 0) == 0 ||
                                            app->interp().get_var(status_var).rfind("Rig not tuned", 0) == 0; },
                               5000);
        const double ms = ms_since(t0);
        if (app->interp().get_var(status_var).rfind("Rig tuned to", 0) != 0) return state.SkipWithError(("not tuned: " + app->interp().get_var(status_var)).c_str());
        const std::string f = "f\n";
        ::send(ctl, f.data(), f.size(), MSG_NOSIGNAL);
        std::atomic<bool> never{false};
        if (read_line(ctl, never) != want) return state.SkipWithError("the rig is not on the spot's frequency");
        state.SetIterationTime(ms / 1000);
        worst = std::max(worst, ms);
        total += ms;
        ++n;
    }
    state.counters["mean_ms"] = total / n;
    state.counters["worst_ms"] = worst;
    ::close(ctl);
}
BENCHMARK(BM_DoubleClickToRig)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// A park spot list shaped as the programme's (its fields, about 330 bytes a spot), spotted now;
// the activators' calls start at spot_call(first).
std::string park_list(size_t spots, int first = 0) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = "[";
    for (size_t i = 0; i < spots; ++i) {
        char rec[600];
        std::snprintf(rec, sizeof rec,
                      R"(%s{"spotId": %zu, "activator": "%s", "frequency": "%.1f", "mode": "%s", "reference": "US-%04zu",)"
                      R"( "parkName": null, "spotTime": "%s", "spotter": "W1XYZ", "comments": "tnx fb qso",)"
                      R"( "source": "Web", "invalid": null, "name": "Sample State Park %zu", "locationDesc": "US-MA",)"
                      R"( "grid4": "FN42", "grid6": "FN42ab", "latitude": 42.05, "longitude": -71.96, "count": 3,)"
                      R"( "expire": 1500})",
                      i ? "," : "", 4000000 + i, spot_call(first + int(i)).c_str(), 14060.0 + double(i % 200),
                      i % 2 ? "CW" : "SSB", i % 10000, when, i);
        out += rec;
    }
    return out + "]";
}

// The park spot list read while the Spots window and the map's spots are shown, as the stand-in
// serves it: range(0) 0 = a real-shaped list of 300 spots (about 100 kB) whose first activator
// is new at each read, 1 = a 50 MB list with its length, 2 = 50 MB sent chunked without a
// length (read until the 8 MB limit). ms is from the request for a read to its new first row in
// the window, or to the status that says why not; worst_turn_ms is the event loop's longest
// turn meanwhile; added_rss_mb the memory a read added at its peak.
void BM_ParkListReply(benchmark::State& state) {
    const int kind = int(state.range(0));
    TestHttpsServer web;
    CaBundleEnv ca;
    std::atomic<int> reads{0};
    if (kind == 0) {
        web.route("/spots", [&reads](const TestRequest&) {
            TestReply r;
            r.body = park_list(300, 1000 * ++reads);
            return r;
        });
    } else {
        // Made as it is sent, so the stand-in's own memory stays out of the figure.
        TestReply r;
        r.generated_bytes = 50u * 1024 * 1024;
        r.generated_length = kind == 1;
        web.route("/spots", [r](const TestRequest&) { return r; });
    }
    state.counters["reply_mb"] = kind == 0 ? double(park_list(300).size()) / (1024 * 1024) : 50.0;
    setenv("HALVORAN_POTA_SPOTS_URL", web.url("/spots").c_str(), 1);
    TempDir home;
    auto app = fresh_app(home);
    unsetenv("HALVORAN_POTA_SPOTS_URL");
    const std::string status = app->status().var().name(), table = app->spots().table();
    app->spots().open_spots();
    app->interp().pump_until([&] { return web.count("/spots") >= 1 && (kind != 0 || !app->spots().list().all().empty()) &&
                                          (kind == 0 || !app->interp().get_var(status).empty()); },
                             30000);
    auto first_call = [&] {
        const tk::Obj items = app->interp().call({app->spots().table(), "children", ""});
        if (items.elements().empty()) return std::string();
        return app->interp().call({app->spots().table(), "set", items.elements()[0], "call"}).text();
    };
    // The list holds the read's new activator and the window's first row is the list's first.
    auto shows = [&](const std::string& call) {
        const auto& all = app->spots().list().all();
        return std::any_of(all.begin(), all.end(), [&](const spots::ListedSpot& s) { return s.spot.call == call; }) &&
               first_call() == all.front().spot.call;
    };
    double worst = 0, added = 0;
    std::string result;
    for (auto _ : state) {
        app->interp().set_var(status, "");
        const std::string want = spot_call(1000 * (reads + 1));
        RssSampler rss;
        const auto t0 = Clock::now();
        {
            TurnProbe probe(app->interp());
            app->spots().set_map_wants_spots(true);  // reads the list again at once
            if (kind == 0)
                app->interp().pump_until([&] { return shows(want) || !app->interp().get_var(status).empty(); }, 30000);
            else
                app->interp().pump_until([&] { return !app->interp().get_var(status).empty(); }, 30000);
            worst = std::max(worst, probe.worst_ms());
        }
        const double ms = ms_since(t0);
        added = std::max(added, rss.added());
        result = app->interp().get_var(status);
        state.SetIterationTime(ms / 1000);
        if (kind == 0 && !shows(want)) return state.SkipWithError(("the list did not follow: " + result).c_str());
    }
    state.counters["worst_turn_ms"] = worst;
    state.counters["added_rss_mb"] = added;
    state.counters["listed"] = double(app->spots().list().all().size());
    state.SetLabel(result.empty() ? "listed" : result);
    if (kind != 0 && result.find("larger than the limit") == std::string::npos)
        state.SkipWithError(("no clear status: " + result).c_str());
}
BENCHMARK(BM_ParkListReply)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
