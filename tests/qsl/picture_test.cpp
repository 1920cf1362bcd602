#include <gtest/gtest.h>

#include <cmath>

#include "qsl/card_render.h"
#include "qsl/picture.h"
#include "qsl/resample.h"
#include "support/temp_dir.h"

using namespace qsl;

namespace {

// The first quantisation value of the first table of a JPEG (2 for libjpeg's quality 95).
int first_quant_value(const std::string& jpeg) {
    for (size_t i = 2; i + 5 < jpeg.size(); ++i)
        if (static_cast<uint8_t>(jpeg[i]) == 0xff && static_cast<uint8_t>(jpeg[i + 1]) == 0xdb)
            return static_cast<uint8_t>(jpeg[i + 5]);
    return -1;
}

}  // namespace

TEST(CardFiles, PngAndJpegCarry300DpiAndTheCardSize) {
    TempDir dir;
    auto card = render_card(CardSettings{});
    ASSERT_TRUE(card);
    auto rgba = card->rgba();
    const auto png = (dir / "card.png").string();
    const auto jpg = (dir / "card.jpg").string();
    write_bytes(png, encode_card(rgba.data(), 1600, 1000, CardFormat::png));
    const std::string jpeg_bytes = encode_card(rgba.data(), 1600, 1000, CardFormat::jpeg, 95);
    write_bytes(jpg, jpeg_bytes);

    PictureInfo p = inspect_picture(png);
    EXPECT_EQ(p.width, 1600);
    EXPECT_EQ(p.height, 1000);
    EXPECT_EQ(p.bands, 3);
    EXPECT_EQ(std::lround(p.dpi_x), 300);
    EXPECT_EQ(std::lround(p.dpi_y), 300);
    EXPECT_EQ(p.loader.rfind("pngload", 0), 0u) << p.loader;

    PictureInfo j = inspect_picture(jpg);
    EXPECT_EQ(j.width, 1600);
    EXPECT_EQ(j.height, 1000);
    EXPECT_EQ(std::lround(j.dpi_x), 300);
    EXPECT_EQ(std::lround(j.dpi_y), 300);
    EXPECT_EQ(j.loader.rfind("jpegload", 0), 0u) << j.loader;
    EXPECT_EQ(first_quant_value(jpeg_bytes), 2);  // quality 95

    // the saved pixels are the card's
    RgbaPicture back = decode_picture_file(png);
    EXPECT_EQ(back.rgba[(500 * 1600 + 10) * 4 + 0], 0x0b);
    EXPECT_EQ(back.rgba[(500 * 1600 + 10) * 4 + 1], 0x2a);
    EXPECT_EQ(back.rgba[(500 * 1600 + 10) * 4 + 2], 0x4a);
}

TEST(CardFiles, DecodeRejectsWhatIsNoPicture) {
    TempDir dir;
    write_file(dir / "x.png", "GIF89a but not really");
    EXPECT_THROW(decode_picture_file((dir / "x.png").string()), PictureError);
    EXPECT_THROW(decode_picture_file((dir / "missing.png").string()), PictureError);
    write_file(dir / "empty.jpg", "");
    EXPECT_THROW(decode_picture_file((dir / "empty.jpg").string()), PictureError);
}

TEST(CardFiles, PathsWithBracketsAreFilesNotOptions) {
    // an imaging library may read "name[options]" in file names; we hand over bytes, so the name is only a name
    TempDir dir;
    std::vector<uint8_t> rgba(4 * 3 * 2, 200);
    const auto path = (dir / "my card [1] $x.png").string();
    write_bytes(path, encode_rgba_png(rgba.data(), 3, 2));
    RgbaPicture p = decode_picture_file(path);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
}

