// Mode groups, times and the matching of reported confirmations to logged contacts.
#include <gtest/gtest.h>

#include <algorithm>

#include "qslservices/confirmation_match.h"
#include "qslservices/service_jobs.h"

using namespace qslservices;

TEST(ModeGroup, GroupsModesAsTheServicesDo) {
    // The input may be in either case, as "cw" shows, and the group comes back in capitals. An
    // empty mode gives an empty group instead of falling into DATA.
    const std::pair<const char*, const char*> cases[] = {
        {"CW", "CW"},     {"cw", "CW"},      {"SSB", "PHONE"}, {"USB", "PHONE"}, {"FM", "PHONE"},
        {"AM", "PHONE"},  {"FT8", "DATA"},   {"FT4", "DATA"},  {"MFSK", "DATA"}, {"RTTY", "DATA"},
        {"PSK31", "DATA"}, {"SSTV", "IMAGE"}, {"", ""}};
    for (const auto& [mode, group] : cases) EXPECT_EQ(mode_group(mode), group) << mode;
}

TEST(ConfirmationTimes, ReadStoredAndAdifTimes) {
    const int64_t t = 1714573920;  // 2024-05-01 14:32:00 UTC
    EXPECT_EQ(utc_seconds("2024-05-01 14:32"), t);
    // The date and time may be joined by a blank or a T, and seconds are optional: 14:32:05 is t +
    // 5.
    EXPECT_EQ(utc_seconds("2024-05-01T14:32:05"), t + 5);
    EXPECT_EQ(adif_seconds("20240501", "1432"), t);
    EXPECT_EQ(adif_seconds("20240501", "143205"), t + 5);
    // Unreadable text gives -1, never a nearby time. The list covers a missing time, 30 February,
    // hour 25, a date without dashes and a letter in the year.
    for (auto bad : {"", "2024-05-01", "2024-02-30 10:00", "2024-05-01 25:00", "20240501 1432", "x024-05-01 14:32"})
        EXPECT_EQ(utc_seconds(bad), -1) << bad;
    EXPECT_EQ(adif_seconds("20240501", "14"), -1);
    // The date needs its eight digits; this one has seven, and the matching test reuses it for a
    // confirmation without a usable start.
    EXPECT_EQ(adif_seconds("2024051", "1432"), -1);
    // 2023 has no 29 February, so the date is refused, while the same day in 2024 is read.
    // Midnight as "0000" is a valid time and must agree with what the other parser returns.
    EXPECT_EQ(adif_seconds("20230229", "1432"), -1);
    EXPECT_EQ(adif_seconds("20240229", "0000"), utc_seconds("2024-02-29 00:00"));
}

namespace {

LoggedContact logged(long long id, const char* call, const char* band, const char* mode, const char* utc) {
    return {id, call, band, mode, utc_seconds(utc)};
}

// The start goes through adif_seconds, so an unreadable date leaves -1 in the confirmation, as the
// last match case needs. The group stays empty unless it is given, like a report that names no
// mode group.
Confirmation confirmed(const char* call, const char* band, const char* mode, const char* submode, const char* date,
                       const char* time, const char* group = "") {
    Confirmation c;
    c.callsign = call;
    c.band = band;
    c.mode = mode;
    c.submode = submode;
    c.mode_group = group;
    c.start = adif_seconds(date, time);
    return c;
}

}  // namespace

