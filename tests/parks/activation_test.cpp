// The activation count: distinct callsign+band+mode per own park and UTC day, and its lines.
#include <gtest/gtest.h>

#include "parks/activation.h"

using namespace parks;
using namespace std::chrono;

namespace {

// The defaults describe an ordinary contact that counts, so each row in the tests spells out only
// what makes it different.
PotaContact qso(long long id, std::string utc, std::string call, std::string band = "20m",
                std::string mode = "SSB", std::string my = "US-1234", std::string role = "Activator") {
    PotaContact c;
    c.id = id;
    c.qso_utc = std::move(utc);
    c.callsign = std::move(call);
    c.band = std::move(band);
    c.mode = std::move(mode);
    c.my_pota_ref = std::move(my);
    c.pota_role = std::move(role);
    return c;
}

}  // namespace

TEST(Activation, CountsDistinctCallsignBandModePerParkAndUtcDay) {
    std::vector<PotaContact> rows = {
        qso(1, "2026-03-14 12:00", "K1ABC"),
        qso(2, "2026-03-14 12:05", "k1abc"),                // same station again: a dupe
        qso(3, "2026-03-14 12:06", " K1ABC "),              // blanks around it: still the dupe
        qso(4, "2026-03-14 12:10", "K1ABC", "40m"),         // other band counts
        qso(5, "2026-03-14 12:11", "K1ABC", "40m", "CW"),   // other mode counts
        qso(6, "2026-03-14 12:12", "K1ABC", "40m", "cw"),   // mode case does not make a new one
        qso(7, "2026-03-14 23:59", "W2XYZ"),                // last minute of the day
        qso(8, "2026-03-15 00:00", "W3AAA"),                // first minute of the next
        qso(9, "2026-03-13 23:59:59", "W4BBB"),             // seconds do not move the day
        qso(10, "2026-03-14 13:00", "N5HUN", "20m", "SSB", "US-1234", "Hunter"),
        qso(11, "2026-03-14 13:01", "N6NOT", "20m", "SSB", "US-1234", "Not POTA"),
        qso(12, "2026-03-14 13:02", "N7PTP", "20m", "SSB", "US-1234", "Park-to-Park"),
        qso(13, "2026-03-14 13:03", "", "20m"),                       // no callsign
        qso(14, "14/03/2026 13:04", "N8BAD"),                         // no placeable day
        qso(15, "2026-02-30 13:05", "N9BAD"),                         // not a calendar day
        qso(16, "2026-03-14 13:06", "K0TWO", "20m", "SSB", "us-1234, US-5678"),  // a two-fer
        qso(17, "2026-03-14 13:07", "K0ONE", "20m", "SSB", "US-5678"),
    };
    ActivationTally t = tally(rows);
    // K0TWO has two parks in one field and counts once under each; its lower-case "us-1234" is
    // stored in upper case. Contacts 10 and 11 are left out for their role, 13 for its missing
    // callsign.
    EXPECT_EQ(t.count("US-1234", "2026-03-14"), 6);  // K1ABC x3 combos, W2XYZ, N7PTP, K0TWO
    EXPECT_EQ(t.count("US-1234", "2026-03-15"), 1);
    EXPECT_EQ(t.count("US-1234", "2026-03-13"), 1);
    // K0TWO, through the second of its two parks, and K0ONE.
    EXPECT_EQ(t.count("US-5678", "2026-03-14"), 2);
    // A park without contacts reads as 0 and is not an error.
    EXPECT_EQ(t.count("US-9999", "2026-03-14"), 0);
    EXPECT_EQ(t.count("us-1234", "2026-03-14"), 0);  // parks are looked up in their stored form
    auto all = t.all();
    // US-1234 has three days and US-5678 one. Rows that could not be counted leave no entry
    // behind. The order is by park and then by day, which the indexes below rely on.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].first, (ActivationTally::ParkDay{"US-1234", "2026-03-13"}));
    EXPECT_EQ(all[3].first, (ActivationTally::ParkDay{"US-5678", "2026-03-14"}));
    EXPECT_EQ(all[3].second, 2);
}

