/*
 * Asks fontconfig which font it would really serve for the family and loads an in-memory alias
 * into the current configuration only when the answer is a different font.
 */
#include "platform/ui_fonts.h"

#include <string_view>

#include <fontconfig/fontconfig.h>

void alias_windows_ui_font() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a failed FcInit is not tried again by later calls.
    done = true;
    if (!FcInit()) return;
    // Only when the real family is absent: a system that has Segoe UI keeps it.
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("Segoe UI"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    // A nearest font comes back even when the family is absent, so only its name decides. That
    // string belongs to match and is compared before the pattern is destroyed.
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    bool have_it = false;
    if (match) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
            have_it = std::string_view(reinterpret_cast<const char*>(family)) == "Segoe UI";
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    if (have_it) return;
    static const char* const kAlias = R"XML(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>Segoe UI</family>
    <prefer><family>Liberation Sans</family><family>DejaVu Sans Condensed</family></prefer>
  </alias>
</fontconfig>
)XML";
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(kAlias), FcFalse);
}
