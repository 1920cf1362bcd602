// The spot sources' pure parts: cluster lines read by tokens, the park spot list, the need of
// a spot against a small log, and the list's order, replacement, ageing and filters.
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "spots/cluster_line.h"
#include "spots/need.h"
#include "spots/park_spots.h"
#include "spots/spot_list.h"
#include "spots/spots_window.h"

using namespace spots;

namespace {
constexpr long long kDay = 1766275200;  // 2025-12-21 00:00 UTC
// A cluster line gives only hours and minutes, so the parser needs the start of the UTC day and
// the present moment beside it. Most tests here take noon as the present.
constexpr long long kNoon = kDay + 12 * 3600;
}  // namespace

TEST(ClusterLines, DxLinesAreReadByTokens) {
    // The mode comes from the comment when it names one, and otherwise from the frequency: 21295
    // gives SSB, 14074 gives FT8 and 3525.5 gives CW. The call, comment and time are found by what
    // they look like and not by column, because the padding varies from line to line.
    struct Case {
        const char* line;
        const char* spotter;
        double khz;
        const char* call;
        const char* comment;
        const char* time;
        const char* locator;
        const char* mode;
    } cases[] = {
        {"DX de W3LPL:     14025.0  DL1ABC       CW 599 up 2                    1159Z FN20", "W3LPL", 14025.0,
         "DL1ABC", "CW 599 up 2", "1159", "FN20", "CW"},
        {"DX de VE7CC-#:   7074.0  JA1XYZ       FT8 -12 dB                     1130Z", "VE7CC-#", 7074.0, "JA1XYZ",
         "FT8 -12 dB", "1130", "", "FT8"},
        // A long spotter call slides every column to the right.
        {"DX de KC9ABCDEF-12: 21295.0 PY2XYZ  nice signal 1205Z JO62qm", "KC9ABCDEF-12", 21295.0, "PY2XYZ",
         "nice signal", "1205", "JO62qm", "SSB"},
        {"DX de F5XYZ:    14074.0  VP8/G4ABC                                   1158Z", "F5XYZ", 14074.0, "VP8/G4ABC", "",
         "1158", "", "FT8"},
        // The last time token counts; an earlier one is comment.
        {"DX de K1ABC: 3525.5 W1AW QRV 1100Z again 1158Z", "K1ABC", 3525.5, "W1AW", "QRV 1100Z again", "1158", "", "CW"},
        // A token after the time that is not a locator is passed over.
        {"DX de K1ABC: 14025.0 W1AW CW 1158Z ZZ99xx", "K1ABC", 14025.0, "W1AW", "CW", "1158", "", "CW"},
        {"DX de K1ABC: 14025.0 W1AW CW 1158Z FN3", "K1ABC", 14025.0, "W1AW", "CW", "1158", "", "CW"},
    };
    for (const Case& c : cases) {
        auto s = parse_dx_line(clean_line(c.line), kDay, kNoon);
        // A refused line gives no spot, so this must hold before the fields are read.
        ASSERT_TRUE(s) << c.line;
        EXPECT_EQ(s->spotter, c.spotter) << c.line;
        EXPECT_DOUBLE_EQ(s->frequency_khz, c.khz) << c.line;
        EXPECT_EQ(s->call, c.call) << c.line;
        EXPECT_EQ(s->comment, c.comment) << c.line;
        EXPECT_EQ(s->time_utc, c.time) << c.line;
        // A locator starts with two letters from A to R and two digits, so ZZ99xx is out of range
        // and FN3 is too short. Both leave the field empty without costing the spot.
        EXPECT_EQ(s->locator, c.locator) << c.line;
        EXPECT_EQ(s->mode, c.mode) << c.line;
    }
    // A time more than an hour ahead of now is yesterday's.
    EXPECT_EQ(parse_dx_line("DX de K1ABC: 14025 W1AW 2350Z", kDay, kDay + 600)->epoch, kDay - 600);
}