// The tally has to remember how many contacts stand behind each callsign, band and mode. A plain
// set would lose the station as soon as one of two equal contacts was deleted.
TEST(Activation, EditsAndDeletesTakeBackWhatTheyAdded) {
    ActivationTally t;
    auto a = qso(1, "2026-03-14 12:00", "K1ABC");
    auto dupe = qso(2, "2026-03-14 12:01", "K1ABC");
    auto b = qso(3, "2026-03-14 12:02", "W2XYZ", "20m", "SSB", "US-1234,US-5678");
    t.add(a);
    t.add(dupe);
    t.add(b);
    EXPECT_EQ(t.count("US-1234", "2026-03-14"), 2);
    t.remove(dupe);  // deleting one of two equal contacts keeps the other
    EXPECT_EQ(t.count("US-1234", "2026-03-14"), 2);
    // This was the last K1ABC contact, so only now does the count drop, leaving W2XYZ.
    t.remove(a);
    EXPECT_EQ(t.count("US-1234", "2026-03-14"), 1);
    auto b_edited = b;  // moved to the next day and to a single park
    b_edited.qso_utc = "2026-03-15 00:00";
    b_edited.my_pota_ref = "US-5678";
    // An edit is a removal of the old contact followed by an add of the new one. The removal must
    // get the contact as it was before the edit, because its parks and day are worked out from the
    // fields passed in; the edited copy would leave the old entries in place.
    t.remove(b);
    t.add(b_edited);
    EXPECT_EQ(t.count("US-1234", "2026-03-14"), 0);
    EXPECT_EQ(t.count("US-5678", "2026-03-14"), 0);
    EXPECT_EQ(t.count("US-5678", "2026-03-15"), 1);
    // Removing a contact that was never added changes nothing, so the count cannot fall below the
    // contacts really held.
    t.remove(qso(9, "2026-03-15 00:00", "NEVER", "20m", "SSB", "US-5678"));  // never added
    EXPECT_EQ(t.count("US-5678", "2026-03-15"), 1);
    ASSERT_EQ(t.all().size(), 1u);  // emptied park-days are gone
}

TEST(Activation, LinesUnderThePotaFrame) {
    std::vector<PotaContact> rows;
    // Twelve different callsigns put US-1234 above the ten that an activation needs; the seven
    // below leave US-5678 short of it.
    for (int i = 0; i < 12; ++i) rows.push_back(qso(i, "2026-03-14 15:00", "K" + std::to_string(i) + "AB"));
    for (int i = 0; i < 7; ++i)
        rows.push_back(qso(100 + i, "2026-03-14 16:00", "W" + std::to_string(i) + "CD", "40m", "CW", "US-5678"));
    ActivationTally t = tally(rows);

    // There is one line for each park, in the order in which the field names them and not in
    // sorted order. A park without contacts still gets its line, and from ten on the wording
    // changes.
    std::vector<std::string> two_fer = {"US-1234 today (UTC): 12 contacts \xE2\x80\xA2 activation valid",
                                        "US-5678 today (UTC): 7 of 10 contacts",
                                        "US-9999 today (UTC): 0 of 10 contacts"};
    EXPECT_EQ(activation_lines("Activator", "us-1234, US-5678,US-9999", t, "2026-03-14"), two_fer);
    EXPECT_EQ(activation_lines("Park-to-Park", "US-5678", t, "2026-03-14"),
              std::vector<std::string>{"US-5678 today (UTC): 7 of 10 contacts"});
    // The contacts are all on the 14th, so asking for the 15th starts again from 0: progress does
    // not carry over midnight UTC.
    EXPECT_EQ(activation_lines("Activator", "US-1234", t, "2026-03-15"),
              std::vector<std::string>{"US-1234 today (UTC): 0 of 10 contacts"});
    // Only roles that count towards an activation produce lines, matching what the tally accepts.
    // An empty result means there is nothing to show, which differs from a line reading 0 of 10.
    EXPECT_TRUE(activation_lines("Hunter", "US-1234", t, "2026-03-14").empty());
    EXPECT_TRUE(activation_lines("Not POTA", "US-1234", t, "2026-03-14").empty());
    EXPECT_TRUE(activation_lines("Activator", "", t, "2026-03-14").empty());
    EXPECT_TRUE(activation_lines("Activator", "US-12", t, "2026-03-14").empty());  // half typed

    // Nine and ten are the two sides of the threshold, and ten itself already counts as valid.
    EXPECT_EQ(activation_line("US-1234", 9), "US-1234 today (UTC): 9 of 10 contacts");
    EXPECT_EQ(activation_line("US-1234", 10), "US-1234 today (UTC): 10 contacts \xE2\x80\xA2 activation valid");
}

