// Reading speed of the ADIF reader, alone and with the mapping into contacts, on a generated
// 100,000-record file (bench/adif_gen.h). Prints bytes per second; the goal for reading is
// at least 100 MB/s.
#include <benchmark/benchmark.h>

#include "adif_gen.h"
#include "adif/adif_import.h"
#include "adif/adif_reader.h"

namespace {

// The text is generated on the first call and then shared by reference. Each benchmark calls this
// before its timed loop, so generation is not measured.
const std::string& file() {
    static const std::string text = adif_gen::make_adif(100000);
    return text;
}

void BM_ReadRecordByRecord(benchmark::State& state) {
    const std::string& text = file();
    size_t n = 0;
    for (auto _ : state) {
        adif::AdifReader reader(text);
        adif::AdifRecord rec;
        // Reset for each pass, so that the check after the loop compares one pass, not the sum of
        // all passes, with 100,000.
        n = 0;
        while (reader.next(rec)) ++n;
        benchmark::DoNotOptimize(n);
    }
    if (n != 100000) state.SkipWithError("wrong record count");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["records"] = static_cast<double>(n);
}

void BM_ReadWholeLog(benchmark::State& state) {
    const std::string& text = file();
    // Each pass holds all records in memory at once, and freeing them at the end of the loop body
    // is part of the measured time.
    for (auto _ : state) {
        auto log = adif::read_adif(text);
        benchmark::DoNotOptimize(log.records.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadAndMap(benchmark::State& state) {
    const std::string& text = file();
    size_t ok = 0;
    for (auto _ : state) {
        adif::AdifReader reader(text);
        adif::AdifRecord rec;
        // Counts only the records that map to a contact, for the last pass; the byte rate still
        // covers the whole text.
        ok = 0;
        while (reader.next(rec)) ok += adif::map_record(rec).ok.has_value();
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["mapped"] = static_cast<double>(ok);
}

void BM_DuplicateIndex200k(benchmark::State& state) {
    const std::string& text = file();
    std::vector<Contact> logged;
    adif::AdifReader reader(text);
    adif::AdifRecord rec;
    while (reader.next(rec))
        if (auto m = adif::map_record(rec); m.ok) logged.push_back(m.ok->contact);
    // The count is taken before the vector grows. Looping to logged.size() instead would never
    // end, since each step appends one more contact.
    const size_t n = logged.size();
    for (size_t i = 0; i < n; ++i) {  // 200,000 logged contacts
        Contact c = logged[i];
        c.callsign += "/P";
        logged.push_back(c);
    }
    for (auto _ : state) {
        // The index is built anew in each pass, so the time covers filling it with all contacts
        // and then looking up the first n, which were all added.
        adif::DuplicateIndex index;
        index.reserve(logged.size());
        for (const auto& c : logged) index.add(c.callsign, c.band, c.mode, c.qso_utc);
        size_t dupes = 0;
        for (size_t i = 0; i < n; ++i) dupes += index.seen(logged[i].callsign, logged[i].band, logged[i].mode, logged[i].qso_utc);
        benchmark::DoNotOptimize(dupes);
    }
    state.counters["logged"] = static_cast<double>(logged.size());
}

}  // namespace

BENCHMARK(BM_ReadRecordByRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateIndex200k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
