// The card's last-resort font, compiled in: 5 × 7 pixel glyphs (descenders two rows lower) for
// printable ASCII and the few other characters the card uses. Pure data; any thread.
// It exists so that the card's texts are drawn even when no font file can be loaded.
#pragma once

#include <string_view>
#include <vector>

namespace qsl::builtin {

inline constexpr int GLYPH_W = 5;     // cells per glyph row
inline constexpr int CELL = 2;        // pixels per cell
inline constexpr int ADVANCE = 6;     // cells from one glyph to the next
inline constexpr int LINE_CELLS = 9;  // cap height 7 plus 2 for descenders

// Rows of one glyph, top row first; '#' marks a filled cell. Unknown code points give a box.
const std::vector<std::string_view>& glyph(char32_t cp);

}  // namespace qsl::builtin
