// Text helpers shared by every feature: the named trims (ASCII white space, Unicode white space),
// ASCII upper-casing, one UTF-8 decoder and the thousands form of counts. Pure, any thread.
// It exists so each rule about text is written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// ASCII white space: blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The Unicode white-space characters beyond ASCII: U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_wide_space(char32_t c);

// Length of the Unicode white-space character at the start (or end) of s, 0 when there is none.
// The set: the ASCII white space, U+001C..U+001F and the wide spaces above.
size_t unicode_space_prefix(std::string_view s);
size_t unicode_space_suffix(std::string_view s);

std::string_view trim_ascii(std::string_view s);
std::string_view trim_unicode(std::string_view s);
std::string upper_ascii(std::string_view s);

// ASCII letters A-Z to lower case; every other byte (UTF-8 included) unchanged.
constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lower_ascii(std::string_view s);

// One code point of UTF-8 at s[i] (i < s.size()): its value and byte length. Where no
// well-formed, shortest-form sequence of a scalar value starts, valid is false, value is U+FFFD
// and length covers the maximal invalid subpart (at least 1 byte), the unit one U+FFFD replaces.
struct CodePoint {
    char32_t value;
    size_t length;
    bool valid;
};
CodePoint decode_utf8_at(std::string_view s, size_t i);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);

// "1,234" for counts of parks and counties.
std::string thousands(long long n);

}  // namespace text
