// Where the card's font files come from: the Windows fonts folder (WINDIR, else C:/Windows),
// a fontconfig look-up of the family and style when that folder is absent, then the DejaVu
// file. Pure lookups of files; UI thread (the fontconfig answers are memoised without locks).
#pragma once

#include <string>
#include <vector>

namespace fonts {

// The four file names of a family: regular, bold, italic, bold italic ("Arial" row for unknowns).
const std::vector<std::string>& windows_font_files(const std::string& family);

// 3 for bold italic, 1 bold, 2 italic, 0 regular.
int style_index(bool bold, bool italic);

// The DejaVu file: Debian's on free desktops; on Windows the copy the installer puts in
// <install>/share/halvoran-logbook/fonts beside the program's other assets.
std::string bundled_fallback_font();

// Where to look. from_environment() reads WINDIR once per call.
struct FontSources {
    std::string fonts_dir;         // "<WINDIR or C:/Windows>/Fonts"
    bool use_fontconfig = false;   // true when the fonts folder does not exist
    std::string fallback_file = bundled_fallback_font();
    static FontSources from_environment();
};

// The files to try, in order, for a family and style. The caller loads them and takes the
// first that loads; when none loads it uses its built-in font.
std::vector<std::string> font_candidates(const FontSources& src, const std::string& family, bool bold, bool italic);

// fontconfig's best installed file for a Windows family (or a listed look-alike) in the given style,
// "" when fontconfig has nothing that stands in for it.
std::string fontconfig_match(const std::string& family, bool bold, bool italic);

}  // namespace fonts
