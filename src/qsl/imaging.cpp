#include "qsl/imaging.h"

#include <cstdlib>

#include "qsl/card_fonts.h"

namespace qsl {

namespace {
std::optional<bool>& forced() {
    static std::optional<bool> f;
    return f;
}

bool real_check() {
    const char* env = std::getenv("HALVORAN_FORCE_NO_IMAGING");
    if (env && *env) return false;
    // A font file is not required (the built-in font is the last resort); FreeType is.
    return freetype_ready();
}
}  // namespace

bool IMAGING_AVAILABLE() {
    if (forced()) return *forced();
    static const bool available = real_check();
    return available;
}

void force_imaging(std::optional<bool> available) { forced() = available; }

}  // namespace qsl