TEST(ClusterLines, BadLinesArePassedOverAndControlBytesStripped) {
    // Common number parsers accept NaN and inf, so reading the frequency as a number is not
    // enough: it must be finite and positive as well. The 1000 letters end in a digit so that the
    // text mixes letters and digits as a call does and only its length gives it away. Another line
    // lacks the colon after the spotter.
    const std::string bad[] = {
        "DX de W3LPL: NaN DL1ABC 1159Z",
        "DX de W3LPL: inf DL1ABC 1159Z",
        "DX de W3LPL: -7000 DL1ABC 1159Z",
        "DX de W3LPL: 14025.0 DL1ABC no time",
        "DX de W3LPL 14025.0 DL1ABC 1159Z",
        "DX de W3LPL: 14025.0 [exec rm] 1159Z",
        "DX de W3LPL: 14025.0 " + std::string(1000, 'A') + "1 1159Z",
        "WWV de W0MU <18>:   SFI=68, A=5, K=1",
        "",
    };
    for (const std::string& l : bad) EXPECT_FALSE(parse_dx_line(clean_line(l), kDay, kNoon)) << l;
    // Colour sequences go as a whole; dropping only the escape byte would leave "[1;31m" in front
    // of the frequency and spoil the number. The tab becomes a blank, so the call and the time
    // stay two tokens, and the ending is trimmed.
    EXPECT_EQ(clean_line("DX de\a W3LPL:\x1b[1;31m 14025.0\x1b[0m DL1ABC\t1159Z\r  "), "DX de W3LPL: 14025.0 DL1ABC 1159Z");
    // Tcl and SQL in a comment stay text.
    auto s = parse_dx_line("DX de W3LPL: 14025.0 DL1ABC [exit]; DROP TABLE qsos; -- 1159Z", kDay, kNoon);
    // The brackets are harmless in the comment, although the same kind of text in the place of the
    // call makes the line unreadable, as in the list above.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->comment, "[exit]; DROP TABLE qsos; --");
    EXPECT_TRUE(is_propagation_line("WCY de DK0WCY-1 <10> : K=2 expK=2 A=8 R=27 SFI=85"));
    // The prompt has no line end of its own, so it is recognised at the end of the text received
    // so far, even after a complete line.
    EXPECT_TRUE(is_login_prompt("Welcome to the node\r\nlogin: "));
    EXPECT_TRUE(is_login_prompt("Please enter your call: "));
    EXPECT_FALSE(is_login_prompt("DX de W3LPL: 14025.0 DL1ABC"));
}

TEST(ParkSpots, RealShapedListWithBadRecordsAndQrt) {
    // The six entries cover the outcomes: 1 and 5 are kept, 2 has QRT in its comment, and 3, 4 and
    // the bare 7 are passed over for a bad frequency, an empty call and not being an object. Entry
    // 5 also has its frequency as a number and a null comment, and neither may cost the spot.
    const std::string body = R"([
      {"spotId": 1, "activator": "K1ABC", "frequency": "14062", "mode": "CW", "reference": "US-1234",
       "name": "Sample State Park", "spotTime": "2025-12-21T11:58:10", "spotter": "W1XYZ",
       "comments": "[exit] 5nn", "grid6": "FN42ab", "grid4": "FN42"},
      {"spotId": 2, "activator": "N0CALL", "frequency": "7074", "mode": "FT8", "reference": "US-0001",
       "name": "Other Park", "spotTime": "2025-12-21T11:50:00", "comments": "QRT thanks all", "grid4": "EN10"},
      {"spotId": 3, "activator": "W9XYZ", "frequency": "NaN", "mode": "SSB", "reference": "US-0002",
       "spotTime": "2025-12-21T11:50:00"},
      {"spotId": 4, "activator": "", "frequency": "14250", "spotTime": "2025-12-21T11:50:00"},
      {"spotId": 5, "activator": "VE3ABC", "frequency": 14285.5, "mode": "", "reference": "CA-0101",
       "name": "Provincial Park", "spotTime": "2025-12-21T11:40:00", "comments": null, "grid4": "FN03"},
      7
    ])";
    ParkSpots p = parse_park_spots(body);
    // One bad entry must not lose the rest: 2 kept, 1 QRT and 3 passed over add up to the 6
    // entries.
    ASSERT_EQ(p.spots.size(), 2u);
    EXPECT_EQ(p.qrt, 1u);
    EXPECT_EQ(p.passed_over, 3u);
    const Spot& a = p.spots[0];
    EXPECT_EQ(a.call, "K1ABC");
    EXPECT_DOUBLE_EQ(a.frequency_khz, 14062);
    EXPECT_EQ(a.park_reference, "US-1234");
    EXPECT_EQ(a.park_name, "Sample State Park");
    EXPECT_EQ(a.time_utc, "1158");
    // The spot time names no zone and is read as UTC, here 11:58:10 on the day of kDay.
    EXPECT_EQ(a.epoch, kDay + 11 * 3600 + 58 * 60 + 10);
    // The six-character grid is preferred to the four-character one when both are given.
    EXPECT_EQ(a.locator, "FN42ab");
    EXPECT_EQ(a.source, "POTA");
    EXPECT_EQ(a.comment, "[exit] 5nn");
    EXPECT_EQ(p.spots[1].mode, "SSB");  // no mode given: from the frequency
    EXPECT_TRUE(parse_park_spots("[]").spots.empty());
    // A body that is not a list throws, whereas an empty list is a valid answer. This keeps a
    // broken reply from looking like a time without spots.
    EXPECT_THROW(parse_park_spots("{\"a\": 1}"), SpotListError);
    EXPECT_THROW(parse_park_spots("not json"), SpotListError);
}

