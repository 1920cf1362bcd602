/*
 * Checks the search over the band table and the texts stored in it. band_plan_matches returns
 * indexes into BAND_PLAN, which bands_of turns into band names so that a case can state its result
 * as one string.
 */
#include <gtest/gtest.h>

#include <string>

#include "bandplan/band_plan.h"

namespace {

std::string bands_of(std::string_view search) {
    std::string out;
    for (std::size_t i : band_plan_matches(search)) out += (out.empty() ? "" : " ") + std::string(BAND_PLAN[i].band);
    return out;
}

}  // namespace

TEST(BandPlan, FilterCases) {
    const std::string all = "160m 80m 60m 40m 30m 20m 17m 15m 12m 10m 6m 2m 1.25m 70cm 33cm 23cm";
    // The term is sought anywhere in a row's text, so "60m" also finds 160m and "2m" also finds
    // 12m. Results keep table order.
    const std::pair<const char*, std::string> cases[] = {
        {"", all},
        {"   \t ", all},
        {"warc", "17m 12m"},
        {"fm simplex", "10m 2m 1.25m 70cm 33cm 23cm"},
        {"tech", "160m 80m 40m 15m 10m"},
        {"60m", "160m 60m"},
        {"2m", "12m 2m"},
        {"160m 1.800", "160m"},          // the blank matches the join of the first two columns
        {"ATV", "23cm"},                 // case-insensitive
        {"  WARC  ", "17m 12m"},         // trimmed
        {"\xE2\x80\x93" "2.0", "160m"},  // "–2.0": the en dash is part of the text
        {"1.800-2.000", ""},             // a hyphen is not the en dash
        {"no such band", ""},
        {"fm  simplex", ""},             // inner blanks are kept
        {"  ", all},
    };
    for (const auto& [term, want] : cases) EXPECT_EQ(bands_of(term), want) << "term '" << term << "'";
}

TEST(BandPlan, TableTextsAreAsciiExceptTheEnDashesBetweenFrequencies) {
    // ASSERT ends the test on a wrong size, since index 15 is read below.
    ASSERT_EQ(BAND_PLAN.size(), 16u);
    EXPECT_EQ(BAND_PLAN[0].range, "1.800\xE2\x80\x93" "2.000 MHz");
    EXPECT_EQ(BAND_PLAN[2].range, "5.3515\xE2\x80\x93" "5.3665 MHz + channels");
    EXPECT_EQ(BAND_PLAN[15].notes, "1294.500 MHz FM simplex calling");
    int dashes = 0;
    for (const auto& r : BAND_PLAN) {
        for (std::string_view t : {r.band, r.range, r.license, r.modes, r.notes}) {
            // s is a copy, so replacing a dash in it leaves t whole for the comparison and the
            // message, and lets the remaining text be tested as ASCII.
            std::string s(t);
            for (std::size_t p = 0; (p = s.find("\xE2\x80\x93", p)) != std::string::npos; p += 3) {
                ++dashes;
                EXPECT_EQ(t, r.range);
                s.replace(p, 3, "-");
            }
            // unsigned char matters: where char is signed, bytes from 0x80 up would be negative
            // and pass the check.
            for (unsigned char c : s) EXPECT_LT(c, 0x80) << t;
        }
    }
    EXPECT_EQ(dashes, 16);
}
