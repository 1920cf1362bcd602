/*
 * Classifies white space, trims, changes ASCII case, and converts between UTF-8 bytes and code
 * points. The Unicode trim peels one character at a time off either end, and finds wide spaces
 * through the same strict decoder that other callers use, so malformed bytes are never taken for
 * white space. The functions keep no state, and the trims return views into the caller's text,
 * which must outlive them.
 */
#include "platform/text.h"

namespace text {

namespace {

// Adds the four separators U+001C..U+001F, which trim_ascii leaves in place and trim_unicode
// removes.
bool narrow_space(unsigned char c) { return is_ascii_space(c) || (c >= 0x1C && c <= 0x1F); }

}  // namespace

bool is_wide_space(char32_t c) {
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

size_t unicode_space_prefix(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s.front());
    if (c < 0x80) return narrow_space(c) ? 1 : 0;
    const CodePoint cp = decode_utf8_at(s, 0);
    return cp.valid && is_wide_space(cp.value) ? cp.length : 0;
}

size_t unicode_space_suffix(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s.back());
    if (c < 0x80) return narrow_space(c) ? 1 : 0;
    // The wide spaces are two or three bytes long.
    for (size_t len = 2; len <= 3 && len <= s.size(); ++len) {
        // Decodes forward from two, then three bytes before the end. The character must also
        // finish exactly at the end: in C2 A0 80 the no-break space at the front is two bytes
        // long, not three, so nothing is trimmed.
        const CodePoint cp = decode_utf8_at(s, s.size() - len);
        if (cp.valid && cp.length == len && is_wide_space(cp.value)) return len;
    }
    return 0;
}

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string_view trim_unicode(std::string_view s) {
    while (size_t k = unicode_space_prefix(s)) s.remove_prefix(k);
    while (size_t k = unicode_space_suffix(s)) s.remove_suffix(k);
    return s;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower_ascii(c);
    return out;
}

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

CodePoint decode_utf8_at(std::string_view s, size_t i) {
    // Past the end this gives -1, which fails the range checks below, so a cut-off sequence needs
    // no separate test.
    const auto at = [&](size_t k) -> int { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1; };
    const int c = at(0);
    if (c < 0x80) return {static_cast<char32_t>(c), 1, true};
    int lo = 0x80, hi = 0xBF;  // allowed range of the second byte: no overlong forms, surrogates or > U+10FFFF
    size_t len = 0;
    char32_t v = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, v = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, v = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0 and C1 (which could only start overlong forms) and F5 and above
        // cannot start a character.
        return {0xFFFD, 1, false};
    }
    for (size_t k = 1; k < len; ++k) {
        const int b = at(k);
        const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        // Covers the good bytes before the bad one, which is itself decoded next: E2 82 at the end
        // of the text gives length 2, and E0 80 gives 1.
        if (!ok) return {0xFFFD, k, false};
        // For E2 82 AC the value goes 2, then 0x82, then 0x20AC.
        v = (v << 6) | (b & 0x3F);
    }
    return {v, len, true};
}

// Surrogates and values above U+10FFFF are not checked for, so the caller must pass a scalar
// value.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string thousands(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // Counted from the right and added only when another digit follows: 1234567 gives
        // 1,234,567 and 100 gets no leading comma.
        if (count && count % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return n < 0 ? "-" + out : out;
}

}  // namespace text