// A park list larger than the Spots list can hold: what the worker hands the window is the
// current spots only, newest first, no more than the list keeps.
TEST(ParkSpots, OnlyTheCurrentNewestAreHandedOn) {
    ParkSpots p;
    for (int i = 0; i < 5000; ++i) {
        Spot s;
        s.call = "K" + std::to_string(i);
        // The multiples of three, 1667 of the 5000, are too old. The other 3333 are at most 1699
        // seconds old, a little over 28 minutes, and so still current; they are more than the list
        // keeps, which forces the cut.
        s.epoch = kNoon - (i % 3 == 0 ? 3600 : i % 1700);  // every third an hour old
        p.spots.push_back(s);
    }
    const ParkSpots out = current_park_spots(p, kNoon);
    ASSERT_EQ(out.spots.size(), SpotList::kMaxSpots);
    // The offset is 0 for i = 0 as well, but 0 is a multiple of three, so that spot is an old one.
    EXPECT_EQ(out.spots.front().epoch, kNoon);  // i = 1700, 3400
    for (size_t i = 1; i < out.spots.size(); ++i) {
        // Offsets repeat every 1700 steps, so neighbours may share a time and the order is checked
        // with "not newer" instead of "older".
        ASSERT_LE(out.spots[i].epoch, out.spots[i - 1].epoch);
        ASSERT_GE(out.spots[i].epoch, kNoon - SpotList::kMaxAgeSeconds);
    }
}

TEST(SpotNeed, AgainstASmallLog) {
    NeedIndex log;
    log.add(230, "20m", "CW", true, "");          // Germany on 20m CW, confirmed
    log.add(230, "40m", "CW", false, "DL-0001");  // Germany on 40m CW, not confirmed
    // One contact can name several parks in one text. They are split at the comma and the blank is
    // ignored, so US-0002 counts as worked in the cases below.
    log.add(291, "20m", "PHONE", true, "US-1234, US-0002");
    // The widest need wins: an unworked entity is NewEntity even when its park is new too, as the
    // last case shows. After that come the band, the mode group and a missing confirmation: entity
    // 230 is new on 15m, new in DATA on 20m and unconfirmed on 40m CW. A new park counts even
    // where the contact itself is confirmed. An entity of 0 gives None, since nothing can be said
    // about an unknown one.
    struct Case {
        int dxcc;
        const char* band;
        const char* group;
        const char* park;
        Need need;
    } cases[] = {
        {339, "20m", "CW", "", Need::NewEntity},  {230, "15m", "CW", "", Need::NewOnBand},
        {230, "20m", "DATA", "", Need::NewMode},  {230, "40m", "CW", "", Need::Unconfirmed},
        {230, "20m", "CW", "", Need::None},       {291, "20m", "PHONE", "US-0002", Need::None},
        {291, "20m", "PHONE", "US-9999", Need::NewPark}, {0, "20m", "CW", "", Need::None},
        {339, "20m", "CW", "JA-0001", Need::NewEntity},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spot_need(log, c.dxcc, c.band, c.group, c.park), c.need) << c.dxcc << " " << c.band << " " << c.park;
    EXPECT_STREQ(need_text(Need::NewOnBand), "new on band");
    EXPECT_EQ(band_of_khz(14074), "20m");
    // A frequency outside the known bands gives "Other", not an empty string.
    EXPECT_EQ(band_of_khz(99999), "Other");
    EXPECT_EQ(mode_group("FT8"), "DATA");
    EXPECT_EQ(mode_group("USB"), "PHONE");
}

