/*
 * Builds the ordered list of font files to try for a family and style. The style index picks a
 * file name from the family's row, which is joined to the fonts folder; a fontconfig match and the
 * fallback file follow. Apart from fontconfig's answer, nothing here checks that a file exists.
 */
#include "platform/fonts.h"
#include "platform/text.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

namespace fonts {

const std::vector<std::string>& windows_font_files(const std::string& family) {
    // Each row must hold four names in style_index order; Impact repeats its one file so that
    // every style finds an entry.
    static const std::map<std::string, std::vector<std::string>> choices{
        {"Arial", {"arial.ttf", "arialbd.ttf", "ariali.ttf", "arialbi.ttf"}},
        {"Segoe UI", {"segoeui.ttf", "segoeuib.ttf", "segoeuii.ttf", "segoeuiz.ttf"}},
        {"Times New Roman", {"times.ttf", "timesbd.ttf", "timesi.ttf", "timesbi.ttf"}},
        {"Courier New", {"cour.ttf", "courbd.ttf", "couri.ttf", "courbi.ttf"}},
        {"Comic Sans MS", {"comic.ttf", "comicbd.ttf", "comici.ttf", "comicz.ttf"}},
        {"Impact", {"impact.ttf", "impact.ttf", "impact.ttf", "impact.ttf"}},
    };
    auto it = choices.find(family);
    return it == choices.end() ? choices.at("Arial") : it->second;
}

int style_index(bool bold, bool italic) { return bold && italic ? 3 : bold ? 1 : italic ? 2 : 0; }

FontSources FontSources::from_environment() {
    FontSources s;
    const char* windir = std::getenv("WINDIR");
    std::string base = windir ? windir : "C:/Windows";
    s.fonts_dir = (std::filesystem::path(base) / "Fonts").string();
    std::error_code ec;
    // A failed check also counts as no folder, which turns fontconfig on.
    s.use_fontconfig = !std::filesystem::is_directory(s.fonts_dir, ec);
    return s;
}

std::vector<std::string> font_candidates(const FontSources& src, const std::string& family, bool bold,
                                         bool italic) {
    const auto& files = windows_font_files(family);
    std::vector<std::string> out;
    out.push_back((std::filesystem::path(src.fonts_dir) / files[style_index(bold, italic)]).string());
    // The regular face backs up a missing style: bold Arial tries arialbd.ttf, then arial.ttf. For
    // the regular style both entries are the same.
    out.push_back((std::filesystem::path(src.fonts_dir) / files[0]).string());
    if (src.use_fontconfig) {
        std::string f = fontconfig_match(family, bold, italic);
        if (!f.empty()) out.push_back(f);
    }
    if (!src.fallback_file.empty()) out.push_back(src.fallback_file);
    return out;
}

}  // namespace fonts
