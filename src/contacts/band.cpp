/*
 * Finds the band of a frequency, recognises a typed band name and lists the names, all from the
 * one table kBands, so a band added there is known to all three. "Other" is an answer of
 * frequency_to_band and not a row of the table. Numbers are read with std::from_chars, which
 * ignores the locale: the decimal sign is a point.
 */
#include "contacts/band.h"

#include "platform/text.h"

#include <charconv>
#include <cmath>

namespace {
// Edges in MHz, both part of the band. Names must be in lower case, because known_band lowers only
// the typed side.
struct BandRange {
    double low, high;
    const char* name;
};
// Every amateur band of the ADIF band list, low to high. The HF and 6m/2m/70cm edges are the
// log's own (60m 5.0-5.5 keeps the channels of every region); the others are ADIF's.
constexpr BandRange kBands[] = {
    {0.1357, 0.1378, "2190m"}, {0.472, 0.479, "630m"},   {0.501, 0.504, "560m"},  {1.8, 2.0, "160m"},
    {3.5, 4.0, "80m"},         {5.0, 5.5, "60m"},        {7.0, 7.3, "40m"},       {10.1, 10.15, "30m"},
    {14.0, 14.35, "20m"},      {18.068, 18.168, "17m"},  {21.0, 21.45, "15m"},    {24.89, 24.99, "12m"},
    {28.0, 29.7, "10m"},       {40.0, 45.0, "8m"},       {50.0, 54.0, "6m"},      {54.000001, 69.9, "5m"},
    {70.0, 71.0, "4m"},        {144.0, 148.0, "2m"},     {222.0, 225.0, "1.25m"}, {420.0, 450.0, "70cm"},
    {902.0, 928.0, "33cm"},    {1240.0, 1300.0, "23cm"}, {2300.0, 2450.0, "13cm"}, {3300.0, 3500.0, "9cm"},
    {5650.0, 5925.0, "6cm"},   {10000.0, 10500.0, "3cm"}, {24000.0, 24250.0, "1.25cm"},
    {47000.0, 47200.0, "6mm"}, {75500.0, 81000.0, "4mm"}, {119980.0, 123000.0, "2.5mm"},
    {134000.0, 149000.0, "2mm"}, {241000.0, 250000.0, "1mm"}, {300000.0, 7500000.0, "submm"},
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string frequency_to_band(std::string_view freq) {
    freq = text::trim_ascii(freq);
    if (freq.empty()) return "Other";
    const char* b = freq.data();
    const char* e = b + freq.size();
    // std::from_chars accepts a minus sign but no plus. A lone "+" leaves nothing to read and ends
    // as "Other".
    if (*b == '+') ++b;  // a leading plus sign reads as a number too
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    // The whole text must be the number, so "14.074 MHz" is "Other". from_chars also reads "inf"
    // and "nan", which isfinite turns away.
    if (ec != std::errc() || p != e || !std::isfinite(v)) return "Other";
    // The ranges do not overlap, so the first hit is the only one. 54.0 is 6m, as 5m starts just
    // above it; 69.95 lies in a gap and gives "Other".
    for (const BandRange& r : kBands)
        if (r.low <= v && v <= r.high) return r.name;
    return "Other";
}

std::string known_band(std::string_view name) {
    name = text::trim_ascii(name);
    for (const BandRange& r : kBands) {
        const std::string_view n = r.name;
        // Equal lengths are what keep name[i] within bounds in the loop below.
        if (n.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < n.size() && same; ++i) same = lower(name[i]) == n[i];
        if (same) return r.name;
    }
    return {};
}

const std::vector<std::string>& band_names() {
    // Built on the first call, which C++ makes thread-safe for a local static; the returned
    // reference stays valid while the program runs.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const BandRange& r : kBands) out.emplace_back(r.name);
        return out;
    }();
    return names;
}
