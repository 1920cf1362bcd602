#include <gtest/gtest.h>

#include "contacts/band.h"

TEST(FrequencyToBand, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"14.074", "20m"}, {"14.35", "20m"},  {"14.351", "Other"}, {"", "Other"},   {"abc", "Other"},
        {"14,2", "Other"}, {"222.1", "Other"}, {"7", "40m"},       {"5.3515", "60m"}, {"1.8", "160m"},
        {" 3.573 ", "80m"}, {"10.15", "30m"}, {"18.1", "17m"},     {"21.45", "15m"}, {"24.95", "12m"},
        {"29.7", "10m"},   {"50.313", "6m"},  {"146.52", "2m"},    {"446.0", "70cm"}, {"14.074MHz", "Other"},
        {"nan", "Other"},  {"inf", "Other"},  {"1296", "Other"},   {"2.0", "160m"},  {"4.0", "80m"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(frequency_to_band(in), want) << "input '" << in << "'";
}
