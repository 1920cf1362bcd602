// The value checks of a contact: the validation table of dates, callsigns and frequencies and
// the warning box of each. Pure, no fixtures.
#include <gtest/gtest.h>

#include "contacts/qso_checks.h"

// The text has a fixed width with optional seconds, so a missing leading zero, a "T" separator or
// a trailing blank is refused. The earliest accepted year is 1930. Days follow the Gregorian leap
// rule: 2000 has a 29 February, 1900 has none.
TEST(QsoChecks, DateTimeMustBeARealUtcInstant) {
    const std::pair<const char*, bool> cases[] = {
        {"2026-03-14 09:30", true},     {"2026-03-14 09:30:59", true}, {"2024-02-29 00:00", true},
        {"2000-02-29 23:59", true},     {"1930-01-01 00:00", true},    {"2026-12-31 23:59", true},
        {"2026-02-29 10:00", false},    {"1900-02-29 10:00", false},   {"2026-02-30 10:00", false},
        {"2026-04-31 10:00", false},    {"2026-13-45 99:99", false},   {"2026-00-10 10:00", false},
        {"2026-01-00 10:00", false},    {"2026-03-14 24:00", false},   {"2026-03-14 23:60", false},
        {"2026-03-14 23:59:60", false}, {"yesterday", false},          {"", false},
        {"2026-3-14 9:30", false},      {"2026-03-14T09:30", false},   {"2026-03-14 09:30 ", false},
        {"1929-12-31 23:59", false},    {"2026-03-14 09:30:5", false}, {"+026-03-14 09:30", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(valid_qso_utc(text), ok) << text;
    // Seconds count from the start of 1970 in UTC, so one full day later is 86400.
    EXPECT_EQ(qso_utc_seconds("1970-01-02 00:00"), 86400);
    // From 23:58:30 to midnight is 90 seconds, and the leap day 29 February 2024 adds 86400 more.
    EXPECT_EQ(*qso_utc_seconds("2024-03-01 00:00") - *qso_utc_seconds("2024-02-28 23:58:30"), 86400 + 90);
}

// At least one letter and one digit are required, so "ABC" and "1234" both fail. Lower case passes
// as typed.
TEST(QsoChecks, CallsignHoldsLettersDigitsAndSlashOnly) {
    // The literal holding "K\xC3\x98" is split before "1A" because a hex escape takes in every hex
    // digit that follows it, and 1 and A would be read as part of it.
    const std::pair<const char*, bool> cases[] = {
        {"W1AW", true},   {"VE3/K1ABC", true}, {"K1ABC/P", true}, {"2E0ABC", true}, {"w1aw", true},
        {"", false},      {"W1 AW", false},    {"W1AW\n", false}, {"ABC", false},   {"1234", false},
        {"W1-AW", false}, {"W1AW\xF0\x9F\x93\xBB", false},          {"K\xC3\x98" "1A", false}, {"///", false},
        {"W1AW;DROP", false}, {"[W1AW]", false},
        // Every part around a "/" holds something.
        {"W1AW/", false}, {"/W1AW", false}, {"W1AW//P", false}, {"VE3/W1AW/P", true},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(valid_callsign(text), ok) << text;
}

// There are three outcomes: no value for bad input, an empty string for a blank field, and
// otherwise the trimmed text. A lone comma becomes a point, but "14,074.5" is refused. The number
// is not reformatted: ".5" and "14." come back as typed.
TEST(QsoChecks, FrequencyIsEmptyOrAPositiveNumber) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", ""},          {"   ", ""},          {"14.074", "14.074"}, {"14,074", "14.074"}, {" 7.1 ", "7.1"},
        {"146", "146"},    {".5", ".5"},         {"14.", "14."},       {"abc", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"-7", std::nullopt}, {"0", std::nullopt}, {"0.000", std::nullopt},
        {"14.074 MHz", std::nullopt}, {"14.07.4", std::nullopt}, {"14,074.5", std::nullopt}, {"1e3", std::nullopt},
        {"+14", std::nullopt}, {".", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(normalize_frequency(text), want) << text;
}

TEST(QsoChecks, ContactProblemsComeInFormOrderWithTheirBoxes) {
    Contact good;
    good.qso_utc = "2026-03-14 09:30";
    good.callsign = "W1AW";
    good.frequency = "14,074";
    // The check returns a problem or nothing, so false means the contact passes, here with a
    // decimal comma in its frequency.
    EXPECT_FALSE(check_contact_values(good));

    // Each row corrects the first fault of the row before it. The first has all three values wrong
    // yet must report only the date, which pins the order of the checks.
    struct Case {
        const char* utc;
        const char* call;
        const char* freq;
        const char* title;
        const char* message;
    } cases[] = {
        {"2026-02-30 10:00", "W1 AW", "x", "UTC Date/Time", "Enter the date and time as YYYY-MM-DD HH:MM (UTC)."},
        {"2026-03-14 09:30", "W1 AW", "x", "Callsign",
         "A callsign holds only letters, digits and /, with something on both sides of each /."},
        {"2026-03-14 09:30", "W1AW", "14.074 MHz", "Frequency",
         "Enter the frequency in MHz, for example 14.074, or leave it empty."},
    };
    for (const auto& c : cases) {
        Contact bad = good;
        bad.qso_utc = c.utc;
        bad.callsign = c.call;
        bad.frequency = c.freq;
        auto p = check_contact_values(bad);
        ASSERT_TRUE(p) << c.title;
        EXPECT_EQ(p->title, c.title);
        EXPECT_EQ(p->message, c.message);
    }
    // After them the grid square, then the County FIPS.
    Contact bad_grid = good;
    // Both values are bad at first, and only the grid square is reported. Correcting it lets the
    // County FIPS problem come through.
    bad_grid.grid = "ZZ99";
    bad_grid.fips = "ABCDE";
    ASSERT_TRUE(check_contact_values(bad_grid));
    EXPECT_EQ(check_contact_values(bad_grid)->title, "Grid Square");
    bad_grid.grid = "FN31pr";
    ASSERT_TRUE(check_contact_values(bad_grid));
    EXPECT_EQ(check_contact_values(bad_grid)->title, "County FIPS");

    Contact comma = good;
    // Normalizing changes the contact in place: the comma becomes a point and the band is filled
    // in from the frequency. An empty frequency is no problem either, but its band becomes
    // "Other".
    EXPECT_FALSE(normalize_contact_values(comma));
    EXPECT_EQ(comma.frequency, "14.074");
    EXPECT_EQ(comma.band, "20m");
    Contact empty = good;
    empty.frequency = "";
    EXPECT_FALSE(normalize_contact_values(empty));
    EXPECT_EQ(empty.band, "Other");
}

// The first pair of letters runs from A to R, so "SA" fails. The third pair runs from A to X in
// either case, so "FN31SZ" fails on its Z. The second and fourth pairs are digits.
TEST(QsoChecks, GridSquareIsAMaidenheadLocatorOf2468Characters) {
    const std::pair<const char*, bool> cases[] = {
        {"FN", true},  {"FN31", true},  {"FN31pr", true}, {"FN31PR", true}, {"FN31pr05", true}, {"RR99xx99", true},
        {"ZZ99", false}, {"FN3", false}, {"F", false},    {"FN31p", false}, {"FN31prx", false}, {"FN31SZ", false},
        {"31FN", false}, {"FN31pr0A", false}, {"FN 31", false}, {"SA", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(valid_grid_square(text), ok) << text;
}

// The field may be blank, may hold a dash after the state part, and may have four digits, as
// "6037" does. Three digits or six are refused.
TEST(QsoChecks, CountyFipsIsFiveDigits) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},       {"  ", true},        {"09003", true},  {"09-003", true}, {"6037", true},
        {"ABCDE", false}, {"123456", false},   {"123", false},   {"0900x", false}, {"09003;", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(valid_fips_field(text), ok) << text;
}

// A suggestion comes only when the number lies in no band as MHz but does as kHz or Hz: 14074 /
// 1000 gives 14.074. For 99999 neither 99.999 nor 0.099999 is in a band, so there is none. Results
// are compared as text, so "7.030" must keep its last zero.
TEST(QsoChecks, FrequencyOutsideEveryBandReadInKilohertzOrHertz) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"14074", "14.074"},   {"14074000", "14.074"}, {"7030", "7.030"}, {"50313", "50.313"},  // 146520 is a 2mm-band frequency in MHz
        {"14.074", std::nullopt}, {"222.1", std::nullopt}, {"99999", std::nullopt}, {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(frequency_in_mhz_for(text), want) << text;
}
