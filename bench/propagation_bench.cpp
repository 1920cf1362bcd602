// Solar feed parsing on the worker: the sample reply, and the worst body under the size cap
// (thousands of distinct band conditions), plus the panel lines built at every map redraw.
#include <benchmark/benchmark.h>

#include <string>

#include "propagation/feed.h"
#include "support/temp_dir.h"

namespace {

std::string sample() {
    static const std::string body = read_file(std::string(LOGBOOK_TEST_DATA_DIR) + "/solarxml.xml");
    return body;
}

std::string many_bands() {
    std::string body = "<solar><solardata><solarflux>150</solarflux><kindex>3</kindex><calculatedconditions>";
    for (int i = 0; body.size() < propagation::FEED_MAX_BYTES - 100; ++i)
        body += "<band name=\"b" + std::to_string(i) + "\" time=\"day\">Good</band>";
    return body + "</calculatedconditions></solardata></solar>";
}

void BM_ParseSampleFeed(benchmark::State& state) {
    std::string body = sample();
    for (auto _ : state) benchmark::DoNotOptimize(propagation::parse_feed(body));
}
BENCHMARK(BM_ParseSampleFeed);

void BM_ParseLargestFeed(benchmark::State& state) {
    std::string body = many_bands();
    for (auto _ : state) benchmark::DoNotOptimize(propagation::parse_feed(body));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BM_ParseLargestFeed)->Unit(benchmark::kMillisecond);

void BM_PanelLinesLargestFeed(benchmark::State& state) {
    PropagationRecord r = propagation::parse_feed(many_bands());
    for (auto _ : state) benchmark::DoNotOptimize(propagation::panel_lines(r));
}
BENCHMARK(BM_PanelLinesLargestFeed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
