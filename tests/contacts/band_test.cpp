/*
 * Covers two lookups that share one band table. One takes a frequency typed as text in MHz and
 * gives a band name, the other takes a band name and gives the table's own spelling, whatever the
 * letter case or outer blanks. They report a miss differently: the first with "Other", the second
 * with an empty string.
 */
#include <gtest/gtest.h>

#include "contacts/band.h"

// Band edges are inclusive: 14.35 is still 20m, 14.351 is not. Outer blanks are ignored, but a
// unit or a decimal comma gives "Other".
TEST(FrequencyToBand, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"14.074", "20m"}, {"14.35", "20m"},  {"14.351", "Other"}, {"", "Other"},   {"abc", "Other"},
        {"14,2", "Other"}, {"222.1", "1.25m"}, {"7", "40m"},       {"5.3515", "60m"}, {"1.8", "160m"},
        {" 3.573 ", "80m"}, {"10.15", "30m"}, {"18.1", "17m"},     {"21.45", "15m"}, {"24.95", "12m"},
        {"29.7", "10m"},   {"50.313", "6m"},  {"146.52", "2m"},    {"446.0", "70cm"}, {"14.074MHz", "Other"},
        {"nan", "Other"},  {"inf", "Other"},  {"1296", "23cm"},    {"2.0", "160m"},  {"4.0", "80m"},
        // Every band of the ADIF list, at an edge or inside.
        {"0.1357", "2190m"}, {"0.475", "630m"},  {"0.502", "560m"},  {"42", "8m"},      {"60", "5m"},
        {"54.0", "6m"},      {"70.2", "4m"},     {"223.5", "1.25m"}, {"903", "33cm"},   {"1240", "23cm"},
        {"2304", "13cm"},    {"3400", "9cm"},    {"5760", "6cm"},    {"10368", "3cm"},  {"24192", "1.25cm"},
        {"47088", "6mm"},    {"77500", "4mm"},   {"120000", "2.5mm"}, {"142000", "2mm"}, {"241000", "1mm"},
        {"300000", "submm"}, {"0.2", "Other"},   {"1000", "Other"},  {"14074", "Other"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(frequency_to_band(in), want) << "input '" << in << "'";
}

TEST(KnownBand, NamesOfTheTableOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"2190M", "2190m"}, {" 23cm ", "23cm"}, {"1.25M", "1.25m"}, {"SUBMM", "submm"}, {"Other", ""}, {"", ""},
        {"20", ""},         {"99m", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(known_band(in), want) << in;
    EXPECT_EQ(band_names().front(), "2190m");
    // Adding a band to the table means raising this count.
    EXPECT_EQ(band_names().size(), 33u);
}