TEST(SpotList, NewestFirstReplacedAgedAndFiltered) {
    // The default source makes the spots come from one node, which matters below, because a repeat
    // replaces the earlier spot only when station and source agree and the frequency is near.
    auto spot = [](const char* call, double khz, long long epoch, const char* source = "node:7300") {
        ListedSpot s;
        s.spot.call = call;
        s.spot.frequency_khz = khz;
        s.spot.epoch = epoch;
        s.spot.source = source;
        s.band = band_of_khz(khz);
        s.group = "CW";
        return s;
    };
    SpotList list;
    EXPECT_TRUE(list.add(spot("DL1ABC", 14025, kNoon - 600), kNoon));
    EXPECT_TRUE(list.add(spot("JA1XYZ", 7025, kNoon - 60), kNoon));
    EXPECT_TRUE(list.add(spot("G4ABC", 21025, kNoon - 300), kNoon));
    // A spot 31 minutes old is refused on arrival, so add returns false and the list stays at
    // three.
    EXPECT_FALSE(list.add(spot("OLD1AB", 14030, kNoon - 31 * 60), kNoon));
    ASSERT_EQ(list.all().size(), 3u);
    EXPECT_EQ(list.all()[0].spot.call, "JA1XYZ");
    // Spots are ordered by time and not by arrival: DL1ABC was added first but is the oldest.
    EXPECT_EQ(list.all()[2].spot.call, "DL1ABC");
    // The same station again from the same node near the same frequency moves to the top.
    EXPECT_TRUE(list.add(spot("DL1ABC", 14026, kNoon), kNoon));
    ASSERT_EQ(list.all().size(), 3u);
    EXPECT_EQ(list.all()[0].spot.call, "DL1ABC");
    // A late report that is older than the listed one changes nothing, so the newer time is not
    // overwritten.
    EXPECT_FALSE(list.add(spot("DL1ABC", 14026, kNoon - 100), kNoon));  // an older report
    // Empty text leaves a filter off, so only the band counts here, and 7025 kHz is the one spot
    // on 40m.
    EXPECT_EQ(list.shown({"40m", "", false}).size(), 1u);
    EXPECT_EQ(list.shown({"", "", true}).size(), 0u);
    // The result is true because a spot was dropped. At 12:28 the ages are 28 minutes for DL1ABC,
    // 29 for JA1XYZ and 33 for G4ABC.
    EXPECT_TRUE(list.expire(kNoon + 28 * 60));  // JA1XYZ (11:59) stays, G4ABC (11:55) goes
    EXPECT_EQ(list.all().size(), 2u);
}

// A park list read again: the spots it repeats keep their serial (their rows stay), a changed
// spot is a new one, a spot no longer listed goes, and cluster spots stay.
TEST(SpotList, ParkListReadAgainKeepsTheSpotsItRepeats) {
    // The time is the same in both readings, so for W1AAA the changed comment alone is what makes
    // it a new spot.
    auto park = [](const char* call, const char* ref, double khz, const char* comment = "") {
        ListedSpot s;
        s.spot.kind = SpotSource::Park;
        s.spot.source = "POTA";
        s.spot.call = call;
        s.spot.park_reference = ref;
        s.spot.frequency_khz = khz;
        s.spot.comment = comment;
        s.spot.epoch = kNoon - 60;
        return s;
    };
    SpotList list;
    ListedSpot dx;
    // The kind is left at its default here, so replacing the park spots must pass this one by.
    dx.spot.call = "DL1ABC";
    dx.spot.frequency_khz = 14025;
    dx.spot.epoch = kNoon - 30;
    ASSERT_TRUE(list.add(dx, kNoon));
    list.replace_park_spots({park("K1ABC", "US-1234", 14062), park("W1AAA", "US-0001", 7040), park("N0XX", "US-9", 3540)},
                            kNoon);
    // Returns 0 for a call that is not listed, which works because listed spots have serials other
    // than 0.
    auto serial_of = [&](const std::string& call) {
        for (const ListedSpot& s : list.all())
            if (s.spot.call == call) return s.serial;
        return 0ull;
    };
    // The serials are taken before the second reading, since the replacement may give new ones.
    const auto k1 = serial_of("K1ABC"), w1 = serial_of("W1AAA"), dl = serial_of("DL1ABC");
    list.replace_park_spots({park("K1ABC", "US-1234", 14062), park("W1AAA", "US-0001", 7040, "now 40m SSB"),
                             park("AB1CD", "US-0002", 14285)},
                            kNoon);
    // The four are DL1ABC, K1ABC, W1AAA and AB1CD. The old W1AAA entry is gone, so the station is
    // not listed twice.
    ASSERT_EQ(list.all().size(), 4u);
    EXPECT_EQ(serial_of("K1ABC"), k1);
    EXPECT_NE(serial_of("W1AAA"), w1);
    EXPECT_EQ(serial_of("N0XX"), 0u);
    EXPECT_NE(serial_of("AB1CD"), 0u);
    EXPECT_EQ(serial_of("DL1ABC"), dl);
    // A set drops duplicates, so a size of 4 shows that no two listed spots share a serial.
    std::set<unsigned long long> serials;
    for (const ListedSpot& s : list.all()) serials.insert(s.serial);
    EXPECT_EQ(serials.size(), 4u);
}
