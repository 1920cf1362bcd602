/*
 * Renders whole cards and checks them by reading single pixels or by counting pixels of one colour
 * in a box. A test fills CardSettings, often writes a small PNG into the fixture's temporary
 * folder, and passes both through render_card. Geometry is pinned by pairs of samples on either
 * side of an edge, while texts are checked by counts because glyph shapes depend on the installed
 * fonts. Decoded pictures and the imaging switch are state shared between tests, so the fixture
 * clears the first and the last test restores the second.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "qsl/card_render.h"
#include "qsl/imaging.h"
#include "qsl/picture.h"
#include "support/temp_dir.h"

using namespace qsl;

namespace {

// Seven characters and the terminating zero fill the buffer exactly.
std::string hex(Rgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 0) {
    // The tolerance applies to each channel separately, and 0 demands an exact match.
    auto d = [](int a, int b) { return std::abs(a - b); };
    if (d(got.r, want.r) <= tolerance && d(got.g, want.g) <= tolerance && d(got.b, want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << hex(got) << ", want " << hex(want) << " ±" << tolerance;
}
::testing::AssertionResult near(Rgb got, const char* want, int tolerance = 0) {
    return near(got, parse_color(want), tolerance);
}

// Counts pixels of a box (inclusive) that satisfy pred.
int count(CardImage& card, int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& pred) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += pred(card.pixel(x, y)) ? 1 : 0;
    return n;
}
auto is(const char* color) {
    // The colour is parsed once and copied into the predicate, which may therefore outlive the
    // string. A misspelt colour would become black here, since parse_color reports no error.
    Rgb want = parse_color(color);
    return [want](Rgb c) { return c == want; };
}

// A picture of w × h whose colour is chosen per pixel, written as PNG.
std::string write_picture(const std::filesystem::path& path, int w, int h,
                          const std::function<std::array<uint8_t, 4>(int, int)>& color) {
    // Rows lie top to bottom without padding, four bytes a pixel. The width is widened before
    // multiplying so that the product is formed in size_t rather than int.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto c = color(x, y);
            std::copy(c.begin(), c.end(), rgba.begin() + (static_cast<size_t>(y) * w + x) * 4);
        }
    write_bytes(path.string(), encode_rgba_png(rgba.data(), w, h));
    return path.string();
}

// Shared set-up for the card tests: it requires imaging, starts with an empty picture cache and
// owns the folder for the test pictures. The render helper takes its fonts from the environment,
// so a test that needs other fonts must call render_card itself.
class CardRender : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to
        // dereference a null card for want of imaging.
        ASSERT_TRUE(IMAGING_AVAILABLE());
        // The cache outlives a single test; emptying it keeps a picture decoded earlier from
        // standing in for a file written now.
        clear_picture_cache();
    }
    std::unique_ptr<CardImage> render(const CardSettings& s) {
        auto card = render_card(s, fonts::FontSources::from_environment());
        EXPECT_TRUE(card);
        return card;
    }
    TempDir dir;
};

}  // namespace

TEST_F(CardRender, DefaultCardBackgroundBordersAndRule) {
    auto card = render(CardSettings{});
    ASSERT_EQ(card->width(), 1600);
    ASSERT_EQ(card->height(), 1000);
    const char* bg = "#0b2a4a";
    const char* accent = "#19c5ff";
    EXPECT_TRUE(near(card->pixel(10, 500), bg));
    EXPECT_TRUE(near(card->pixel(3, 3), bg));
    // outer border: 14 pixels inwards from x = 22 (22..35), inner border 4 from 55 (55..58)
    EXPECT_TRUE(near(card->pixel(21, 500), bg));
    EXPECT_TRUE(near(card->pixel(22, 500), accent));
    EXPECT_TRUE(near(card->pixel(35, 500), accent));
    EXPECT_TRUE(near(card->pixel(36, 500), bg));
    EXPECT_TRUE(near(card->pixel(54, 500), bg));
    EXPECT_TRUE(near(card->pixel(55, 500), accent));
    EXPECT_TRUE(near(card->pixel(58, 500), accent));
    EXPECT_TRUE(near(card->pixel(59, 500), bg));
    // The mirror of x is 1600 - x, not 1599 - x, so 22..35 becomes 1565..1578. Seen from the right
    // edge the border therefore stands one pixel nearer than from the left.
    EXPECT_TRUE(near(card->pixel(1578, 500), accent));  // right edges mirror the left
    EXPECT_TRUE(near(card->pixel(1565, 500), accent));
    EXPECT_TRUE(near(card->pixel(1564, 500), bg));
    EXPECT_TRUE(near(card->pixel(1579, 500), bg));
    // Top and bottom follow the same way with 1000 - y: row 22 pairs with 978, and 979 is already
    // outside.
    EXPECT_TRUE(near(card->pixel(800, 22), accent));
    EXPECT_TRUE(near(card->pixel(800, 978), accent));
    EXPECT_TRUE(near(card->pixel(800, 979), bg));
    EXPECT_TRUE(near(card->pixel(23, 23), bg));  // the rounded corner leaves the corner pixel alone
    // the rule: width 3 centred on y = 735
    EXPECT_TRUE(near(card->pixel(600, 734), accent));
    EXPECT_TRUE(near(card->pixel(600, 736), accent));
    EXPECT_TRUE(near(card->pixel(600, 738), bg));
    // Column 89 is still background: the rule does not reach left of the text margin at x = 90.
    EXPECT_TRUE(near(card->pixel(89, 735), bg));
}

TEST_F(CardRender, UserBackgroundOnlyOnClassicRadio) {
    CardSettings s;
    s.background = "#336699";
    s.clipart = "None";
    EXPECT_TRUE(near(render(s)->pixel(10, 500), "#336699"));
    s.template_name = "Night Sky";
    EXPECT_TRUE(near(render(s)->pixel(10, 500), "#050b24"));
    // An unknown template keeps the user's background too; the border sample shows that it also
    // gets the accent of Classic Radio.
    s.template_name = "Something Else";
    auto other = render(s);
    EXPECT_TRUE(near(other->pixel(10, 500), "#336699"));
    EXPECT_TRUE(near(other->pixel(28, 500), "#19c5ff"));
}

TEST_F(CardRender, TemplateDecorations) {
    CardSettings s;
    s.clipart = "None";
    s.template_name = "Night Sky";
    auto night = render(s);
    // Two stars far apart in the sequence pin both the position formula and the number of stars to
    // at least 90, counting from 0.
    EXPECT_TRUE(near(night->pixel(348, 196), "#d7edff"));  // star 2: (346, 194, 351, 199)
    EXPECT_TRUE(near(night->pixel(999, 635), "#d7edff"));  // star 89: (997, 633, 1002, 638)
    EXPECT_TRUE(near(night->pixel(360, 196), "#050b24"));
    EXPECT_TRUE(near(night->pixel(28, 500), "#ffd54f"));   // accent border

    s.template_name = "POTA Outdoors";
    auto pota = render(s);
    EXPECT_TRUE(near(pota->pixel(300, 850), "#275d38"));   // ground from y = 700
    EXPECT_TRUE(near(pota->pixel(300, 700), "#275d38"));
    EXPECT_TRUE(near(pota->pixel(300, 699), "#143d26"));
    // The ground also fills the margin outside the borders, so it is not clipped to the frame.
    EXPECT_TRUE(near(pota->pixel(10, 990), "#275d38"));
    EXPECT_TRUE(near(pota->pixel(1355, 175), "#ffd54f"));  // the sun, (1260, 80, 1450, 270)
    EXPECT_TRUE(near(pota->pixel(1355, 300), "#143d26"));

    s.template_name = "Vintage QSL";
    auto vintage = render(s);
    // The lines are one pixel high and 24 apart: 96 = 4 × 24, 480 = 20 × 24, 984 = 41 × 24. Column
    // 70 lies between the inner border and the text margin, so neither covers the samples.
    for (int y : {0, 96, 480, 984}) EXPECT_TRUE(near(vintage->pixel(70, y), "#cfb78d")) << y;
    EXPECT_TRUE(near(vintage->pixel(70, 481), "#d8c39b"));
    EXPECT_TRUE(near(vintage->pixel(70, 479), "#d8c39b"));
    EXPECT_TRUE(near(vintage->pixel(70, 996), "#d8c39b"));  // 42 lines: the last is y = 984

    s.template_name = "Clean White";
    EXPECT_TRUE(near(render(s)->pixel(70, 480), "#f7f7f2"));
}

TEST_F(CardRender, ClipArtFiguresKeyPoints) {
    struct Point {
        int x, y;
        const char* color;
    };
    struct Figure {
        const char* name;
        std::vector<Point> points;
    };
    // A is the default accent and B the default background, so these points hold only while the
    // settings keep the default template and background.
    const char* A = "#19c5ff";
    const char* B = "#0b2a4a";
    // Points in A or a fixed colour must hit a drawn part; points in B must miss, which shows that
    // gaps stay open and that nothing spills beside the figure. An unknown name such as the last
    // one draws nothing and is no error.
    const Figure figures[] = {
        {"Radio Tower",
         {{1235, 470, A}, {1365, 470, A}, {1300, 760, A}, {1300, 500, A}, {1300 - 100, 700, A}, {1300, 450, B},
          {1227, 68, A}, {1300, 110, B}, {1212, 110, B}}},
        {"Yagi Antenna",
         {{1300, 385, A}, {1160, 450, A}, {1435, 320, A}, {1270 - 30, 398 - 64, A}, {1160, 300, B}}},
        {"Morse Key",
         {{1300, 690, "#263238"}, {1084, 620, A}, {1280, 485, A}, {1410, 400, A}, {1160, 580, "#cfd8dc"},
          {1075, 620, B}}},
        {"Halvoran Emblem",
         {{1300, 605, A}, {1135, 450, A}, {1235, 400, A}, {1375, 400, A}, {1475, 460, A}, {1305, 455, B}}},
        {"POTA Trees",
         {{1130, 600, "#6d4c41"}, {1130, 430, A}, {1280, 600, "#6d4c41"}, {1280, 330, A}, {1430, 420, A},
          {1430, 650, "#6d4c41"}, {1355, 650, B}}},
        {"None", {{1300, 500, B}, {1235, 470, B}}},
        {"Your Own Image", {{1300, 500, B}, {1235, 470, B}}},  // no stored picture: no figure at all
        {"Crystal Set", {{1300, 500, B}}},
    };
    for (const auto& f : figures) {
        CardSettings s;
        s.clipart = f.name;
        // The path is set for every figure but names no file. Only "Your Own Image" depends on it,
        // and it must then leave the area empty.
        s.custom_image_path = (dir / "absent.png").string();
        auto card = render(s);
        for (const auto& p : f.points) EXPECT_TRUE(near(card->pixel(p.x, p.y), p.color)) << f.name << " at " << p.x << "," << p.y;
    }
}

TEST_F(CardRender, TextsUseTheCorrectedColourAndFallbacks) {
    // Only pure white counts. Edge pixels blended with the background are left out, so the
    // expected numbers are lower bounds for solid strokes.
    auto white = [](Rgb c) { return c == Rgb{255, 255, 255}; };
    CardSettings s;
    s.clipart = "None";
    auto def = render(s);
    // callsign "Q7PLX" at (85, 70) in white; nothing white above its ascender line
    EXPECT_GT(count(*def, 85, 70, 420, 170, white), 1000);
    EXPECT_EQ(count(*def, 60, 60, 420, 66, white), 0);
    // an empty detail value is an em dash; "59" stands under RST
    EXPECT_GT(count(*def, 90, 388, 150, 430, white), 10);
    EXPECT_GT(count(*def, 570, 388, 640, 430, white), 20);

    s.mode = " ";  // blanks only: drawn as a blank, not as a dash
    auto blank = render(s);
    // MODE is pair 3 of the grid: x = 90, label at y = 470, value at 508, so the box covers its
    // value. Any white here would be a dash.
    EXPECT_EQ(count(*blank, 90, 508, 200, 550, white), 0);

    s.template_name = "Clean White";
    auto light = render(s);
    // The template's own background is #f7f7f2, not pure white, so a count of 0 really means that
    // no text kept the white setting.
    EXPECT_EQ(count(*light, 85, 70, 420, 170, white), 0);
    EXPECT_GT(count(*light, 85, 70, 420, 170, is("#162a3a")), 1000);

    // One step away from white is enough to escape the correction, so the text is drawn as chosen
    // although it hardly shows.
    s.text_color = "#fffffe";
    auto nearly = render(s);
    EXPECT_GT(count(*nearly, 85, 70, 420, 170, is("#fffffe")), 1000);

    s.template_name = "Night Sky";
    s.text_color = "#ffffff";
    EXPECT_GT(count(*render(s), 85, 70, 420, 170, white), 1000);
}

TEST_F(CardRender, TitleAndFooterInAccentWithoutStroke) {
    CardSettings s;
    s.clipart = "None";
    auto card = render(s);
    // Borders and the rule share this accent. The boxes start at x = 90, right of the inner border
    // at 55..58, and leave out the rule at y = 735, so that only text is counted.
    auto accent = is("#19c5ff");
    EXPECT_GT(count(*card, 90, 255, 900, 300, accent), 500);  // title line
    EXPECT_GT(count(*card, 90, 910, 800, 940, accent), 300);  // footer
    EXPECT_EQ(count(*card, 90, 240, 900, 254, accent), 0);
}

TEST_F(CardRender, CallsignSizeChangesTheCallsign) {
    CardSettings s;
    s.clipart = "None";
    auto white = [](Rgb c) { return c == Rgb{255, 255, 255}; };
    // The sizes are the two ends of the clamped range, and the callsign is drawn at twice the
    // setting: 24 gives 48 pixels and 96 gives 192. The default 42 gives the 84 used with qsl_font
    // further down.
    s.font_size = "24";
    auto small = render(s);
    s.font_size = "96";
    auto large = render(s);
    // at 48 pixels the callsign stays within 60 rows; at 192 it reaches far lower
    EXPECT_EQ(count(*small, 85, 140, 600, 240, white), 0);
    EXPECT_GT(count(*large, 85, 140, 600, 240, white), 5000);
}

TEST_F(CardRender, PictureAsClipArtKeepsSizeAndBlendsAtReducedOpacity) {
    CardSettings s;
    s.clipart = "Your Own Image";
    s.custom_image_path = write_picture(dir / "small.png", 100, 80, [](int, int) { return std::array<uint8_t, 4>{255, 0, 0, 255}; });
    auto card = render(s);
    // red at 158/255 over #0b2a4a
    const Rgb blended{static_cast<unsigned char>((255 * 158 + 0x0b * 97 + 127) / 255),
                      static_cast<unsigned char>((0x2a * 97 + 127) / 255), static_cast<unsigned char>((0x4a * 97 + 127) / 255)};
    // The blend weighs the picture by 158 and the card by 255 - 158 = 97; adding 127 rounds to
    // nearest. Red is (40290 + 1067 + 127) / 255 = 162, green 16 and blue 28.
    EXPECT_TRUE(near(card->pixel(1460, 420), blended, 1));
    EXPECT_TRUE(near(card->pixel(1410, 380), blended, 1));
    EXPECT_TRUE(near(card->pixel(1509, 459), blended, 1));
    // The picture covers 1410..1509 by 380..459. These four samples lie one pixel outside each
    // side, so an enlarged or shifted picture would be caught.
    EXPECT_TRUE(near(card->pixel(1409, 420), "#0b2a4a"));
    EXPECT_TRUE(near(card->pixel(1510, 420), "#0b2a4a"));
    EXPECT_TRUE(near(card->pixel(1460, 379), "#0b2a4a"));
    EXPECT_TRUE(near(card->pixel(1460, 460), "#0b2a4a"));

    // 860 × 500 shrinks to 430 × 250 at (1080, 295)
    s.custom_image_path = write_picture(dir / "wide.png", 860, 500, [](int, int) { return std::array<uint8_t, 4>{0, 255, 0, 255}; });
    auto wide = render(s);
    const Rgb green{static_cast<unsigned char>((0x0b * 97 + 127) / 255),
                    static_cast<unsigned char>((255 * 158 + 0x2a * 97 + 127) / 255),
                    static_cast<unsigned char>((0x4a * 97 + 127) / 255)};
    EXPECT_TRUE(near(wide->pixel(1300, 420), green, 2));
    EXPECT_TRUE(near(wide->pixel(1081, 320), green, 2));  // (the title line reaches over the top rows)
    EXPECT_TRUE(near(wide->pixel(1507, 542), green, 2));
    // At 430 × 250 from (1080, 295) the last column is 1509 and the last row 544, which makes
    // 1079, 294 and 545 the first positions outside.
    EXPECT_TRUE(near(wide->pixel(1079, 420), "#0b2a4a"));
    EXPECT_TRUE(near(wide->pixel(1300, 294), "#0b2a4a"));
    EXPECT_TRUE(near(wide->pixel(1300, 545), "#0b2a4a"));

    // transparent parts stay transparent
    s.custom_image_path = write_picture(dir / "clear.png", 100, 80, [](int x, int) {
        // Columns 0..49 are clear and 50..99 opaque, though both are white: colour under zero
        // alpha must not leak into the card.
        return std::array<uint8_t, 4>{255, 255, 255, static_cast<uint8_t>(x < 50 ? 0 : 255)};
    });
    auto clear = render(s);
    EXPECT_TRUE(near(clear->pixel(1420, 420), "#0b2a4a"));
    // The picture starts at x = 1410, so this is its column 70, in the opaque half. White lifts
    // red there from 11 to about 162, far beyond the tolerance.
    EXPECT_FALSE(near(clear->pixel(1480, 420), "#0b2a4a", 20));
}

TEST_F(CardRender, PictureAsBackgroundCoversCropsAndVeils) {
    CardSettings s;
    s.clipart = "Your Own Image";
    s.custom_image_use = "Card Background";
    // 3200 × 1000: only the middle third (x 800..2399) is green
    s.custom_image_path = write_picture(dir / "wide.png", 3200, 1000, [](int x, int) {
        return x < 800 ? std::array<uint8_t, 4>{255, 0, 0, 255}
                       : x < 2400 ? std::array<uint8_t, 4>{0, 255, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
    });
    auto wide = render(s);
    // A full channel comes out as 150 and an empty one stays 0: the veil darkens the picture
    // towards black.
    const Rgb veiled_green{0, 150, 0};
    // The crop keeps 1600 columns for 1600 pixels, so the scale is 1. Samples in the first and
    // last column would turn red or blue if the crop were off centre.
    for (auto [x, y] : {std::pair{0, 5}, std::pair{1599, 5}, std::pair{10, 500}, std::pair{1599, 999}, std::pair{800, 600}})
        EXPECT_TRUE(near(wide->pixel(x, y), veiled_green, 1)) << x << "," << y;
    EXPECT_TRUE(near(wide->pixel(28, 500), "#19c5ff"));  // borders still on top

    // 800 × 800: the middle 500 rows (y 150..649), enlarged twofold
    s.custom_image_path = write_picture(dir / "square.png", 800, 800, [](int, int y) {
        return y < 150 ? std::array<uint8_t, 4>{255, 0, 0, 255}
                       : y < 650 ? std::array<uint8_t, 4>{0, 255, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
    });
    auto square = render(s);
    // Row 12 comes from source row 150 + 6 = 156 and row 988 from 150 + 494 = 644. Both are close
    // to the crop's edges yet inside the green band, and both lie outside the outer border.
    EXPECT_TRUE(near(square->pixel(800, 12), veiled_green, 2));
    EXPECT_TRUE(near(square->pixel(800, 500), veiled_green, 1));
    EXPECT_TRUE(near(square->pixel(10, 988), veiled_green, 2));

    // transparency dropped: a transparent white picture shows its white, veiled
    s.custom_image_path = write_picture(dir / "ghost.png", 160, 100, [](int, int) { return std::array<uint8_t, 4>{255, 255, 255, 0}; });
    EXPECT_TRUE(near(render(s)->pixel(10, 500), (Rgb{150, 150, 150}), 1));

    // "Card Background" means nothing unless the clip-art choice is "Your Own Image"
    s.clipart = "Radio Tower";
    auto tower = render(s);
    EXPECT_TRUE(near(tower->pixel(10, 500), "#0b2a4a"));
    EXPECT_TRUE(near(tower->pixel(1300, 500), "#19c5ff"));
}

TEST_F(CardRender, UnreadablePictureGivesThePlainCard) {
    // Plain text, a PNG signature followed by junk, and an empty file fail at different stages of
    // reading, but must end alike: a card with its borders, neither a null result nor an
    // exception.
    for (const char* content : {"not a picture at all", "\x89PNG\r\n\x1a\n truncated", ""}) {
        auto path = dir / "broken.png";
        write_file(path, content);
        for (const char* use : {"Clip Art", "Card Background"}) {
            CardSettings s;
            s.clipart = "Your Own Image";
            s.custom_image_use = use;
            s.custom_image_path = path.string();
            auto card = render(s);
            EXPECT_TRUE(near(card->pixel(10, 500), "#0b2a4a")) << use;
            EXPECT_TRUE(near(card->pixel(1300, 500), "#0b2a4a")) << use;  // no figure either
            EXPECT_TRUE(near(card->pixel(28, 500), "#19c5ff")) << use;
        }
    }
}

TEST_F(CardRender, ReplacedPictureIsReadAgain) {
    CardSettings s;
    s.clipart = "Your Own Image";
    s.custom_image_use = "Card Background";
    auto path = dir / "pic.png";
    // A picture of 16 × 10 has the card's own ratio, so nothing is cropped and the centre shows
    // its single colour.
    s.custom_image_path = write_picture(path, 16, 10, [](int, int) { return std::array<uint8_t, 4>{255, 0, 0, 255}; });
    EXPECT_TRUE(near(render(s)->pixel(800, 500), (Rgb{150, 0, 0}), 1));
    // The path stays the same while the content changes. A cache that looked at the path alone
    // would still give red.
    write_picture(path, 32, 20, [](int, int) { return std::array<uint8_t, 4>{0, 0, 255, 255}; });
    EXPECT_TRUE(near(render(s)->pixel(800, 500), (Rgb{0, 0, 150}), 1));
    std::filesystem::remove(path);
    // Once the file is gone, a decoded copy must not be used either: the plain background returns.
    EXPECT_TRUE(near(render(s)->pixel(800, 500), "#0b2a4a"));
}

TEST_F(CardRender, WithoutAnyFontFileTheBuiltInFontDrawsEveryText) {
    // The font folder, fontconfig and the fallback file are each closed off, which leaves only the
    // built-in font.
    fonts::FontSources none;
    none.fonts_dir = (dir / "NoFonts").string();
    none.use_fontconfig = false;
    none.fallback_file = (dir / "missing.ttf").string();
    CardSettings s;
    s.clipart = "None";
    EXPECT_TRUE(qsl_font(s, none, 84, true)->builtin());
    // The fixture's helper would bring in the fonts of the environment, so the card is rendered
    // directly.
    auto card = render_card(s, none);
    ASSERT_TRUE(card);
    auto white = [](Rgb c) { return c == Rgb{255, 255, 255}; };
    // The boxes are much lower than in the other text tests because the built-in font keeps its
    // own size instead of the requested one.
    EXPECT_GT(count(*card, 85, 70, 200, 90, white), 50);    // callsign
    EXPECT_GT(count(*card, 90, 388, 110, 410, white), 4);   // the em dash of DATE
    EXPECT_GT(count(*card, 90, 770, 300, 790, white), 50);  // message
    EXPECT_GT(count(*card, 90, 910, 300, 930, is("#19c5ff")), 50);  // footer
}

TEST(Imaging, ForcedOffRendersNothing) {
    force_imaging(false);
    EXPECT_FALSE(IMAGING_AVAILABLE());
    EXPECT_EQ(render_card(CardSettings{}), nullptr);
    // The override lasts beyond this test. Without the reset, SetUp of any CardRender test run
    // later in the process would fail.
    force_imaging(std::nullopt);
    EXPECT_TRUE(IMAGING_AVAILABLE());
}
