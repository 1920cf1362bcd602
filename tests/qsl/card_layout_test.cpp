/*
 * Checks the arithmetic and text rules behind a QSL card without drawing one. Settings go in as
 * typed strings, and the expectations fix what comes out: sizes, colours, trimmed texts, grid
 * positions and picture rectangles. Coordinates are pixels of a 1600 by 1000 card. Each function
 * is called on its own, so a failure points to a rule rather than to rendering.
 */
#include <gtest/gtest.h>

#include "qsl/card_layout.h"

using namespace qsl;

TEST(CardLayout, CallsignSizeParsesClampsAndFallsBack) {
    // Surrounding whitespace and one sign are accepted, then the number is clamped to 24..96.
    // Anything else gives 42, even a blank between digits. The long row of nines must give 96:
    // overflow counts as too large, not as unreadable.
    const std::pair<const char*, int> cases[] = {
        {"42", 42}, {"", 42},   {"abc", 42},    {"50.5", 42}, {"10", 24},  {"-5", 24},  {"200", 96},
        {" 60 ", 60}, {"+60", 60}, {"24", 24}, {"96", 96},     {"--5", 42}, {"+-5", 42}, {"6 0", 42},
        {"99999999999999999999999", 96}, {"\t70\n", 70},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(callsign_size(text), want) << "'" << text << "'";
}

TEST(CardLayout, TextColourCorrectedOnlyForWhiteOnLightTemplates) {
    struct Case {
        const char* tmpl;
        const char* color;
        const char* want;
    };
    // The test for white ignores letter case but is otherwise exact: #fffffe stays as typed even
    // on a light template.
    const Case cases[] = {
        {"Clean White", "#ffffff", "#162a3a"}, {"Vintage QSL", "#FFFFFF", "#162a3a"},
        {"Vintage QSL", "#FfFfFf", "#162a3a"}, {"Clean White", "#fffffe", "#fffffe"},
        {"Night Sky", "#ffffff", "#ffffff"},   {"Classic Radio", "#ffffff", "#ffffff"},
        {"Clean White", "#102030", "#102030"},
    };
    for (const auto& c : cases) EXPECT_EQ(corrected_text_color(c.tmpl, c.color), c.want) << c.tmpl << " " << c.color;
}

TEST(CardLayout, PalettesAndUnknownTemplate) {
    EXPECT_EQ(palette_for("Classic Radio", "#123456").background, "#123456");
    EXPECT_EQ(palette_for("Classic Radio", "#123456").accent, "#19c5ff");
    EXPECT_EQ(palette_for("Night Sky", "#123456").background, "#050b24");
    EXPECT_EQ(palette_for("Night Sky", "#123456").accent, "#ffd54f");
    EXPECT_EQ(palette_for("POTA Outdoors", "#123456").background, "#143d26");
    EXPECT_EQ(palette_for("Clean White", "#123456").accent, "#1565c0");
    EXPECT_EQ(palette_for("Vintage QSL", "#123456").background, "#d8c39b");
    EXPECT_EQ(palette_for("Vintage QSL", "#123456").accent, "#7a3e14");
    // An unknown name behaves like Classic Radio: the user's background with the same accent.
    EXPECT_EQ(palette_for("Space Age", "#abcdef").background, "#abcdef");
    EXPECT_EQ(palette_for("Space Age", "#abcdef").accent, "#19c5ff");
}

TEST(CardLayout, ParseColor) {
    EXPECT_EQ(parse_color("#0b2a4a"), (Rgb{0x0b, 0x2a, 0x4a}));
    EXPECT_EQ(parse_color("#FFD54F"), (Rgb{0xff, 0xd5, 0x4f}));
    EXPECT_EQ(parse_color("red"), (Rgb{0, 0, 0}));
    EXPECT_EQ(parse_color("#12345"), (Rgb{0, 0, 0}));
}

TEST(CardLayout, CardTextsAndFallbacks) {
    CardSettings s;
    EXPECT_EQ(card_callsign(s), "Q7PLX");
    EXPECT_EQ(title_line(s), "QSL CONFIRMING CONTACT WITH  ____________");
    EXPECT_EQ(message_line(s), "Thanks for the QSO! 73");
    s.my_call = "  w1aw/p ";
    s.to_call = " k2abc ";
    s.message = "73 [de] $x {y}";
    EXPECT_EQ(card_callsign(s), "W1AW/P");
    EXPECT_EQ(title_line(s), "QSL CONFIRMING CONTACT WITH  K2ABC");
    EXPECT_EQ(message_line(s), "73 [de] $x {y}");
    // A blank own call gives a placeholder, not the call a fresh CardSettings starts with.
    s.my_call = "   ";
    s.message = "";
    EXPECT_EQ(card_callsign(s), "YOUR CALL");
    EXPECT_EQ(message_line(s), "Thanks for the QSO! 73");
    EXPECT_STREQ(FOOTER, "Halvoran Software \u2022 Q7PLX \u2022 Amateur Radio Logbook");
}

TEST(CardLayout, DetailGridPlacesNinePairsAndMarksEmptyValues) {
    CardSettings s;
    s.date = "2024-05-01";
    s.mode = " ";
    s.grid = "fn31pr";
    auto d = details(s);
    const char* labels[] = {"DATE (UTC)", "TIME (UTC)", "FREQUENCY / BAND", "MODE", "RST",
                            "GRID",       "LOCATION",   "COUNTRY",          "POTA"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(d[i].label, labels[i]);
        // Pairs fill rows of three from left to right. Pair 8 is column 2 of row 2: x = 90 + 960 =
        // 1050, label y = 350 + 240 = 590, value y = 628.
        EXPECT_EQ(d[i].x, 90 + 480 * (i % 3));
        EXPECT_EQ(d[i].label_y, 350 + 120 * (i / 3));
        EXPECT_EQ(d[i].value_y, d[i].label_y + 38);
    }
    EXPECT_EQ(d[0].value, "2024-05-01");
    EXPECT_EQ(d[1].value, "\u2014");
    EXPECT_EQ(d[3].value, " ");       // blanks are not empty
    EXPECT_EQ(d[4].value, "59");
    EXPECT_EQ(d[5].value, "fn31pr");  // as typed
    EXPECT_EQ(d[8].x, 1050);
    EXPECT_EQ(d[8].value_y, 628);
}

TEST(CardLayout, FitWithinShrinksNeverEnlargesAndRoundsToTheAspect) {
    struct Case {
        int w, h, bw, bh;
        Size want;
    };
    // The smaller scale wins and is capped at 1. For 1600 × 1000 in 300 × 200 it is 0.1875, and
    // the height 187.5 becomes 188. For 5000 × 1 the height would round to 0, so it is held at 1.
    const Case cases[] = {
        {100, 80, 430, 500, {100, 80}},      {860, 500, 430, 500, {430, 250}},
        {1600, 1000, 800, 520, {800, 500}},  {1600, 1000, 300, 200, {300, 188}},
        {1600, 1000, 1600, 1000, {1600, 1000}}, {1600, 1000, 1700, 1100, {1600, 1000}},
        {2400, 3000, 430, 500, {400, 500}},  {430, 5000, 430, 500, {43, 500}},
        {5000, 1, 430, 500, {430, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit_within(c.w, c.h, c.bw, c.bh), c.want) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
}

TEST(CardLayout, CoverCropKeepsTheCentre) {
    Crop wide = cover_crop(3200, 1000, 1600, 1000);
    EXPECT_DOUBLE_EQ(wide.x, 800);
    EXPECT_DOUBLE_EQ(wide.w, 1600);
    EXPECT_DOUBLE_EQ(wide.y, 0);
    EXPECT_DOUBLE_EQ(wide.h, 1000);
    // The crop takes the target's ratio of 1.6: the full width of 800 needs 500 rows, and (800 -
    // 500) / 2 leaves 150 above.
    Crop square = cover_crop(800, 800, 1600, 1000);
    EXPECT_DOUBLE_EQ(square.x, 0);
    EXPECT_DOUBLE_EQ(square.w, 800);
    EXPECT_DOUBLE_EQ(square.y, 150);
    EXPECT_DOUBLE_EQ(square.h, 500);
}

TEST(CardLayout, PictureAsClipArtPlacementAndOpacity) {
    // The right edge stays at 1510 and the middle at y = 420: 100 × 80 starts at 1510 - 100 and
    // 420 - 40.
    EXPECT_EQ(clipart_picture_origin({100, 80}), (Point{1410, 380}));
    EXPECT_EQ(clipart_picture_origin({430, 250}), (Point{1080, 295}));
    EXPECT_EQ(clipart_picture_origin({400, 500}), (Point{1110, 170}));
    // These values fit a factor of 0.62: 255 gives 158.1, kept as 158.
    EXPECT_EQ(clipart_alpha(255), 158);
    EXPECT_EQ(clipart_alpha(0), 0);
    EXPECT_EQ(clipart_alpha(100), 62);
    EXPECT_EQ(clipart_alpha(50), 31);
}