TEST(ConfirmationMatch, FindsTheOneContactEachConfirmationConfirms) {
    // Contacts that share a call differ in band, time or mode, so that a matcher ignoring one of
    // these would pick the wrong neighbour.
    const std::vector<LoggedContact> log = {
        logged(1, "DL1AB", "20m", "CW", "2024-05-01 14:32"),
        logged(2, "dl1ab", "40M", "CW", "2024-05-01 14:32"),      // other band
        logged(3, "K1XYZ", "20m", "FT4", "2024-05-02 10:00"),     // FT4 logged as its own mode
        logged(4, "K2AAA", "20m", "FT8", "2024-05-02 11:00"),
        logged(5, "W1SAME", "20m", "SSB", "2024-05-03 12:00"),    // two contacts 20 minutes apart
        logged(6, "W1SAME", "20m", "SSB", "2024-05-03 12:20"),
        logged(7, "W9TIE", "20m", "SSB", "2024-05-04 12:00"),     // equally close on both sides
        logged(8, "W9TIE", "20m", "SSB", "2024-05-04 12:20"),
        logged(9, "G4ABC", "20m", "RTTY", "2024-05-05 08:00"),    // only the mode group fits
        logged(10, "G4ABC", "20m", "CW", "2024-05-05 08:05"),
        logged(11, "F5EXA", "20m", "SSB", "2024-05-06 08:00"),
    };
    // want is the id of the logged contact, and 0 means no match, so the ids in the log start at
    // 1. W1SAME at 12:03 is 3 minutes from contact 5 and 17 from contact 6, so 5 wins; W9TIE at
    // 12:10 is 10 minutes from both and gets 0. G4ABC on PSK31 at 08:04 is only 1 minute from the
    // CW contact but takes the RTTY one 4 minutes away, because the mode group is weighed before
    // the time. The time limit is inclusive: 30 minutes match, 31 do not.
    struct Case {
        Confirmation c;
        long long want;
        const char* why;
    } cases[] = {
        {confirmed("DL1AB", "20M", "CW", "", "20240501", "1433"), 1, "same call, band, mode; a minute apart"},
        {confirmed("DL1AB", "40m", "CW", "", "20240501", "143200"), 2, "band tells the contacts apart"},
        {confirmed("K1XYZ", "20m", "MFSK", "FT4", "20240502", "1002", "DATA"), 3, "FT4 reported as MFSK/FT4"},
        {confirmed("K2AAA", "20m", "DATA", "", "20240502", "1100", "DATA"), 4, "FT8 by its mode group"},
        {confirmed("W1SAME", "20m", "SSB", "", "20240503", "1203"), 5, "the closer of two contacts"},
        {confirmed("W1SAME", "20m", "SSB", "", "20240503", "1218"), 6, "the other one"},
        {confirmed("W9TIE", "20m", "SSB", "", "20240504", "1210"), 0, "equally close: left unmatched"},
        {confirmed("G4ABC", "20m", "PSK31", "", "20240505", "0804"), 9, "mode group, not the closer CW contact"},
        {confirmed("G4ABC", "20m", "CW", "", "20240505", "0801"), 10, "mode as logged wins over closer data"},
        {confirmed("F5EXA", "20m", "SSB", "", "20240506", "0831"), 0, "31 minutes apart"},
        {confirmed("F5EXA", "20m", "SSB", "", "20240506", "0730"), 11, "30 minutes before"},
        {confirmed("F5EXA", "20m", "CW", "", "20240506", "0800"), 0, "another mode group"},
        {confirmed("ZZ9ZZ", "20m", "CW", "", "20240501", "1432"), 0, "not in the log"},
        {confirmed("DL1AB", "20m", "CW", "", "2024051", "1432"), 0, "no readable date"},
    };
    std::vector<Confirmation> all;
    for (const auto& c : cases) all.push_back(c.c);
    // The answers come back in the order of the confirmations, so got[i] belongs to cases[i].
    auto got = match_confirmations(log, all);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(got.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(got[i], cases[i].want) << cases[i].why;
}

// The summary of a download: the counts, then the unmatched ones a line each as reported, the
// first kUnmatchedListed of them and a line for the rest.
TEST(ConfirmationSummary, ListsTheUnmatchedUpToItsCap) {
    Confirmation q;
    q.callsign = "DL1AB";
    q.band = "20M";
    q.mode = "MFSK";
    q.submode = "FT4";
    q.qso_date = "20240501";
    q.time_on = "143205";
    // The date and time are laid out from the raw ADIF text: 20240501 and 143205 become 2024-05-01
    // 14:32, without the seconds. A count of 1 takes the singular, 0 the plural, and the submode
    // follows the mode after a slash.
    EXPECT_EQ(confirmation_summary("LoTW", 1, {q}), "LoTW: 1 new confirmation \u2022 1 not matched\nDL1AB  2024-05-01 14:32  20M  MFSK/FT4");
    EXPECT_EQ(confirmation_summary("eQSL", 0, {}), "eQSL: 0 new confirmations \u2022 0 not matched");
    // The sizes sit at the cap, one past it and far past it, so an off-by-one in the extra line
    // would show.
    for (size_t n : {kUnmatchedListed, kUnmatchedListed + 1, kUnmatchedListed + 250}) {
        const std::string s = confirmation_summary("LoTW", 2, std::vector<Confirmation>(n, q));
        // The summary has no newline at its end, so the number of newlines equals the number of
        // lines below the heading. At the cap that is kUnmatchedListed, and past it one more.
        const size_t lines = static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
        EXPECT_EQ(lines, std::min(n, kUnmatchedListed) + (n > kUnmatchedListed ? 1 : 0)) << n;
        if (n > kUnmatchedListed) {
            // The text after the last newline is the closing line; with 250 past the cap it ends
            // in "250 more not matched".
            EXPECT_EQ(s.substr(s.rfind('\n') + 1), "\u2026 and " + std::to_string(n - kUnmatchedListed) + " more not matched");
        }
    }
}
