// fontconfig_match for free desktops: the installed family that stands in for a Windows family.
#include "platform/fonts.h"

#include <filesystem>
#include <map>
#include <strings.h>
#include <tuple>

#include <fontconfig/fontconfig.h>

namespace fonts {

std::string bundled_fallback_font() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

namespace {

// Families installed on free desktops that stand in for each Windows family, best first.
// Impact has a single heavy face, so its stand-ins are always asked for bold and upright.
struct StandIn {
    std::vector<const char*> families;
    bool single_face = false;
};
const StandIn& stand_ins(const std::string& family) {
    static const std::map<std::string, StandIn> table{
        {"Arial", {{"Arial", "Liberation Sans", "Arimo", "Nimbus Sans", "Helvetica", "DejaVu Sans"}}},
        {"Segoe UI", {{"Segoe UI", "Selawik", "Noto Sans", "Open Sans", "Cantarell", "DejaVu Sans"}}},
        {"Times New Roman", {{"Times New Roman", "Liberation Serif", "Tinos", "Nimbus Roman", "DejaVu Serif"}}},
        {"Courier New", {{"Courier New", "Liberation Mono", "Cousine", "Nimbus Mono PS", "DejaVu Sans Mono"}}},
        {"Comic Sans MS", {{"Comic Sans MS", "Comic Neue", "Comic Relief", "URW Gothic", "DejaVu Sans"}}},
        {"Impact", {{"Impact", "Anton", "Oswald", "Nimbus Sans Narrow", "DejaVu Sans Condensed"}, true}},
    };
    auto it = table.find(family);
    return it == table.end() ? table.at("Arial") : it->second;
}

// True when the matched pattern carries `family` among its family names.
bool has_family(FcPattern* p, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0) return true;
    return false;
}

bool scalable_outline_file(const std::string& file) {
    auto ext = std::filesystem::path(file).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

std::string match_one(const char* family, bool bold, bool italic) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    // The best-sorted candidates; the first of the asked family in an outline format we draw
    // (the same face is often installed as Type 1 too).
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
    std::string out;
    for (int i = 0; set && i < set->nfont && out.empty(); ++i) {
        FcPattern* m = set->fonts[i];
        if (!has_family(m, family)) continue;
        FcChar8* file = nullptr;
        if (FcPatternGetString(m, FC_FILE, 0, &file) != FcResultMatch) continue;
        std::string f = reinterpret_cast<const char*>(file);
        if (scalable_outline_file(f)) out = f;
    }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pat);
    return out;
}

}  // namespace

std::string fontconfig_match(const std::string& family, bool bold, bool italic) {
    static std::map<std::tuple<std::string, bool, bool>, std::string> memo;  // UI thread only
    auto key = std::make_tuple(family, bold, italic);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    std::string found;
    if (FcInit()) {
        const StandIn& s = stand_ins(family);
        for (const char* candidate : s.families) {
            found = s.single_face ? match_one(candidate, true, false) : match_one(candidate, bold, italic);
            if (!found.empty()) break;
        }
    }
    memo[key] = found;
    return found;
}

}  // namespace fonts
