/*
 * Follows a solar feed from XML text to the lines of the propagation panel. parse_feed turns a
 * body into a record whose figures stay text, or throws FeedError when the body cannot be used.
 * feed_number and the rating functions cover the numeric side, where unreadable text counts as 0,
 * and the day and night picks choose a band condition or a fallback word. The panel tests then run
 * these together through panel_lines. Most inputs are small documents written in place; the sample
 * file serves one parsing test and one panel test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "propagation/feed.h"
#include "support/temp_dir.h"

using namespace propagation;

namespace {

// Stands in the record for a value that is missing or empty. It is shown as it is, and feed_number
// reads it as 0.
const std::string DASH = "\u2014";

std::string sample() { return read_file(std::string(LOGBOOK_TEST_DATA_DIR) + "/solarxml.xml"); }

// Puts the elements two levels below the root, where the search for single values can reach them.
std::string feed(const std::string& inner) { return "<solar><solardata>" + inner + "</solardata></solar>"; }

}  // namespace

TEST(ParseFeed, SampleReply) {
    PropagationRecord r = parse_feed(sample());
    EXPECT_EQ(r.sfi, "152");
    EXPECT_EQ(r.a, "6");
    EXPECT_EQ(r.k, "3");
    EXPECT_EQ(r.sunspots, "140");
    EXPECT_EQ(r.updated, "20 Dec 2026 2100 GMT");
    // Keys are the band's name and time attributes joined by one blank.
    BandConditions want = {{"80m-40m day", "Fair"},   {"30m-20m day", "Good"},   {"17m-15m day", "Good"},
                           {"12m-10m day", "Fair"},   {"80m-40m night", "Good"}, {"30m-20m night", "Good"},
                           {"17m-15m night", "Fair"}, {"12m-10m night", "Poor"}};
    EXPECT_EQ(r.conditions, want);
}

TEST(ParseFeed, SingleValuesTakeTheFirstElementAnywhereBelowTheRoot) {
    // Document order decides, whatever the depth; the root element itself is not a candidate.
    PropagationRecord r = parse_feed(
        "<solarflux>999<x><solarflux>1</solarflux></x>"
        "<deep><deeper><solarflux> 71.5 </solarflux></deeper></deep><solarflux>200</solarflux>"
        "<kindex>2</kindex><kindex>7</kindex></solarflux>");
    // The 1 inside x opens before the 71.5 and the 200, so it wins although it is nested. The 999
    // is the root's own text and is passed over.
    EXPECT_EQ(r.sfi, "1");
    EXPECT_EQ(r.k, "2");
    EXPECT_EQ(r.a, DASH);
    EXPECT_EQ(r.sunspots, DASH);
    EXPECT_EQ(r.updated, DASH);
    EXPECT_TRUE(r.conditions.empty());
}

TEST(ParseFeed, TextsAreTrimmedAndMissingOrEmptyOnesAreDashes) {
    // An element with no text of its own gives the dash, while one holding only white space gives
    // an empty string. No-break spaces are trimmed like ordinary ones.
    const struct {
        const char* element;
        std::string want;
    } cases[] = {
        {"<kindex>  3.33\t\n</kindex>", "3.33"},
        {"<kindex></kindex>", DASH},
        {"<kindex/>", DASH},
        {"<kindex>   </kindex>", ""},  // only white space: empty text, not missing
        {"<kindex>\u00a0 4 \u00a0</kindex>", "4"},
        {"<kindex><![CDATA[ 5 ]]></kindex>", "5"},
        {"<kindex>No Report</kindex>", "No Report"},
        {"<kindex>2<sub>9</sub>8</kindex>", "2"},  // own text before the first child element
        {"<kindex><sub>9</sub></kindex>", DASH},
        {"<Kindex>3</Kindex>", DASH},       // names match exactly
        {"<ns:kindex xmlns:ns=\"urn:x\">3</ns:kindex>", DASH},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_feed(feed(c.element)).k, c.want) << c.element;
    // Text fields keep any text as received.
    const struct {
        const char* element;
        std::string want;
    } texts[] = {
        {"<updated>&lt;1&amp;2&gt;</updated>", "<1&2>"},
        {"<updated>[exit] $x {y} \\z \"q\";</updated>", "[exit] $x {y} \\z \"q\";"},
        {"<updated>a  b</updated>", "a  b"},  // inner white space kept
    };
    // The updated text is not checked as a number, so brackets, dollar signs and decoded entities
    // pass through unchanged.
    for (const auto& c : texts) EXPECT_EQ(parse_feed(feed(c.element)).updated, c.want) << c.element;
}

// A figure that is not a number (an entity the feed's DTD declares is left unexpanded, a word,
// a number with a unit) is a failed update that names the figure, not a success that shows it.
TEST(ParseFeed, FigureThatIsNotANumberFailsTheUpdate) {
    // Each message names the element and quotes its text. The entity case shows the reference
    // itself, &a8;, and not the 152 it is declared as.
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"<!DOCTYPE solar [<!ENTITY a8 \"152\">]><solar><solarflux>&a8;</solarflux></solar>",
         "The solar feed's solarflux is not a number: \"&a8;\""},
        {"<solar><aindex>five</aindex></solar>", "The solar feed's aindex is not a number: \"five\""},
        {"<solar><kindex>3 Kp</kindex></solar>", "The solar feed's kindex is not a number: \"3 Kp\""},
        {"<solar><sunspots>1,2</sunspots></solar>", "The solar feed's sunspots is not a number: \"1,2\""},
    };
    for (const auto& c : cases) {
        try {
            parse_feed(c.body);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << c.body << " was read as a feed";
        } catch (const FeedError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.body;
        }
    }
    // "No Report" and an empty element are accepted although neither is a number; signs, decimals
    // and exponents are accepted as numbers.
    for (const char* good : {"<solar><solarflux>152.0</solarflux><kindex>-1e2</kindex></solar>",
                             "<solar><kindex>No Report</kindex><aindex></aindex></solar>"})
        EXPECT_NO_THROW(parse_feed(good)) << good;
}

TEST(ParseFeed, ReadsLatin1AsDeclared) {
    // The literal is split after \xe9 because c is a hex digit and would join the escape. That
    // single Latin-1 byte must come back as the two-byte UTF-8 é.
    std::string body = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><solar><updated>20 d\xe9" "c</updated></solar>";
    EXPECT_EQ(parse_feed(body).updated, "20 d\u00e9c");
}

TEST(ParseFeed, BandConditions) {
    // The key is built first and trimmed afterwards: " 30m-20m " and "night " join to " 30m-20m
    // night ", which keeps its two inner blanks. Bands count only as direct children of a
    // calculatedconditions element, but more than one such element contributes, which is how the
    // nested 60m entry gets in.
    PropagationRecord r = parse_feed(feed(
        "<calculatedconditions>"
        "<band name=\"80m-40m\" time=\"day\"> Fair </band>"
        "<band name=\" 30m-20m \" time=\"night \">Good</band>"  // only the whole key is trimmed
        "<band name=\"12m-10m\">Poor</band>"      // no time: the key is the name alone
        "<band time=\"day\">Odd</band>"           // no name
        "<band name=\"17m-15m\" time=\"day\"/>"   // no text
        "<band name=\"80m-40m\" time=\"day\">Poor</band>"  // repeated key: new value, first place
        "<group><band name=\"6m\" time=\"day\">Skip</band></group>"  // not a direct child
        "<other>x</other>"
        "</calculatedconditions>"
        "<calculatedvhfconditions><band name=\"2m\" time=\"day\">Closed</band></calculatedvhfconditions>"
        "<band name=\"160m\" time=\"night\">Loose</band>"
        "<x><calculatedconditions><band name=\"60m\" time=\"night\">Later</band></calculatedconditions></x>"));
    BandConditions want = {{"80m-40m day", "Poor"}, {"30m-20m  night", "Good"}, {"12m-10m", "Poor"},
                           {"day", "Odd"},          {"17m-15m day", DASH},     {"60m night", "Later"}};
    EXPECT_EQ(r.conditions, want);
}

TEST(ParseFeed, RootCalculatedConditionsIsNotBelowTheRoot) {
    // The same band would be read if its parent were lower down; here the parent is the root,
    // which is not searched.
    PropagationRecord r = parse_feed("<calculatedconditions><band name=\"a\" time=\"day\">x</band></calculatedconditions>");
    EXPECT_TRUE(r.conditions.empty());
}

TEST(ParseFeed, RefusesBodiesThatAreNotAFeedDocument) {
    // Covers blank text, broken nesting, a second root, trailing text, a declaration alone, JSON
    // and oversized bodies. The last one is well formed and its figure is all digits, so its
    // length is what sets it apart: the digits alone fill the limit and the tags go past it.
    const std::string cases[] = {
        "",
        "   ",
        "not xml at all",
        "<solar><solarflux>150</solar>",
        "<solar><solarflux>150</solarflux>",
        "<solar/><solar/>",
        "<solar/>trailing",
        "<?xml version=\"1.0\"?>",
        "{\"solarflux\": 150}",
        std::string(FEED_MAX_BYTES + 1, ' '),
        feed("<solarflux>" + std::string(FEED_MAX_BYTES, '1') + "</solarflux>"),
    };
    for (const std::string& body : cases) {
        try {
            parse_feed(body);
            // Cut to 60 characters so that an oversized body does not flood the test output.
            ADD_FAILURE() << "accepted: " << body.substr(0, 60);
        } catch (const FeedError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
}

TEST(ParseFeed, DeepNestingDoesNotExhaustTheStack) {
    // 35000 pairs at 7 bytes each make about 245 KB, which must stay within FEED_MAX_BYTES for the
    // parse to succeed. A parser that recursed once per level could run out of stack here.
    std::string body;
    for (int i = 0; i < 35000; ++i) body += "<a>";
    body += "<kindex>4</kindex>";
    for (int i = 0; i < 35000; ++i) body += "</a>";
    EXPECT_EQ(parse_feed(body).k, "4");
}

// 0 is the answer both for a real zero and for text that is not a decimal number, so a caller
// cannot tell them apart. The whole text must match after trimming: "3K", "1 2" and "1e" give 0
// and not their leading digits.
TEST(FeedNumber, DecimalNumbersOnly) {
    const struct {
        const char* text;
        double want;
    } cases[] = {
        {"152", 152},      {" 2.67 ", 2.67},  {"+3", 3},        {"-1.5", -1.5},   {"1e2", 100},
        {"2.5E-1", 0.25},  {".5", 0.5},       {"5.", 5},        {"\u00a04\u00a0", 4}, {"\u2014", 0},
        {"", 0},           {"No Report", 0},  {"2,67", 0},      {"1 2", 0},       {"inf", 0},
        {"nan", 0},        {"0x10", 0},       {"1e", 0},        {"e5", 0},        {".", 0},
        {"+-1", 0},        {"3K", 0},         {"1_000", 0},     {"1e-99999", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(feed_number(c.text), c.want) << "'" << c.text << "'";
    // Too large a number becomes infinity with its sign, although the word "inf" gives 0. Too
    // small a one becomes 0: the last case is 1e-407, below the range of a double.
    EXPECT_EQ(feed_number("1e999"), HUGE_VAL);
    EXPECT_EQ(feed_number("-1e999"), -HUGE_VAL);
    EXPECT_EQ(feed_number("0.0000001e-400"), 0.0);
}

// The geomagnetic word changes at Kp 3 and 5, the low bands at 4 and 6. For the high bands Kp
// counts as well as flux: SFI 150 gives Good below Kp 4, Fair below 5 and Poor from there on.
TEST(Ratings, ThresholdTable) {
    // One row per Kp band (checked at its lower edge and just below the next), columns as
    // geomagnetic, low bands, high bands for SFI >= 150, 100 <= SFI < 150 and SFI < 100.
    const struct {
        double kp_low, kp_high;
        const char *geomag, *low, *high150, *high100, *high_low;
    } rows[] = {
        {0, 2.99, "Quiet", "Good", "Good", "Fair", "Poor"},
        {3, 3.99, "Unsettled", "Good", "Good", "Fair", "Poor"},
        {4, 4.99, "Unsettled", "Fair", "Fair", "Fair", "Poor"},
        {5, 5.99, "Storm", "Fair", "Poor", "Poor", "Poor"},
        {6, 9, "Storm", "Poor", "Poor", "Poor", "Poor"},
    };
    for (const auto& r : rows) {
        for (double kp : {r.kp_low, r.kp_high}) {
            EXPECT_EQ(geomagnetic_rating(kp), r.geomag) << kp;
            EXPECT_EQ(low_band_rating(kp), r.low) << kp;
            // Each flux range is tried at its lower edge and at a second value, so that a
            // threshold moved off 150 or 100 shows up.
            for (double sfi : {150.0, 300.0}) EXPECT_EQ(high_band_rating(sfi, kp), r.high150) << sfi << " " << kp;
            for (double sfi : {100.0, 149.99}) EXPECT_EQ(high_band_rating(sfi, kp), r.high100) << sfi << " " << kp;
            for (double sfi : {0.0, 99.9}) EXPECT_EQ(high_band_rating(sfi, kp), r.high_low) << sfi << " " << kp;
        }
    }
    EXPECT_EQ(geomagnetic_rating(2.67), "Quiet");
    EXPECT_EQ(high_band_rating(150, 3.9), "Good");
    EXPECT_EQ(high_band_rating(150, 4), "Fair");
    EXPECT_EQ(high_band_rating(99.9, 0), "Poor");
    // A negative Kp falls into the lowest band.
    EXPECT_EQ(geomagnetic_rating(-1), "Quiet");
}

TEST(Ratings, DayAndNightPicks) {
    // The day pick needs both "day" and "20m" in the key, in either case, so "17m-15m day" is
    // passed over. B comes before C because the first match in list order wins. For the night
    // pick, "80m-40m" lacks the word night, which leaves E as the first match.
    BandConditions c = {{"17m-15m day", "A"},  {"30m-20m DAY", "B"}, {"20m Day", "C"},
                        {"80m-40m", "D"},      {"40m NIGHT", "E"},   {"80m night", "F"}};
    EXPECT_EQ(day_condition(c, "fallback"), "B");
    EXPECT_EQ(night_condition(c, "fallback"), "E");
    // Each list holds entries that meet only half of the condition, so the fallback is returned.
    EXPECT_EQ(day_condition({{"12m-10m day", "x"}, {"80m-40m day", "y"}}, "High"), "High");
    EXPECT_EQ(night_condition({{"30m-20m night", "x"}, {"80m-40m", "y"}}, "Low"), "Low");
    // A key of a band name alone counts only when the name itself holds the words.
    EXPECT_EQ(day_condition({{"20m-daytime", "z"}}, "High"), "z");
    EXPECT_EQ(night_condition({{"40m", "z"}}, "Low"), "Low");
    EXPECT_EQ(day_condition({}, "High"), "High");
}

TEST(Panel, GeometryAndWaitingLines) {
    std::vector<std::string> waiting = panel_lines(std::nullopt);
    // The size must be certain before the lines are indexed.
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_EQ(waiting[0], "LIVE HF PROPAGATION");
    EXPECT_EQ(waiting[1], "Waiting for solar data\u2026");
    EXPECT_EQ(waiting[2], "Map and day/night remain available offline.");

    // The right edge stays 10 from the canvas edge and the box is 290 wide: 990 - 290 = 700. The
    // height fits 20 plus 18 for each line, so 3 lines end at 58 + 74 = 132 and 6 lines at 58 +
    // 128 = 186.
    PanelBox wide = panel_box(1000, 3);
    EXPECT_DOUBLE_EQ(wide.x1, 700);
    EXPECT_DOUBLE_EQ(wide.y1, 58);
    EXPECT_DOUBLE_EQ(wide.x2, 990);
    EXPECT_DOUBLE_EQ(wide.y2, 132);
    PanelBox narrow = panel_box(250, 6);
    // At width 250 the full box would start at 240 - 290 = -50, so the left edge is held at 10 and
    // the box shrinks.
    EXPECT_DOUBLE_EQ(narrow.x1, 10);
    EXPECT_DOUBLE_EQ(narrow.x2, 240);
    EXPECT_DOUBLE_EQ(narrow.y2, 186);
    EXPECT_DOUBLE_EQ(panel_box(100, 3).x1, 10);
}

TEST(Panel, DataLines) {
    std::vector<std::string> lines = panel_lines(parse_feed(sample()));
    // The Day and Night words come from the feed's 30m-20m day and 80m-40m night entries. The
    // geomagnetic, high band and low band words are rated from SFI 152 and Kp 3.
    std::vector<std::string> want = {
        "LIVE HF PROPAGATION",
        "SFI 152   Sunspots 140",
        "A 6   K 3   Geomagnetic: Unsettled",
        "Day 20\u201310m: Good   High bands: Good",
        "Night 80\u201340m: Good   Low bands: Good",
        "Updated: 20 Dec 2026 2100 GMT",
    };
    EXPECT_EQ(lines, want);
}

TEST(Panel, FeedWithoutKindexOrConditions) {
    // With no kindex the K shows as a dash but rates as 0, hence Quiet and Good low bands. With no
    // band conditions, the Day and Night words fall back to the ratings: SFI 120 gives Fair, Kp 0
    // gives Good.
    PropagationRecord r = parse_feed(feed("<solarflux>120</solarflux><aindex>5</aindex>"));
    std::vector<std::string> lines = panel_lines(r);
    EXPECT_EQ(lines[1], "SFI 120   Sunspots \u2014");
    EXPECT_EQ(lines[2], "A 5   K \u2014   Geomagnetic: Quiet");
    EXPECT_EQ(lines[3], "Day 20\u201310m: Fair   High bands: Fair");
    EXPECT_EQ(lines[4], "Night 80\u201340m: Good   Low bands: Good");
    EXPECT_EQ(lines[5], "Updated: \u2014");
    EXPECT_EQ(updated_status(r), "Propagation updated \u2022 SFI 120 \u2022 A 5 \u2022 K \u2014");
}

TEST(Panel, FiguresAreShownAsReceived) {
    // The display keeps the leading zero and the decimal while the rating uses the value 152,
    // hence Good. "No Report" is likewise shown as text but rated as Kp 0.
    PropagationRecord r = parse_feed(feed("<solarflux>0152.0</solarflux><kindex>No Report</kindex>"));
    std::vector<std::string> lines = panel_lines(r);
    EXPECT_EQ(lines[1], "SFI 0152.0   Sunspots \u2014");
    EXPECT_EQ(lines[2], "A \u2014   K No Report   Geomagnetic: Quiet");
    EXPECT_EQ(lines[3], "Day 20\u201310m: Good   High bands: Good");
    // The reason follows the fixed sentence word for word.
    EXPECT_EQ(failed_status("no data received for 20 s"),
              "Live propagation unavailable; offline map remains active. no data received for 20 s");
}