TEST(CardFiles, GreyAndRgbPicturesBecomeRgba) {
    TempDir dir;
    // a 3-channel JPEG: alpha is added as opaque
    std::vector<uint8_t> rgba(64 * 32 * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 1] = 0;
    write_bytes((dir / "p.jpg").string(), encode_card(rgba.data(), 64, 32, CardFormat::jpeg));
    RgbaPicture p = decode_picture_file((dir / "p.jpg").string());
    ASSERT_EQ(p.rgba.size(), 64u * 32 * 4);
    EXPECT_EQ(p.rgba[3], 255);
    EXPECT_GT(p.rgba[0], 240);
    EXPECT_LT(p.rgba[1], 20);
}

TEST(Resample, SizesAreExactAndFlatAreasStayFlat) {
    for (auto [w, h] : {std::pair{800, 500}, std::pair{300, 188}, std::pair{1234, 771}, std::pair{1600, 1000}}) {
        std::vector<uint8_t> img(1600 * 1000 * 4);
        for (size_t i = 0; i < img.size(); i += 4) {
            img[i] = 0x4a;
            img[i + 1] = 0x2a;
            img[i + 2] = 0x0b;
            img[i + 3] = 0xff;
        }
        auto out = lanczos3_resample(img.data(), 1600, 1000, 6400, w, h);
        ASSERT_EQ(out.size(), static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < out.size(); i += 4 * 97) {
            ASSERT_EQ(out[i], 0x4a) << w;
            ASSERT_EQ(out[i + 1], 0x2a);
            ASSERT_EQ(out[i + 2], 0x0b);
            ASSERT_EQ(out[i + 3], 0xff);
        }
    }
}

// The windows of the last sizes are cached; a look-up that drops the oldest one must not change
// the window the same resample already holds (a picture's height found, its width new).
TEST(Resample, ACacheFullOfOtherSizesChangesNoResult) {
    auto picture = [](int w, int h) {
        std::vector<uint8_t> img(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        return img;
    };
    // Four resamples of sizes no other test uses fill the eight places: (height, width) in turn.
    const int sizes[][4] = {{101, 103, 50, 51}, {107, 109, 53, 54}, {113, 127, 56, 63}, {131, 137, 65, 68}};
    for (const auto& s : sizes) ASSERT_FALSE(lanczos3_resample(picture(s[0], s[1]).data(), s[0], s[1], s[0] * 4, s[2], s[3]).empty());
    // Its height and output height as the second resample's (cached), its width new.
    const auto img = picture(139, 109);
    const auto first = lanczos3_resample(img.data(), 139, 109, 139 * 4, 69, 54);
    const auto again = lanczos3_resample(img.data(), 139, 109, 139 * 4, 69, 54);  // both windows cached now
    ASSERT_EQ(first.size(), 69u * 54 * 4);
    EXPECT_TRUE(first == again);
}

TEST(Resample, AgreesWithTheGeneralLanczos) {
    // a picture with edges and gradients; the two Lanczos3 implementations differ only by rounding
    std::vector<uint8_t> img(1600 * 1000 * 4);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1600; ++x) {
            uint8_t* p = &img[(static_cast<size_t>(y) * 1600 + x) * 4];
            p[0] = static_cast<uint8_t>((x / 40 + y / 40) % 2 ? 255 : 0);
            p[1] = static_cast<uint8_t>(x * 255 / 1599);
            p[2] = static_cast<uint8_t>(y * 255 / 999);
            p[3] = 255;
        }
    auto ours = lanczos3_resample(img.data(), 1600, 1000, 6400, 800, 500, true);
    auto theirs = resample_opaque(img.data(), 1600, 1000, 6400, 800, 500);
    ASSERT_EQ(ours.size(), theirs.size());
    double total = 0;
    int worst = 0;
    for (size_t i = 0; i < ours.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(ours[i + c] - theirs[i + (2 - c)]);  // ours swapped red and blue
            total += d;
            worst = std::max(worst, d);
        }
    EXPECT_LT(total / (ours.size() / 4 * 3), 1.0);
    EXPECT_LE(worst, 12);
}