// utc_day works from a point in time and contact_day from stored text. Both must give the same
// form, since the day is a lookup key in the tally.
TEST(Activation, UtcDayOfATimePointAndOfStoredTimes) {
    auto at = [](int y, unsigned m, unsigned d, int h, int min, int s) {
        return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
    };
    EXPECT_EQ(utc_day(at(2026, 3, 14, 23, 59, 59)), "2026-03-14");
    EXPECT_EQ(utc_day(at(2026, 3, 15, 0, 0, 0)), "2026-03-15");
    EXPECT_EQ(utc_day(at(2024, 2, 29, 12, 0, 0)), "2024-02-29");
    // The fraction must be cut off; rounding up would move this contact into the next year.
    EXPECT_EQ(utc_day(at(1999, 12, 31, 23, 59, 59) + milliseconds{999}), "1999-12-31");

    // A bare date is accepted as well as a date followed by a time.
    EXPECT_EQ(contact_day("2026-03-14 23:59"), "2026-03-14");
    EXPECT_EQ(contact_day("2026-03-14"), "2026-03-14");
    EXPECT_EQ(contact_day("2024-02-29 00:00"), "2024-02-29");
    // The entries fail for different reasons: too short, a month without its zero, slashes, month
    // 13, 29 February in a common year, day 0, a digit straight after the date, and letters. An
    // empty optional keeps such contacts out of the tally.
    for (const char* bad : {"", "2026-03-1", "2026-3-14 12:00", "2026/03/14 12:00", "2026-13-01 00:00",
                            "2025-02-29 00:00", "2026-03-00 00:00", "2026-03-141", "abcd-ef-gh"})
        EXPECT_EQ(contact_day(bad), std::nullopt) << bad;
}

TEST(Activation, DayAfterAndNextMidnight) {
    const std::pair<const char*, const char*> days[] = {{"2026-03-14", "2026-03-15"}, {"2026-02-28", "2026-03-01"},
                                                        {"2024-02-28", "2024-02-29"}, {"2026-12-31", "2027-01-01"}};
    // The pairs cover a plain day, the end of February in a common and in a leap year, and the
    // turn of the year.
    for (const auto& [day, next] : days) EXPECT_EQ(day_after(day), std::optional<std::string>(next)) << day;
    // Stricter than contact_day: a date followed by a time is refused here.
    for (const char* bad : {"", "2026-02-30", "2026-03-14 10:00", "yesterday", "2026-3-14"})
        EXPECT_EQ(day_after(bad), std::nullopt) << bad;
    const auto t = system_clock::from_time_t(1773500966);  // 2026-03-14 15:09:26
    EXPECT_EQ(next_utc_midnight(t), system_clock::from_time_t(1773532800));
    // Exactly at midnight the answer is the following midnight, a full 86400 seconds later. The
    // result lies strictly after the argument, so a wait computed from it is not zero.
    EXPECT_EQ(next_utc_midnight(system_clock::from_time_t(1773532800)), system_clock::from_time_t(1773532800 + 86400));
}
