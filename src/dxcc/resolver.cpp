// Callsign -> entity. See resolver.h.
#include "dxcc/resolver.h"

#include <algorithm>
#include <array>

namespace dxcc {

namespace {

// Both limits bound the fixed buffers in resolve(); a call that exceeds either gives nullopt, not
// a shortened call.
constexpr size_t kMaxCall = 48;
constexpr size_t kMaxParts = 6;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

// Marks after a "/" that say how, not where, the station operates.
bool is_modifier(std::string_view s) {
    static constexpr std::string_view kMarks[] = {"P", "M", "A", "B", "R", "QRP", "QRPP", "LGT",
                                                  "LH", "J", "AG", "AE", "KT", "YOTA", "JOTA"};
    return std::find(std::begin(kMarks), std::end(kMarks), s) != std::end(kMarks);
}

// Identity (number, name, primary prefix) comes from the DXCC parent, while zones, continent and
// position come from the matched entity or from the rule's overrides. For a Sicilian prefix this
// gives Italy's name with Sicily's coordinates.
Entity make_entity(const CtyTable& table, const PrefixRule& rule) {
    const auto& entities = table.entities();
    const CtyEntity& matched = entities[rule.entity];
    const CtyEntity& home = entities[table.dxcc_parent(rule.entity)];
    Entity e;
    e.dxcc = home.dxcc;
    e.name = home.name;
    e.primary_prefix = home.primary_prefix;
    e.continent = rule.continent[0] ? std::string(rule.continent, 2) : matched.continent;
    // Unset zones are -1, and the test for > 0 makes a zone of 0 fall back to the entity's as
    // well.
    e.cq_zone = rule.cq_zone > 0 ? rule.cq_zone : matched.cq_zone;
    e.itu_zone = rule.itu_zone > 0 ? rule.itu_zone : matched.itu_zone;
    e.lat = rule.has_latlon ? rule.lat : matched.lat;
    e.lon = rule.has_latlon ? rule.lon : matched.lon;
    e.utc_offset = rule.has_utc_offset ? rule.utc_offset : matched.utc_offset;
    return e;
}

// Guantanamo Bay's "KG4" prefix covers only KG4 + two letters; other KG4 calls are US calls of
// the fourth call area.
bool kg4_not_guantanamo(const CtyTable& table, std::string_view call, std::string_view prefix,
                        const PrefixRule& rule) {
    if (prefix != "KG4" || table.entities()[rule.entity].primary_prefix != "KG4") return false;
    // The caller passes a prefix cut from the start of call, so call has at least three characters
    // here and substr cannot throw.
    std::string_view suffix = call.substr(3);
    return !(suffix.size() == 2 && is_letter(suffix[0]) && is_letter(suffix[1]));
}

// Longest prefix of `text`; `call_rules` applies the KG4 rule (text is a whole call).
const PrefixRule* longest(const CtyTable& table, std::string_view text, bool call_rules) {
    // Starting at the table's longest prefix skips lengths that cannot match. Each miss drops one
    // character from the end, so the first hit is the longest.
    size_t n = std::min(text.size(), table.longest_prefix_length());
    for (; n > 0; --n) {
        std::string_view p = text.substr(0, n);
        const PrefixRule* r = table.prefix(p);
        if (!r) continue;
        // A refused KG4 match keeps shortening instead of giving up: KG4ABC goes on to try "KG"
        // and then "K".
        if (call_rules && kg4_not_guantanamo(table, text, p, *r)) continue;
        return r;
    }
    return nullptr;
}

// use_exact is false when a call-area digit was dropped, because an exact entry describes the
// station at its home place.
const PrefixRule* resolve_call(const CtyTable& table, std::string_view call, bool use_exact) {
    if (use_exact)
        if (const PrefixRule* r = table.exact(call)) return r;
    return longest(table, call, true);
}

}  // namespace

std::optional<Entity> resolve(const CtyTable& table, std::string_view callsign) {
    if (table.entities().empty()) return std::nullopt;
    // Normalise into a fixed buffer: upper-case ASCII, no blanks, only A-Z 0-9 and "/".
    std::array<char, kMaxCall> buf;
    size_t len = 0;
    for (char c : callsign) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!is_letter(c) && !is_digit(c) && c != '/') return std::nullopt;
        // The length is counted after blanks are dropped, so padding does not use up the limit.
        if (len == kMaxCall) return std::nullopt;
        buf[len++] = c;
    }
    // Split at "/", dropping empty parts, and rebuild the call with single slashes.
    std::array<std::string_view, kMaxParts> parts;
    size_t count = 0;
    std::array<char, kMaxCall> joined_buf;
    size_t joined_len = 0;
    for (size_t i = 0; i < len;) {
        size_t j = i;
        while (j < len && buf[j] != '/') ++j;
        if (j > i) {
            if (count == kMaxParts) return std::nullopt;
            if (joined_len) joined_buf[joined_len++] = '/';
            // The parts are views into joined_buf, laid out one after another with one slash
            // between them; the lookup of the shortened call below relies on that. The joined text
            // is no longer than the normalised one, so the same buffer size is enough.
            std::copy(buf.begin() + i, buf.begin() + j, joined_buf.begin() + joined_len);
            parts[count++] = std::string_view(joined_buf.data() + joined_len, j - i);
            joined_len += j - i;
        }
        i = j + 1;
    }
    if (count == 0) return std::nullopt;
    std::string_view joined(joined_buf.data(), joined_len);
    // Text without any digit is not taken for a callsign, even if its first letters match a
    // prefix.
    if (std::none_of(joined.begin(), joined.end(), is_digit)) return std::nullopt;

    // Counting starts at the second part, so a leading "MM/" is still treated as a prefix.
    for (size_t k = 1; k < count; ++k)
        if (parts[k] == "MM" || parts[k] == "AM") return std::nullopt;

    // The whole call is looked up before any mark is dropped, so an exact entry that itself
    // contains a slash wins over the portable rules.
    if (const PrefixRule* r = table.exact(joined)) return make_entity(table, *r);

    // Drop trailing marks; a call-area digit keeps the entity but not the home exact entry.
    bool area_digit = false;
    // The first part is kept whatever it is. G4ABC/4/P loses "P", then "4", which leaves G4ABC
    // with area_digit set.
    while (count > 1 && (is_modifier(parts[count - 1]) || all_digits(parts[count - 1]))) {
        if (all_digits(parts[count - 1])) area_digit = true;
        --count;
    }
    const PrefixRule* rule = nullptr;
    if (count == 1) {
        rule = resolve_call(table, parts[0], !area_digit);
    } else {
        if (!area_digit) {
            // This view runs from the first kept part to the last, slashes included, so an exact
            // entry for a portable call is found even after a mark such as "/P" was dropped.
            std::string_view rest(parts[0].data(), parts[count - 1].data() + parts[count - 1].size() - parts[0].data());
            if (const PrefixRule* r = table.exact(rest)) return make_entity(table, *r);
        }
        std::string_view a = parts[0], b = parts[1];
        // On equal lengths the first part is the place. VP8/G4ABC compares 3 with 5 and picks VP8;
        // W1AW/KH6 compares 4 with 3 and picks KH6.
        bool a_is_place = a.size() <= b.size();
        std::string_view place = a_is_place ? a : b;
        std::string_view call = a_is_place ? b : a;
        // The KG4 rule is off because the place is not a whole call: a bare "KG4" has no
        // two-letter suffix and would be refused.
        rule = longest(table, place, false);
        if (!rule) rule = resolve_call(table, call, !area_digit);
    }
    if (!rule) return std::nullopt;
    return make_entity(table, *rule);
}

}  // namespace dxcc
