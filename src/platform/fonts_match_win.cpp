// fontconfig_match on Windows: there is no fontconfig; the Windows fonts folder and the program's
// fallback font file (font_candidates) are the whole search.
#include "platform/fonts.h"

#include <filesystem>

#include <windows.h>

namespace fonts {

std::string fontconfig_match(const std::string&, bool, bool) { return {}; }

std::string bundled_fallback_font() {
    std::wstring exe(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    exe.resize(n);
    const std::filesystem::path p = std::filesystem::path(exe).parent_path().parent_path() / "share" /
                                    "halvoran-logbook" / "fonts" / "DejaVuSans.ttf";
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace fonts
