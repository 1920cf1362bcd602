/*
 * Decides which fill colour an area gets and cleans up the names by which areas are matched.
 * AreaColors fixes its view, filter and custom colours at construction, gathers worked rows
 * through add_worked, and answers color from that state, so all rows must be added before the
 * first colour is asked for. A country's rows and its map feature meet only if both keys come from
 * country_area_key, which runs the name through lower_utf8 and then space_at inside
 * normalize_country.
 */
#include "maps/colors.h"

#include <tcl.h>

namespace maps {

namespace {

// Length of the white-space character at s[i], 0 when there is none (ASCII and the Unicode
// spaces, line and paragraph separators).
size_t space_at(std::string_view s, size_t i) {
    unsigned char c = s[i];
    // Besides blank, tab and the line breaks, the four ASCII separators 0x1c to 0x1f count as
    // white space.
    if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f)) return 1;
    // Bytes past the end read as 0, so looking ahead never indexes outside the string.
    auto at = [&](size_t k) { return i + k < s.size() ? (unsigned char)s[i + k] : 0; };
    if (c == 0xc2 && (at(1) == 0x85 || at(1) == 0xa0)) return 2;
    if (c == 0xe1 && at(1) == 0x9a && at(2) == 0x80) return 3;  // U+1680
    if (c == 0xe2 && at(1) == 0x80 && (at(2) <= 0x8a || at(2) == 0xa8 || at(2) == 0xa9 || at(2) == 0xaf)) return 3;
    if (c == 0xe2 && at(1) == 0x81 && at(2) == 0x9f) return 3;  // U+205F
    if (c == 0xe3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
    return 0;
}

std::string lower_utf8(std::string_view s) {
    // Tcl's Unicode case table, one code point at a time. Tcl_UtfToLower itself is not used: the
    // Tcl 8.6 library crashes on a four-byte UTF-8 sequence (any character beyond U+FFFF, such as
    // an emoji in a country name). Bytes that do not form a sequence are kept as they are.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xc3 gives 2, while a stray continuation byte
        // such as 0x89 gives 0 and is copied through alone.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        bool ok = n > 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
        if (!ok) {
            out.push_back(s[i++]);
            continue;
        }
        // The mask strips the length bits of the lead byte: "É" is c3 89, so 0x03 shifted by six
        // plus 0x09 gives 0xc9, which lowers to 0xe9 and is written as c3 a9.
        unsigned cp = n == 1 ? c : c & (0x7f >> n);
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        unsigned low = cp <= 0xffff ? static_cast<unsigned>(Tcl_UniCharToLower(static_cast<int>(cp))) : cp;
        // Unchanged characters, and with them all four-byte ones, are copied byte for byte; the
        // others are encoded anew because the lower-case form may need a different number of
        // bytes.
        if (low == cp || low > 0xffff || low == 0) {
            out.append(s.substr(i, n));
        } else if (low < 0x80) {
            out.push_back(static_cast<char>(low));
        } else if (low < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (low >> 6)));
            out.push_back(static_cast<char>(0x80 | (low & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xe0 | (low >> 12)));
            out.push_back(static_cast<char>(0x80 | ((low >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (low & 0x3f)));
        }
        i += n;
    }
    return out;
}

}  // namespace

std::string normalize_country(std::string_view name) {
    std::string lowered = lower_utf8(name);
    std::string out;
    out.reserve(lowered.size());
    bool pending_space = false;
    for (size_t i = 0; i < lowered.size();) {
        if (size_t n = space_at(lowered, i)) {
            // A blank is only noted here and written before the next kept character, which drops
            // leading and trailing space and joins runs.
            pending_space = !out.empty();
            i += n;
            continue;
        }
        char c = lowered[i++];
        // Skipped before the pending blank is written, so "St . Lucia" becomes "st lucia" with one
        // blank.
        if (c == '.') continue;
        if (pending_space) out.push_back(' ');
        pending_space = false;
        out.push_back(c);
    }
    // The aliases are compared after the clean-up, so "U.S.A." arrives here as "usa".
    if (out == "usa" || out == "us" || out == "united states") return "united states of america";
    if (out == "uk") return "united kingdom";
    return out;
}

std::string country_area_key(std::string_view name) { return "WORLD:" + normalize_country(name); }

ColorView color_view_of(std::string_view text) {
    if (text == VIEW_BAND) return ColorView::Band;
    if (text == VIEW_MODE) return ColorView::Mode;
    return ColorView::WorkedAreas;
}

std::string_view color_view_text(ColorView view) {
    switch (view) {
    case ColorView::Band: return VIEW_BAND;
    case ColorView::Mode: return VIEW_MODE;
    case ColorView::WorkedAreas: break;
    }
    return VIEW_WORKED;
}

std::vector<std::string> filter_entries(ColorView view) {
    std::vector<std::string> out;
    if (view == ColorView::Band) {
        for (auto [k, v] : BAND_COLORS) out.emplace_back(k);
    } else if (view == ColorView::Mode) {
        for (auto [k, v] : MODE_COLORS) out.emplace_back(k);
    } else {
        out.emplace_back("All");
    }
    return out;
}

AreaColors::AreaColors(ColorView view, std::string filter, std::map<std::string, std::string> custom)
    : view_(view),
      filter_(std::move(filter)),
      custom_(std::move(custom)) {
    // Stays in force when the filter is not in the view's table; the Worked areas view never reads
    // it.
    filter_color_ = UNLISTED_COLOR;
    if (view_ == ColorView::Band) {
        for (auto [k, v] : BAND_COLORS)
            if (k == filter_) filter_color_ = v;
    } else if (view_ == ColorView::Mode) {
        for (auto [k, v] : MODE_COLORS)
            if (k == filter_) filter_color_ = v;
    }
}

void AreaColors::add_worked(const std::string& key, std::string_view band, std::string_view mode) {
    unsigned char& state = worked_[key];
    // Bits are only ever set, so the order of rows and repeated rows do not change the result.
    state |= kMatch;
    if ((view_ == ColorView::Band && band == filter_) || (view_ == ColorView::Mode && mode == filter_))
        state |= kFilterMatch;
}

std::string AreaColors::color(const std::string& key) const {
    // The order of the tests is the precedence: a custom colour wins even for an unworked area. In
    // the band view with filter "20m", an area worked only on 40m has an entry but no filter bit,
    // so it falls through to the unworked colour.
    if (auto c = custom_.find(key); c != custom_.end()) return c->second;
    auto w = worked_.find(key);
    if (w == worked_.end()) return std::string(UNWORKED_COLOR);
    if (view_ == ColorView::WorkedAreas) return std::string(WORKED_COLOR);
    if (w->second & kFilterMatch) return filter_color_;
    return std::string(UNWORKED_COLOR);
}

}  // namespace maps

