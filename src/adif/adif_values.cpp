/*
 * Checks locators and state codes character by character, with plain ASCII comparisons that do not
 * depend on the locale. Letter case is folded only for the comparison, so a value that passes may
 * still be in lower case. The DXCC number decides whether a state is looked up in a fixed table or
 * only tested for its shape.
 */
#include "adif/adif_values.h"

#include <algorithm>
#include <iterator>

namespace adif {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool letter_in(char c, char first, char last) { return upper(c) >= first && upper(c) <= last; }
bool digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kUsStates[] = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS", "KY",
    "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH",
    "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};
constexpr std::string_view kCanada[] = {"NS", "QC", "ON", "MB", "SK", "AB", "BC", "NT", "NB", "NL", "YT", "PE", "NU"};

template <size_t N>
bool listed(const std::string_view (&codes)[N], std::string_view s) {
    // Must come before s[0] and s[1] are read; an empty state ends here too.
    if (s.size() != 2) return false;
    const char k[2] = {upper(s[0]), upper(s[1])};
    return std::find(std::begin(codes), std::end(codes), std::string_view(k, 2)) != std::end(codes);
}

}  // namespace

bool valid_gridsquare(std::string_view g) {
    // Settling the length first makes the indexing below safe: "FN31pr" goes through the first
    // three tests and skips the last.
    if (g.size() != 2 && g.size() != 4 && g.size() != 6 && g.size() != 8) return false;
    if (!letter_in(g[0], 'A', 'R') || !letter_in(g[1], 'A', 'R')) return false;
    if (g.size() >= 4 && (!digit(g[2]) || !digit(g[3]))) return false;
    if (g.size() >= 6 && (!letter_in(g[4], 'A', 'X') || !letter_in(g[5], 'A', 'X'))) return false;
    if (g.size() == 8 && (!digit(g[6]) || !digit(g[7]))) return false;
    return true;
}

bool valid_state(std::string_view s, int dxcc) {
    if (dxcc == 291 || dxcc == 6 || dxcc == 110) return listed(kUsStates, s);
    if (dxcc == 1) return listed(kCanada, s);
    // Entity 0 also gets here.
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (!digit(c) && !letter_in(c, 'A', 'Z')) return false;
    return true;
}

}  // namespace adif
