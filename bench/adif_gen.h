// A generated ADIF log in the shape other programs write (header, byte-counted UTF-8 lengths,
// varied bands and modes, MFSK submodes, parks, counties, application fields, non-ASCII notes),
// for the reading and import benchmarks. Header-only, deterministic for a seed, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace adif_gen {

// A small generator that multiplies and adds modulo 2^64. The same seed gives the same sequence,
// and every draw moves the one shared state, so adding, removing or reordering draws changes all
// the values after them.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : s_(seed * 2654435761u + 1) {}
    uint32_t next() {
        // The shift keeps the top 31 bits, because the low bits of such a generator repeat after
        // short periods.
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(s_ >> 33);
    }
    // n must not be zero. The result lies in 0 to n - 1.
    size_t below(size_t n) { return next() % n; }
private:
    uint64_t s_;
};

// Appends one field, for example <CALL:4>AB1C and a space. The space lies outside the counted
// length, so it is not part of the value.
inline void field(std::string& out, std::string_view name, std::string_view value) {
    out += '<';
    out += name;
    out += ':';
    out += std::to_string(value.size());  // bytes, as most programs count
    out += '>';
    out += value;
    out += ' ';
}

inline std::string two(size_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// `records` contacts (about 330 bytes each), CR LF line ends.
inline std::string make_adif(size_t records, uint32_t seed = 1) {
    // kFreq and kBand are parallel: one index picks from both, so they must keep the same length
    // and order. 20m stands twice because two frequencies belong to it.
    static constexpr std::string_view kFreq[] = {"1.840", "3.573", "7.074", "10.136", "14.074", "14.080",
                                                 "18.100", "21.074", "24.915", "28.074", "50.313", "144.174"};
    static constexpr std::string_view kBand[] = {"160m", "80m", "40m", "30m", "20m", "20m",
                                                 "17m",  "15m", "12m", "10m", "6m",  "2m"};
    static constexpr std::string_view kMode[][2] = {{"FT8", ""}, {"MFSK", "FT4"}, {"CW", ""}, {"SSB", "USB"},
                                                    {"FT8", ""}, {"RTTY", ""},    {"PSK", "PSK31"}};
    // Some literals are split before an "e" because a hex escape takes in every hex digit that
    // follows it. The first note has 20 characters but 22 bytes, so it shows whether a reader
    // counts bytes.
    static constexpr std::string_view kNotes[] = {
        "Dob\xC5\x99" "e, 73 from Plze\xC5\x88", "M\xC3\xBCller \xE2\x80\x94 nice signal",
        "S\xC3\xA3o Paulo \xF0\x9F\x93\xBB", "\xE6\x9D\xB1\xE4\xBA\xAC QRP 5W", "tnx fer QSO",
        "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln"};
    static constexpr std::string_view kCnty[] = {"CT,Hartford", "TX,Bexar", "CA,Los Angeles", "NY,Kings", "FL,Miami-Dade"};
    Lcg rng(seed);
    // The lengths here are written by hand and must be changed together with the values.
    std::string out = "Generated log\r\n<ADIF_VER:5>3.1.4\r\n<PROGRAMID:7>GENLOG1\r\n<EOH>\r\n";
    out.reserve(records * 340 + 64);
    std::string call;
    for (size_t i = 0; i < records; ++i) {
        call.clear();
        call += static_cast<char>('A' + rng.below(26));
        call += static_cast<char>('A' + rng.below(26));
        call += static_cast<char>('0' + rng.below(10));
        // The suffix length is drawn once, in the loop's initialiser, and gives 1 to 3 letters, so
        // a call has 4 to 6 characters.
        for (size_t k = 0, n = 1 + rng.below(3); k < n; ++k) call += static_cast<char>('A' + rng.below(26));
        const size_t b = rng.below(std::size(kFreq));
        const auto& m = kMode[rng.below(std::size(kMode))];
        field(out, "CALL", call);
        // Days stop at 28, so that every month and year drawn gives a real date.
        field(out, "QSO_DATE", std::to_string(2000 + rng.below(26)) + two(1 + rng.below(12)) + two(1 + rng.below(28)));
        field(out, "TIME_ON", two(rng.below(24)) + two(rng.below(60)) + two(rng.below(60)));
        field(out, "FREQ", kFreq[b]);
        field(out, "BAND", kBand[b]);
        field(out, "MODE", m[0]);
        if (!m[1].empty()) field(out, "SUBMODE", m[1]);
        field(out, "RST_SENT", rng.below(2) ? "-10" : "599");
        field(out, "RST_RCVD", rng.below(2) ? "+03" : "579");
        // Maidenhead fields run from A to R, hence 18 letters. The temporary string lives until
        // field() has copied it.
        field(out, "GRIDSQUARE", std::string{static_cast<char>('A' + rng.below(18)), static_cast<char>('A' + rng.below(18)),
                                             static_cast<char>('0' + rng.below(10)), static_cast<char>('0' + rng.below(10))});
        if (rng.below(3) == 0) field(out, "CNTY", kCnty[rng.below(std::size(kCnty))]);
        if (rng.below(3) == 0) field(out, "NOTES", kNotes[rng.below(std::size(kNotes))]);
        if (rng.below(8) == 0) {
            field(out, "SIG", "POTA");
            field(out, "SIG_INFO", "US-" + std::to_string(1000 + rng.below(9000)));
        }
        field(out, "STATION_CALLSIGN", "N0CAL");
        field(out, "MY_GRIDSQUARE", "EM10ab");
        field(out, "TX_PWR", std::to_string(5 + rng.below(100)));
        // The name carries the PROGRAMID from the header, as ADIF asks of application fields, so
        // the two must change together.
        field(out, "APP_GENLOG1_QSO_ID", std::to_string(i + 1));
        out += "<EOR>\r\n";
    }
    return out;
}

}  // namespace adif_gen
