// Log search and DX plot planning on a generated log of 200,000 contacts: parse + filter for
// terms matching ~1%, most and none of the log, field terms, the store's own listing, the DX
// plot's markers and the list position of a new contact. No window needed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "log/log_search.h"
#include "log_gen.h"
#include "maps/dx_cells.h"
#include "support/temp_dir.h"

namespace {

// Times the log search, the new-contact position, the DX plot planning and the building of their
// data, with no window. One generated log feeds everything: an in-memory table for the filter
// runs, a database file for the listing runs and a text buffer for the plot. The log, table and
// database are function-local statics, built on first use and shared by later benchmarks.
// Benchmarks fetch them before their timed loops, so that building is not in the figures.
constexpr size_t kContacts = 200000;

const std::vector<Contact>& log200k() {
    static const std::vector<Contact> log = loggen::generate_log(kContacts);
    return log;
}

// The listing a store read would give with fips and notes added: id, the 13 list columns,
// fips, notes and the confirmations cell (a third LoTW, a fifth eQSL, as the 200k window bench's
// log); rows in saving order, `order` newest first.
struct Table {
    std::string data;
    // Cell c of row i runs from bounds[18 * i + c] to the entry after it: 17 starts and one
    // closing end per row.
    std::vector<uint32_t> bounds, order;
    std::vector<std::string> ids;
    SearchTable view;
};

const Table& table() {
    // The lambda runs once, on the first call, and the table stays at one heap address from then
    // on.
    static const std::unique_ptr<Table> t = [] {
        auto t = std::make_unique<Table>();
        const auto& log = log200k();
        static const char* const names[] = {"id",       "qso_utc", "callsign",       "frequency", "band",
                                            "mode",     "rst_sent", "rst_received", "grid",      "state",
                                            "county",   "country", "my_pota_ref",    "their_pota_ref", "fips",
                                            "notes",    "qsl"};
        for (size_t i = 0; i < log.size(); ++i) {
            const Contact& c = log[i];
            const std::string id = std::to_string(i + 1);
            // The test for 15 must come first, or the test for 3 would claim those contacts.
            // Contact 30 gets both, 9 gets LoTW, 10 gets eQSL and 7 gets an empty cell, so 8 of
            // every 15 contacts are unconfirmed.
            const std::string qsl = (i + 1) % 15 == 0 ? "LoTW, eQSL" : (i + 1) % 3 == 0 ? "LoTW" : (i + 1) % 5 == 0 ? "eQSL" : "";
            // Same order as names above, since a cell is tied to its column only by position;
            // change both together.
            for (const std::string* v : {&id, &c.qso_utc, &c.callsign, &c.frequency, &c.band, &c.mode, &c.rst_sent,
                                         &c.rst_received, &c.grid, &c.state, &c.county, &c.country, &c.my_pota_ref,
                                         &c.their_pota_ref, &c.fips, &c.notes, &qsl}) {
                // The start is taken before the text is appended, so an empty cell has equal start
                // and end. Offsets are 32-bit, which limits the whole text to 4 GiB.
                t->bounds.push_back(static_cast<uint32_t>(t->data.size()));
                t->data += *v;
            }
            // Closes the row's last cell; the next row's first start repeats this value.
            t->bounds.push_back(static_cast<uint32_t>(t->data.size()));
            t->order.push_back(static_cast<uint32_t>(i));
        }
        // Sorts row indexes, not rows. Ids are index + 1, as in the id cells, and 1LL makes the
        // sum 64-bit.
        std::sort(t->order.begin(), t->order.end(), [&](uint32_t a, uint32_t b) {
            return list_before({log[a].qso_utc, a + 1LL}, {log[b].qso_utc, b + 1LL});
        });
        t->view.data = t->data;
        t->view.bounds = t->bounds;
        t->view.columns = std::size(names);
        t->view.order = t->order;
        map_search_columns(t->view, names);
        return t;
    }();
    return *t;
}

void BM_Filter(benchmark::State& state, const char* text) {
    const Table& t = table();
    size_t shown = 0;
    for (auto _ : state) {
        // Parsed inside the loop, so each figure covers parsing and filtering together.
        const LogQuery q = parse_log_query(text);
        const auto pos = filter_table(q, t.view);
        shown = pos.size();
        benchmark::DoNotOptimize(pos.data());
    }
    state.counters["shown"] = double(shown);
    // For example, 2,000 contacts shown of 200,000 gives 1.0.
    state.counters["percent"] = 100.0 * double(shown) / double(kContacts);
}
BENCHMARK_CAPTURE(BM_Filter, one_percent_germany, "germany")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, qsl_lotw, "qsl:lotw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, qsl_none, "qsl:none")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, qsl_none_on_band, "qsl:none band:20m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, one_percent_call_prefix, "dl1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, most_united, "united")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, all_20, "20")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, none_zzqq, "zzqq")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, non_ascii_munchen, "MÜNCHEN")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, wildcard_k_star_ab, "k*ab")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, band_20m, "band:20m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, mode_ft8_band_40m, "mode:ft8 band:40m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, call_w1_star, "call:W1*")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, park_us_1234, "park:US-1234")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, date_2026_03, "date:2026-03")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, state_ct_and_word, "state:CT hartford")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, empty, "")->Unit(benchmark::kMillisecond);

// The store's own listing (its 13 list columns) read from a real 200,000-contact file.
struct StoreLog {
    // Declared before db, so it is destroyed after it: the database closes while its folder object
    // still exists.
    TempDir dir;
    std::unique_ptr<Database> db;
    LogListing listing;
};
StoreLog& store_log() {
    static const std::unique_ptr<StoreLog> s = [] {
        auto out = std::make_unique<StoreLog>();
        out->db = std::make_unique<Database>((out->dir / "logbook.db").string());
        loggen::fill_database(*out->db, log200k());
        // Read once after the fill; contacts added to db later would not appear in this listing.
        out->listing = out->db->log_listing();
        return out;
    }();
    return *s;
}

void BM_FillDatabase200k(benchmark::State& state) {
    const auto& log = log200k();
    for (auto _ : state) {
        // Each pass gets a new folder and file, so opening and closing the database count in the
        // time as well as the fill.
        TempDir dir;
        Database db((dir / "logbook.db").string());
        loggen::fill_database(db, log);
    }
}
BENCHMARK(BM_FillDatabase200k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FilterListing(benchmark::State& state, const char* text) {
    const LogListing& listing = store_log().listing;
    size_t shown = 0;
    for (auto _ : state) {
        const auto pos = filter_listing(parse_log_query(text), listing);
        shown = pos.size();
        benchmark::DoNotOptimize(pos.data());
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK_CAPTURE(BM_FilterListing, germany, "germany")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterListing, united, "united")->Unit(benchmark::kMillisecond);

void BM_ListPosition(benchmark::State& state) {
    const LogListing& listing = store_log().listing;
    // The id is above the number of contacts stored, so the key stands for a contact yet to be
    // added, dated in mid-2022.
    const ListKey k{"2022-06-15 12:00", 300000};
    for (auto _ : state) benchmark::DoNotOptimize(list_position(listing, k));
}
BENCHMARK(BM_ListPosition)->Unit(benchmark::kMicrosecond);

void BM_DxPlan(benchmark::State& state, bool county) {
    // The four fields in one buffer, as a compact store read would hold them.
    const auto& log = log200k();
    std::string text;
    std::vector<size_t> at;
    for (const Contact& c : log)
        for (const std::string* v : {&c.callsign, &c.grid, &c.my_pota_ref, &c.their_pota_ref}) {
            // Offsets are kept instead of views because text may reallocate while it grows.
            at.push_back(text.size());
            text += *v;
        }
    // The end of the last cell, which lets cell(k) read at[k + 1] for every k.
    at.push_back(text.size());
    std::vector<DxContact> in;
    in.reserve(log.size());
    // Returns a view into text, so text must stay unchanged while these views are in use.
    auto cell = [&](size_t k) { return std::string_view(text).substr(at[k], at[k + 1] - at[k]); };
    // Four cells per contact: i = 2 takes cells 8 to 11, its callsign, grid, own park and their
    // park.
    for (size_t i = 0; i < log.size(); ++i) in.push_back({cell(4 * i), cell(4 * i + 1), cell(4 * i + 2), cell(4 * i + 3)});
    size_t markers = 0, contacts = 0;
    for (auto _ : state) {
        const DxPlot plot = plan_dx_plot(in, county);
        markers = plot.markers.size();
        contacts = plot.contacts;
        benchmark::DoNotOptimize(plot.markers.data());
    }
    state.counters["contacts"] = double(contacts);
    state.counters["markers"] = double(markers);
}
BENCHMARK_CAPTURE(BM_DxPlan, world, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DxPlan, county, true)->Unit(benchmark::kMillisecond);

void BM_GenerateLog200k(benchmark::State& state) {
    // Generates the log anew instead of using log200k(), which would return the stored one.
    for (auto _ : state) benchmark::DoNotOptimize(loggen::generate_log(kContacts).size());
}
BENCHMARK(BM_GenerateLog200k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
