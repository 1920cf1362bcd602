/*
 * Checks how a family name and style lead to a font file. The tests build a FontSources by hand,
 * closing some sources and opening others, and then see which file card_font settled on. The order
 * is the styled file, the family's regular file, the fallback file and finally the built-in font.
 * Loading a file directly is stricter: it throws where the chain moves on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/fonts.h"
#include "qsl/card_fonts.h"
#include "support/temp_dir.h"

namespace {
const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}  // namespace

// Each family lists its files as regular, bold, italic and bold italic, so the index is 1 for bold
// plus 2 for italic. An unknown family gets Arial's list.
TEST(Fonts, FamilyTableAndStyleIndex) {
    EXPECT_EQ(fonts::windows_font_files("Arial")[3], "arialbi.ttf");
    EXPECT_EQ(fonts::windows_font_files("Segoe UI")[3], "segoeuiz.ttf");
    EXPECT_EQ(fonts::windows_font_files("Times New Roman")[1], "timesbd.ttf");
    EXPECT_EQ(fonts::windows_font_files("Courier New")[2], "couri.ttf");
    EXPECT_EQ(fonts::windows_font_files("Comic Sans MS")[3], "comicz.ttf");
    EXPECT_EQ(fonts::windows_font_files("Impact")[3], "impact.ttf");
    EXPECT_EQ(fonts::windows_font_files("Wingdings")[0], "arial.ttf");
    EXPECT_EQ(fonts::style_index(false, false), 0);
    EXPECT_EQ(fonts::style_index(true, false), 1);
    EXPECT_EQ(fonts::style_index(false, true), 2);
    EXPECT_EQ(fonts::style_index(true, true), 3);
}

TEST(Fonts, WindowsFolderChainStyleThenRegularThenDejaVuThenBuiltIn) {
    ASSERT_TRUE(std::filesystem::exists(DEJAVU));
    TempDir dir;
    auto fonts_dir = dir / "Fonts";
    std::filesystem::create_directories(fonts_dir);
    std::filesystem::copy_file(DEJAVU, fonts_dir / "arial.ttf");
    std::filesystem::copy_file(DEJAVU_BOLD, fonts_dir / "arialbd.ttf");
    write_file(fonts_dir / "times.ttf", "not a font");

    fonts::FontSources src;
    src.fonts_dir = fonts_dir.string();
    // With fontconfig off, fonts installed on the machine cannot answer in place of the prepared
    // folder.
    src.use_fontconfig = false;
    src.fallback_file = DEJAVU;
    EXPECT_EQ(qsl::card_font(src, "Arial", 40, true, false)->file(), (fonts_dir / "arialbd.ttf").string());
    // The folder has no italic Arial, so the regular file is taken instead of another family.
    EXPECT_EQ(qsl::card_font(src, "Arial", 40, false, true)->file(), (fonts_dir / "arial.ttf").string());
    EXPECT_EQ(qsl::card_font(src, "Unknown Family", 40, true, false)->file(), (fonts_dir / "arialbd.ttf").string());
    EXPECT_EQ(qsl::card_font(src, "Times New Roman", 40, false, false)->file(), DEJAVU);  // unreadable: skipped
    EXPECT_EQ(qsl::card_font(src, "Impact", 40, false, false)->file(), DEJAVU);
    EXPECT_EQ(qsl::card_font(src, "Impact", 40, false, false)->size(), 40);
    // With the fallback file gone as well, the chain still returns a font and does not throw.
    src.fallback_file = (dir / "none.ttf").string();
    auto last = qsl::card_font(src, "Impact", 40, false, false);
    EXPECT_TRUE(last->builtin());
    EXPECT_NE(last->size(), 40);  // the built-in font keeps its own size
}

TEST(Fonts, WithoutAWindowsFolderFontconfigTellsStylesAndFamiliesApart) {
    fonts::FontSources src;
    src.fonts_dir = "/nonexistent/Windows/Fonts";
    src.use_fontconfig = true;
    auto regular = qsl::card_font(src, "Arial", 40, false, false);
    auto bold = qsl::card_font(src, "Arial", 40, true, false);
    auto italic = qsl::card_font(src, "Arial", 40, false, true);
    // A built-in font would make the file comparisons below meaningless, so the test stops here.
    ASSERT_FALSE(regular->builtin());
    EXPECT_NE(regular->file(), bold->file());
    EXPECT_NE(regular->file(), italic->file());
    EXPECT_NE(bold->file(), italic->file());
    std::set<std::string> families;
    // The set drops duplicates: three entries mean that no two families were given the same file.
    for (const char* f : {"Arial", "Times New Roman", "Courier New"}) families.insert(qsl::card_font(src, f, 40, false, false)->file());
    EXPECT_EQ(families.size(), 3u) << "serif, sans and mono stand-ins should differ";
}

TEST(Fonts, LoadFailsForMissingAndBrokenFiles) {
    TempDir dir;
    write_file(dir / "broken.ttf", "nope");
    EXPECT_THROW(qsl::load_font((dir / "missing.ttf").string(), 20), qsl::FontError);
    EXPECT_THROW(qsl::load_font((dir / "broken.ttf").string(), 20), qsl::FontError);
    auto f = qsl::load_font(DEJAVU, 20);
    EXPECT_EQ(f->size(), 20);
    EXPECT_GT(f->ascender(), 15);
    EXPECT_LT(f->ascender(), 21);
    // The handles themselves are compared, so a second load of the same file and size must return
    // the very same font.
    EXPECT_EQ(qsl::load_font(DEJAVU, 20), f);  // cached
}
