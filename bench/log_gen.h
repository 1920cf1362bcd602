// A realistic generated log for benchmarks: N contacts with varied callsigns of many prefixes,
// dates over seven years, bands and modes weighted as a digital-mode operator logs them, grids,
// US locations, POTA parks and now and then non-ASCII or hostile notes. Header-only; any thread.
// The same seed gives the same log on every platform (own generator, no std distributions).
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "store/database.h"

namespace loggen {

// Each draw moves the single state word on, so results depend on the order of the calls: a draw
// added or removed anywhere changes what is drawn after it for the same seed.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    // The unsigned 64-bit sums and products wrap by definition, so overflow is part of the method.
    uint64_t next() {  // splitmix64
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1 by remainder; n must not be 0, which would divide by zero.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    // Takes one draw whatever the answer: chance(5) is true for 0 to 4, chance(0) never and
    // chance(100) always.
    bool chance(uint32_t percent) { return below(100) < percent; }
private:
    uint64_t s_;
};

// Weights are relative to the sum of their own table and need not add up to 100.
struct Weighted {
    const char* value;
    uint32_t weight;
};

template <size_t N>
const char* pick(Rng& r, const Weighted (&table)[N]) {
    // At least one weight must be above 0, or below(0) would divide by zero.
    uint32_t total = 0;
    for (const auto& w : table) total += w.weight;
    uint32_t x = r.below(total);
    for (const auto& w : table) {
        // The mode weights add up to 100, so x = 60 passes FT8 (55), leaves 5 and stops at FT4
        // (8). A weight of 0, as for 70cm, can't match because x is unsigned.
        if (x < w.weight) return w.value;
        x -= w.weight;
    }
    return table[N - 1].value;
}

// A DX prefix, its country as the world map names it, and the field + square range of its grids.
struct Dx {
    const char* prefix;
    const char* country;
    const char* field;  // two letters
    int sq_lo, sq_hi;   // two-digit squares, lon digit * 10 + lat digit
};
// Both ends of a range count, and it runs through plain numbers: 3 to 28 for F gives JN03, JN04
// and so on up to JN28, not a rectangle of squares.
inline const Dx kDx[] = {
    {"G", "United Kingdom", "IO", 80, 93},   {"M", "United Kingdom", "IO", 81, 92}, {"DL", "Germany", "JO", 30, 64},
    {"F", "France", "JN", 3, 28},            {"I", "Italy", "JN", 41, 72},          {"EA", "Spain", "IN", 70, 93},
    {"JA", "Japan", "PM", 53, 97},           {"VK", "Australia", "QF", 22, 68},     {"VE", "Canada", "FN", 3, 25},
    {"PY", "Brazil", "GG", 66, 99},          {"LU", "Argentina", "GF", 5, 15},      {"ZS", "South Africa", "KG", 33, 44},
    {"UA", "Russia", "KO", 85, 96},          {"SP", "Poland", "JO", 70, 94},        {"OK", "Czechia", "JO", 60, 80},
    {"OH", "Finland", "KP", 10, 24},         {"SM", "Sweden", "JO", 65, 99},        {"LA", "Norway", "JP", 40, 99},
    {"ON", "Belgium", "JO", 10, 21},         {"PA", "Netherlands", "JO", 21, 33},   {"HB9", "Switzerland", "JN", 36, 47},
    {"OE", "Austria", "JN", 67, 88},         {"YO", "Romania", "KN", 14, 37},       {"LZ", "Bulgaria", "KN", 12, 33},
    {"9A", "Croatia", "JN", 75, 95},         {"S5", "Slovenia", "JN", 75, 76},      {"CT", "Portugal", "IM", 57, 69},
    {"EI", "Ireland", "IO", 51, 65},         {"ZL", "New Zealand", "RF", 70, 99},   {"XE", "Mexico", "DL", 80, 99},
    {"KP4", "Puerto Rico", "FK", 68, 68},    {"VP8", "Falkland Is.", "GD", 18, 18}, {"4X", "Israel", "KM", 71, 72},
    {"HL", "South Korea", "PM", 36, 37},     {"BY", "China", "OM", 80, 99},         {"VU", "India", "MK", 60, 99},
};

// A US county with its state, FIPS code and a grid square inside it.
struct County {
    const char* state;
    const char* county;
    // Kept as text so that a leading zero, as in 09003, survives.
    const char* fips;
    const char* grid;
};
inline const County kCounties[] = {
    {"CT", "Hartford", "09003", "FN31"},      {"CT", "New Haven", "09009", "FN31"},   {"MA", "Middlesex", "25017", "FN42"},
    {"NY", "Kings", "36047", "FN30"},         {"NY", "Erie", "36029", "FN02"},        {"PA", "Allegheny", "42003", "EN90"},
    {"OH", "Franklin", "39049", "EM89"},      {"MI", "Wayne", "26163", "EN82"},       {"IL", "Cook", "17031", "EN61"},
    {"WI", "Dane", "55025", "EN53"},          {"MN", "Hennepin", "27053", "EN34"},    {"TX", "Harris", "48201", "EL29"},
    {"TX", "Travis", "48453", "EM10"},        {"FL", "Miami-Dade", "12086", "EL95"},  {"FL", "Orange", "12095", "EL98"},
    {"GA", "Fulton", "13121", "EM73"},        {"NC", "Wake", "37183", "FM05"},        {"VA", "Fairfax", "51059", "FM18"},
    {"TN", "Davidson", "47037", "EM66"},      {"MO", "St. Louis", "29189", "EM48"},   {"CO", "Denver", "08031", "DM79"},
    {"AZ", "Maricopa", "04013", "DM33"},      {"NM", "Bernalillo", "35001", "DM65"},  {"UT", "Salt Lake", "49035", "DN40"},
    {"CA", "Los Angeles", "06037", "DM04"},   {"CA", "San Diego", "06073", "DM12"},   {"CA", "Santa Clara", "06085", "CM97"},
    {"OR", "Multnomah", "41051", "CN85"},     {"WA", "King", "53033", "CN87"},        {"ID", "Ada", "16001", "DN13"},
    {"MT", "Yellowstone", "30111", "DN65"},   {"KS", "Sedgwick", "20173", "EM17"},    {"OK", "Oklahoma", "40109", "EM15"},
    {"LA", "Orleans", "22071", "EL49"},       {"AL", "Jefferson", "01073", "EM63"},   {"SC", "Charleston", "45019", "FM02"},
    {"ME", "Cumberland", "23005", "FN43"},    {"VT", "Chittenden", "50007", "FN34"},  {"NH", "Hillsborough", "33011", "FN42"},
    {"AK", "Anchorage", "02020", "BP51"},     {"HI", "Honolulu", "15003", "BL11"},    {"PR", "San Juan", "72127", "FK78"},
};

struct BandPlan {
    const char* band;
    const char* ft8;    // dial frequency of FT8
    const char* other;  // a phone/CW frequency
};
// Each band in kBandWeights needs a row here with the same spelling, because generate_log finds
// the frequency by comparing names and would otherwise leave it empty.
inline const BandPlan kBands[] = {
    {"160m", "1.840", "1.830"}, {"80m", "3.573", "3.850"},  {"60m", "5.357", "5.3305"}, {"40m", "7.074", "7.200"},
    {"30m", "10.136", "10.110"}, {"20m", "14.074", "14.250"}, {"17m", "18.100", "18.150"}, {"15m", "21.074", "21.300"},
    {"12m", "24.915", "24.950"}, {"10m", "28.074", "28.400"}, {"6m", "50.313", "50.125"},  {"2m", "144.174", "146.520"},
    {"70cm", "432.174", "446.000"},
};
inline const Weighted kBandWeights[] = {{"160m", 2}, {"80m", 6}, {"60m", 1}, {"40m", 22}, {"30m", 7}, {"20m", 35},
                                        {"17m", 7},  {"15m", 8}, {"12m", 3}, {"10m", 6},  {"6m", 2},  {"2m", 1},
                                        {"70cm", 0}};
inline const Weighted kModeWeights[] = {{"FT8", 55}, {"FT4", 8}, {"SSB", 15}, {"CW", 12},
                                        {"RTTY", 3}, {"FM", 3},  {"AM", 1},   {"PSK31", 3}};
// The texts mix UTF-8 from several scripts with quotes, Tcl brackets and the LIKE wildcards % and
// _, so code that shows or searches notes meets characters with a special meaning.
inline const char* const kNotes[] = {
    "QSL via bureau",  "nice signal",          "Grüße aus München", "Привет из Москвы", "73 de Zoë",
    "tnx QSO 😀",      "Tcl [exec rm] $var {x}", "100% solid_copy",  "O'Brien \"Bob\"",  "LoTW only",
    "op Ñandú",        "ΚΑΛΗΜΕΡΑ",             "portable, QRP 5W", "first contact on this band", "weak, QSB",
};

// For values from 0 up; a negative one would come out as 0-5, so the signal reports pass the
// absolute value and add the sign themselves.
inline std::string two(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// Both lengths are inclusive: 2 and 3 give below(2), so two or three letters. max_len must not be
// less than min_len.
inline std::string suffix(Rng& r, int min_len, int max_len) {
    int n = min_len + static_cast<int>(r.below(static_cast<uint32_t>(max_len - min_len + 1)));
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + r.below(26));
    return s;
}

inline std::string park(Rng& r) { return "US-" + std::to_string(1000 + r.below(9000)); }

// One station: callsign, grid, and for US stations its county.
struct Station {
    std::string call, grid, country;
    // Points into kCounties, which lives as long as the program, so stations can be copied freely.
    // Null marks a station outside the US.
    const County* county = nullptr;
};

inline Station make_station(Rng& r) {
    Station s;
    if (r.chance(55)) {  // United States
        static const char* const us1[] = {"K", "W", "N", "AA", "AB", "AC", "AD", "AE", "AF", "AG", "AI", "AJ",
                                          "KA", "KB", "KC", "KD", "KE", "KF", "KG", "KI", "KJ", "KK", "KN", "KO",
                                          "KW", "N", "WA", "WB", "WD", "K", "W"};
        const County& c = kCounties[r.below(std::size(kCounties))];
        // Alaska, Hawaii and Puerto Rico get a fixed letter and digit, so K becomes KL7, KH6 or
        // KP4. Elsewhere the digit is random and not tied to the state.
        const std::string area = std::string(c.state) == "AK" ? "L7" : std::string(c.state) == "HI" ? "H6"
                                 : std::string(c.state) == "PR" ? "P4" : std::to_string(r.below(10));
        // K, W and N stand in the list twice, which doubles their odds against the two-letter
        // prefixes.
        const char* p = us1[r.below(std::size(us1))];
        s.call = std::string(p) + area + suffix(r, std::string(p).size() == 1 ? 2 : 2, 3);
        // c must stay a reference to the table entry; the address of a local copy would dangle
        // after the return.
        s.county = &c;
        s.grid = c.grid;
        s.country = "United States of America";
    } else {
        const Dx& d = kDx[r.below(std::size(kDx))];
        // A prefix that already ends in a digit, such as HB9 or S5, gets no further one; DL gets a
        // random digit, as in DL4.
        s.call = std::string(d.prefix) + (std::string(d.prefix).back() >= '0' && std::string(d.prefix).back() <= '9'
                                              ? ""
                                              : std::to_string(r.below(10))) +
                 suffix(r, 1, 3);
        // The split into two digits keeps a leading zero: 3 becomes 03.
        const int sq = d.sq_lo + static_cast<int>(r.below(static_cast<uint32_t>(d.sq_hi - d.sq_lo + 1)));
        s.grid = std::string(d.field) + std::to_string(sq / 10) + std::to_string(sq % 10);
        s.country = d.country;
    }
    if (r.chance(30)) {  // a six-character locator
        // Letters a to x, the 24 subsquares each way within a grid square.
        s.grid += static_cast<char>('a' + r.below(24));
        s.grid += static_cast<char>('a' + r.below(24));
    }
    return s;
}

// N contacts in the order they were logged (mostly forward in time, 2019-01 to 2026-03, a few
// back-filled), with a fixed seed.
inline std::vector<Contact> generate_log(size_t n, uint64_t seed = 20260301) {
    Rng r(seed);
    std::vector<Station> stations;
    // The 50 extra keep the pool from being empty for a small n; 50,000 contacts share 10,050
    // stations.
    const size_t station_count = n / 5 + 50;
    stations.reserve(station_count);
    for (size_t i = 0; i < station_count; ++i) stations.push_back(make_station(r));

    std::vector<Contact> log;
    log.reserve(n);
    const long long span_minutes = (7LL * 365 + 80) * 24 * 60;  // 2019-01-01 to 2026-03-20
    for (size_t i = 0; i < n; ++i) {
        Contact c;
        // Minutes since 2019-01-01 00:00; a simple 30-day month calendar keeps texts valid dates.
        long long m = span_minutes * static_cast<long long>(i) / static_cast<long long>(n == 0 ? 1 : n);
        // About one contact in twenty gets a random time within the whole span, which breaks the
        // rising order as a late entry would.
        if (r.chance(5)) m = static_cast<long long>(r.next() % static_cast<uint64_t>(span_minutes));
        const long long day = m / 1440;
        const int year = 2019 + static_cast<int>(day / 365), doy = static_cast<int>(day % 365);
        // Day 400 gives 2020 with doy 35, so 2020-02-06. The caps keep doy 360 to 364 in month 12
        // instead of 13, and the day at 28 so that February stays valid.
        const int month = std::min(12, doy / 30 + 1), dom = std::min(28, doy % 30 + 1);
        c.qso_utc = std::to_string(year) + "-" + two(month) + "-" + two(dom) + " " + two(static_cast<int>(m / 60 % 24)) +
                    ":" + two(static_cast<int>(m % 60));

        // Some stations are worked again and again.
        const size_t si = r.chance(40) ? r.below(static_cast<uint32_t>(std::min<size_t>(station_count, 500)))
                                       : r.below(static_cast<uint32_t>(station_count));
        // The first 500 stations take 40 percent of the draws plus their share of the rest: with
        // 50,000 contacts about 43 each, against about 3 for the others.
        const Station& s = stations[si];
        c.callsign = s.call;
        // Changes only this contact's copy, so the same station can also appear under its plain
        // callsign.
        if (r.chance(2)) c.callsign += r.chance(50) ? "/P" : "/QRP";
        // Mode and band are drawn independently, so the log also holds unusual pairs of the two.
        c.mode = pick(r, kModeWeights);
        c.band = pick(r, kBandWeights);
        for (const BandPlan& b : kBands)
            if (c.band == b.band) c.frequency = (c.mode == "FT8" || c.mode == "FT4") ? b.ft8 : b.other;
        const bool digital = c.mode == "FT8" || c.mode == "FT4" || c.mode == "PSK31" || c.mode == "RTTY";
        if (c.mode == "FT8" || c.mode == "FT4") {
            // Gives -24 to +6. The cast comes before the subtraction because unsigned arithmetic
            // would wrap below zero; -7 is written as -07 and 0 as +00.
            const int snr = static_cast<int>(r.below(31)) - 24;
            c.rst_sent = (snr < 0 ? "-" : "+") + two(snr < 0 ? -snr : snr);
            const int snr2 = static_cast<int>(r.below(31)) - 24;
            c.rst_received = (snr2 < 0 ? "-" : "+") + two(snr2 < 0 ? -snr2 : snr2);
        } else {
            c.rst_sent = c.rst_received = (c.mode == "CW" || digital) ? "599" : "59";
        }
        // One contact in ten has no grid although its station has one, so readers of the log meet
        // empty grids too.
        c.grid = r.chance(90) ? s.grid : "";
        // Contacts outside the US keep state, county and FIPS empty.
        if (s.county) {
            c.state = s.county->state;
            c.county = s.county->county;
            c.fips = s.county->fips;
        }
        c.country = s.country;
        c.lookup_source = "automatic/manual";
        c.pota_role = "Not POTA";
        // Of 50,000 contacts about 4,000 get a park role, split 6 : 3 : 1 into some 2,400 hunters,
        // 1,200 activators and 400 park-to-park.
        if (r.chance(8)) {
            const uint32_t kind = r.below(10);
            if (kind < 6) {
                c.pota_role = "Hunter";
                // One hunter in five names two parks in one field, joined by a comma without a
                // space.
                c.their_pota_ref = r.chance(20) ? park(r) + "," + park(r) : park(r);
            } else if (kind < 9) {
                c.pota_role = "Activator";
                c.my_pota_ref = r.chance(25) ? park(r) + "," + park(r) : park(r);
            } else {
                c.pota_role = "Park-to-Park";
                c.my_pota_ref = park(r);
                c.their_pota_ref = park(r);
            }
        }
        if (r.chance(20)) c.notes = kNotes[r.below(std::size(kNotes))];
        log.push_back(std::move(c));
    }
    return log;
}

// Adds the contacts to the store in one transaction through one prepared INSERT of the 17
// values Database::add stores (about ten times faster than add() per contact, which prepares
// its statement each time).
inline void fill_database(Database& db, const std::vector<Contact>& log) {
    // SQLite does not nest BEGIN, so the caller must have no transaction open on this connection.
    sqlite3* conn = db.conn();
    // Message and code are read first because the finalize and ROLLBACK calls can replace them.
    // Finalizing a null statement does nothing, and the throw means no caller continues past a
    // failure.
    auto fail = [&](sqlite3_stmt* st) {
        const std::string msg = sqlite3_errmsg(conn);
        const int code = sqlite3_errcode(conn);
        sqlite3_finalize(st);
        sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
        throw StoreError(msg, code);
    };
    if (sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) fail(nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn,
                           "INSERT INTO qsos (qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid,"
                           " state, county, fips, notes, lookup_source, pota_role, my_pota_ref, their_pota_ref,"
                           " country) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr) != SQLITE_OK)
        fail(st);
    for (const Contact& c : log) {
        // The order must match the column list of the INSERT, with country last; a swap would
        // store values in the wrong columns without an error.
        const std::string* vals[] = {&c.qso_utc, &c.callsign,     &c.frequency,  &c.band,         &c.mode,
                                     &c.rst_sent, &c.rst_received, &c.grid,       &c.state,        &c.county,
                                     &c.fips,    &c.notes,        &c.lookup_source, &c.pota_role, &c.my_pota_ref,
                                     &c.their_pota_ref, &c.country};
        // SQLite numbers its parameters from 1.
        int i = 1;
        for (const std::string* v : vals)
            sqlite3_bind_text(st, i++, v->data(), static_cast<int>(v->size()), SQLITE_STATIC);
        // SQLITE_STATIC makes SQLite use the strings in place, which works because the log
        // outlives the loop and isn't changed. An INSERT reports success as SQLITE_DONE, not
        // SQLITE_OK.
        if (sqlite3_step(st) != SQLITE_DONE) fail(st);
        // A statement must be reset before it can be bound again; old bindings remain, but each
        // round replaces all 17.
        sqlite3_reset(st);
    }
    // Finalized before COMMIT, so a failed commit passes null to fail and the statement isn't
    // freed twice.
    sqlite3_finalize(st);
    if (sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail(nullptr);
}

}  // namespace loggen
