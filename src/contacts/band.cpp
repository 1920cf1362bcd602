#include "contacts/band.h"

#include "platform/text.h"

#include <charconv>
#include <cmath>

namespace {
struct BandRange {
    double low, high;
    const char* name;
};
constexpr BandRange kBands[] = {
    {1.8, 2.0, "160m"},     {3.5, 4.0, "80m"},     {5.0, 5.5, "60m"},     {7.0, 7.3, "40m"},
    {10.1, 10.15, "30m"},   {14.0, 14.35, "20m"},  {18.068, 18.168, "17m"}, {21.0, 21.45, "15m"},
    {24.89, 24.99, "12m"},  {28.0, 29.7, "10m"},   {50.0, 54.0, "6m"},    {144.0, 148.0, "2m"},
    {420.0, 450.0, "70cm"},
};

}  // namespace

std::string frequency_to_band(std::string_view freq) {
    freq = text::trim_ascii(freq);
    if (freq.empty()) return "Other";
    const char* b = freq.data();
    const char* e = b + freq.size();
    if (*b == '+') ++b;  // a leading plus sign reads as a number too
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || !std::isfinite(v)) return "Other";
    for (const BandRange& r : kBands)
        if (r.low <= v && v <= r.high) return r.name;
    return "Other";
}
