// Digital-mode UDP figures: decode speed of one datagram, and the listener under a flood of
// distinct logged contacts on loopback (paced 1,000 a second for 10 s, and unpaced bursts),
// reporting how many arrived. Run: build/udp_bench
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "station/digimode_listener.h"
#include "station/digimode_log_policy.h"
#include "station/digimode_udp.h"
#include "station/digimode_samples.h"

namespace {

// A distinct logged contact for each i, every field filled as the programs send them.
digimode::QsoLogged contact(int i) { return station_test::sample_qso("K" + std::to_string(i)); }

void BM_DecodeQsoLogged(benchmark::State& state) {
    std::string d = digimode::encode(contact(1));
    for (auto _ : state) {
        auto r = digimode::decode(d);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * d.size()));
}
BENCHMARK(BM_DecodeQsoLogged);

void BM_PolicyAndKey(benchmark::State& state) {
    digimode::LogPolicy p(std::chrono::milliseconds(0));
    int i = 0;
    auto now = digimode::LogPolicy::Clock::now();
    for (auto _ : state) {
        p.on_qso_logged(contact(i++), now);
        benchmark::DoNotOptimize(p.take_due(now));
    }
}
BENCHMARK(BM_PolicyAndKey);

// range(0): datagrams a second (0 = as fast as the sender can), range(1): how many.
void BM_ListenerFlood(benchmark::State& state) {
    const int64_t rate = state.range(0), count = state.range(1);
    std::vector<std::string> datagrams;
    for (int i = 0; i < count; ++i) datagrams.push_back(digimode::encode(contact(i)));
    uint64_t lost = 0, dropped = 0, got_total = 0;
    int rcvbuf = 0;
    for (auto _ : state) {
        std::atomic<int64_t> got{0};
        UdpListener listener("127.0.0.1", 0, [&](digimode::Message) { got++; });
        rcvbuf = listener.receive_buffer_bytes();
        int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(listener.port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        auto t0 = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < count; ++i) {
            if (rate > 0) std::this_thread::sleep_until(t0 + std::chrono::microseconds(i * 1000000 / rate));
            ::sendto(s, datagrams[size_t(i)].data(), datagrams[size_t(i)].size(), 0,
                     reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.load() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::close(s);
        listener.stop();
        got_total += uint64_t(got.load());
        lost += uint64_t(count - got.load());
        dropped += listener.dropped();
    }
    state.counters["received"] = double(got_total) / double(state.iterations());
    state.counters["lost"] = double(lost) / double(state.iterations());
    state.counters["dropped"] = double(dropped);
    state.counters["rcvbuf_bytes"] = rcvbuf;
}
BENCHMARK(BM_ListenerFlood)->Args({1000, 10000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListenerFlood)->Args({0, 10000})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListenerFlood)->Args({0, 50000})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
