#include "platform/text.h"

namespace text {

namespace {

// The white-space characters beyond ASCII, as UTF-8.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

bool narrow_space(unsigned char c) { return is_ascii_space(c) || (c >= 0x1C && c <= 0x1F); }

}  // namespace

size_t unicode_space_prefix(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s.front());
    if (c < 0x80) return narrow_space(c) ? 1 : 0;
    for (std::string_view w : kWideSpaces)
        if (s.starts_with(w)) return w.size();
    return 0;
}

size_t unicode_space_suffix(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s.back());
    if (c < 0x80) return narrow_space(c) ? 1 : 0;
    for (std::string_view w : kWideSpaces)
        if (s.ends_with(w)) return w.size();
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

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

CodePoint decode_utf8_at(std::string_view s, size_t i) {
    constexpr CodePoint bad{0xFFFD, 1};
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const size_t left = s.size() - i;
    const unsigned char c = b(0);
    if (c < 0x80) return {c, 1};
    size_t n;
    char32_t v, min;
    if (c >= 0xC2 && c <= 0xDF) n = 2, v = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, v = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, v = c & 0x07, min = 0x10000;
    else return bad;
    if (left < n) return bad;
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return bad;
        v = (v << 6) | (b(k) & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return bad;
    return {v, n};
}

std::string thousands(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (count && count % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return n < 0 ? "-" + out : out;
}

}  // namespace text
