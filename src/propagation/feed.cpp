/*
 * Turns the body of a solar feed into a PropagationRecord of texts and derives the panel's wording
 * and size from it. parse_feed checks size, syntax and a single root, then walks the elements
 * below it once to fill the fields. The record keeps texts, so the panel prints them unchanged
 * while feed_number converts them just for the ratings. A computed rating also stands in when the
 * feed has no matching band condition. Bad bodies raise FeedError, while unreadable numbers become
 * 0.
 */
#include "propagation/feed.h"

#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <unordered_map>

#include <pugixml.hpp>

namespace propagation {

namespace {

constexpr const char* DASH = "\u2014";


// The element's own character data: its text and CDATA children before its first child element.
// `present` is false when it has none at all.
std::string own_text(const pugi::xml_node& el, bool& present) {
    std::string text;
    present = false;
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
        // Text after a child element is left out, so 12, a child and then 34 gives 12. Text and
        // CDATA pieces before it are joined.
        if (c.type() == pugi::node_element) break;
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            text += c.value();
            present = true;
        }
    }
    return text;
}

// A value as read: trimmed text, "—" when the element has no text or empty text.
std::string value_of(const pugi::xml_node& el) {
    bool present = false;
    std::string raw = own_text(el, present);
    // Tested before trimming: an element holding just blanks yields an empty string, while one
    // without text yields the dash.
    if (raw.empty()) return DASH;
    return trim(raw);
}

// The next element after n in document order, staying below root; null at the end.
pugi::xml_node next_in_document(pugi::xml_node n, const pugi::xml_node& root) {
    // Goes down first, then sideways, then up through the parents until one has a next sibling.
    // Reaching root ends the walk, so root's own siblings are not visited.
    if (pugi::xml_node c = n.first_child()) return c;
    while (n && n != root) {
        if (pugi::xml_node s = n.next_sibling()) return s;
        n = n.parent();
    }
    return {};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool contains(const std::string& hay, const char* needle) { return hay.find(needle) != std::string::npos; }

}  // namespace

std::string trim(std::string_view text) { return std::string(text::trim_unicode(text)); }

PropagationRecord parse_feed(std::string_view body) {
    if (body.empty()) throw FeedError("The solar feed reply is empty");
    if (body.size() > FEED_MAX_BYTES)
        throw FeedError("The solar feed reply is too large (" + std::to_string(body.size()) + " bytes)");

    pugi::xml_document doc;
    // Fragment mode keeps text and extra elements at the top level, so they can be refused below;
    // white-space-only text is kept because it counts as empty text rather than missing text.
    unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment;
    pugi::xml_parse_result res = doc.load_buffer(body.data(), body.size(), options, pugi::encoding_auto);
    if (!res)
        throw FeedError(std::string("The solar feed is not well-formed XML: ") + res.description() +
                        " at byte " + std::to_string(res.offset));
    pugi::xml_node root;
    int roots = 0;
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            root = c;
            ++roots;
        } else if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) && !trim(c.value()).empty()) {
            throw FeedError("The solar feed is not well-formed XML: text outside the root element");
        }
    }
    if (roots != 1)
        throw FeedError("The solar feed is not well-formed XML: " +
                        std::string(roots == 0 ? "no root element" : "more than one root element"));

    struct Single {
        const char* name;
        std::string PropagationRecord::*field;
        bool found = false;
    };
    Single singles[] = {{"solarflux", &PropagationRecord::sfi},
                        {"aindex", &PropagationRecord::a},
                        {"kindex", &PropagationRecord::k},
                        {"sunspots", &PropagationRecord::sunspots},
                        {"updated", &PropagationRecord::updated}};

    PropagationRecord rec;
    std::unordered_map<std::string, size_t> condition_at;  // key -> its place in rec.conditions
    for (Single& s : singles) rec.*s.field = DASH;
    for (pugi::xml_node n = next_in_document(root, root); n; n = next_in_document(n, root)) {
        if (n.type() != pugi::node_element) continue;
        std::string_view name = n.name();
        for (Single& s : singles) {
            if (!s.found && name == s.name) {
                rec.*s.field = value_of(n);
                // Set at the first match even when that element was empty, so later elements of
                // the same name are ignored.
                s.found = true;
            }
        }
        pugi::xml_node parent = n.parent();
        // A band counts only as a direct child of calculatedconditions, and that parent must lie
        // below root.
        if (name == "band" && parent != root && std::string_view(parent.name()) == "calculatedconditions") {
            // A name of 30m-20m and a time of day give the key "30m-20m day". A missing attribute
            // reads as empty text, and trim drops the space left over.
            std::string key = trim(std::string(n.attribute("name").value()) + " " + n.attribute("time").value());
            std::string value = value_of(n);
            // The current size is the index the new pair will get. A repeated key keeps its old
            // index, so its value is replaced there and the order stays first-seen.
            auto [it, added] = condition_at.try_emplace(key, rec.conditions.size());
            if (added)
                rec.conditions.emplace_back(std::move(key), std::move(value));
            else
                rec.conditions[it->second].second = std::move(value);
        }
    }
    return rec;
}

double feed_number(std::string_view text) {
    std::string t = trim(text);
    // s views t, so t must outlive it. The scan below fixes the accepted grammar before from_chars
    // runs, which alone would also take words such as inf and nan.
    std::string_view s = t;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t int_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    size_t int_digits = i - int_start;
    size_t frac_start = i, frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        frac_start = ++i;
        while (i < s.size() && is_digit(s[i])) ++i;
        frac_digits = i - frac_start;
    }
    if (int_digits + frac_digits == 0) return 0.0;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
        size_t exp_start = i;
        while (i < s.size() && is_digit(s[i])) {
            // Stops growing at nine digits, so a very long exponent cannot overflow the integer.
            if (exponent < 100000000) exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (i == exp_start) return 0.0;
        if (exp_negative) exponent = -exponent;
    }
    if (i != s.size()) return 0.0;

    // from_chars refuses a leading plus, so the sign is left out here and applied at the end.
    std::string_view unsigned_part = s.substr(int_start);
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), value,
                                     std::chars_format::general);
    // This code covers both overflow and underflow and leaves value unset, so the digits must tell
    // them apart.
    if (ec == std::errc::result_out_of_range) {
        // Past what a double holds: decide by the number's decimal magnitude.
        long long magnitude = exponent;
        size_t lead = int_start;
        while (lead < int_start + int_digits && s[lead] == '0') ++lead;
        if (lead < int_start + int_digits) {
            // Digits from the first nonzero one up to the point add to the exponent: 1e400 gives
            // 400 + 1 = 401, hence HUGE_VAL.
            magnitude += static_cast<long long>(int_start + int_digits - lead);
        } else {
            size_t z = frac_start;
            while (z < frac_start + frac_digits && s[z] == '0') ++z;
            // Zeros right after the point lower it: 0.001e-400 gives -400 - 2 = -402, hence 0.
            magnitude -= static_cast<long long>(z - frac_start);
        }
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    } else if (ec != std::errc() || ptr != unsigned_part.data() + unsigned_part.size()) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::string geomagnetic_rating(double kp) {
    if (kp < 3) return "Quiet";
    if (kp < 5) return "Unsettled";
    return "Storm";
}

std::string high_band_rating(double sfi, double kp) {
    // Both limits must hold: a flux of 160 with Kp 4.5 misses Good and falls to Fair, and with Kp
    // 5 to Poor.
    if (sfi >= 150 && kp < 4) return "Good";
    if (sfi >= 100 && kp < 5) return "Fair";
    return "Poor";
}

std::string low_band_rating(double kp) {
    if (kp < 4) return "Good";
    if (kp < 6) return "Fair";
    return "Poor";
}

std::string day_condition(const BandConditions& conditions, const std::string& fallback) {
    for (const auto& [key, value] : conditions) {
        std::string k = text::lower_ascii(key);
        // The key "30m-20m day" matches and "17m-15m day" does not; the first match in list order
        // wins.
        if (contains(k, "day") && (contains(k, "20") || contains(k, "30"))) return value;
    }
    return fallback;
}

std::string night_condition(const BandConditions& conditions, const std::string& fallback) {
    for (const auto& [key, value] : conditions) {
        std::string k = text::lower_ascii(key);
        if (contains(k, "night") && (contains(k, "80") || contains(k, "40"))) return value;
    }
    return fallback;
}

std::vector<std::string> panel_lines(const std::optional<PropagationRecord>& record) {
    if (!record)
        return {"LIVE HF PROPAGATION", "Waiting for solar data\u2026", "Map and day/night remain available offline."};
    const PropagationRecord& r = *record;
    // The numbers serve the ratings alone; the lines below print the record's own texts. With SFI
    // 152 and K 3 both band ratings are Good and the field is Quiet.
    double sfi = feed_number(r.sfi);
    double kp = feed_number(r.k);
    std::string high = high_band_rating(sfi, kp);
    std::string low = low_band_rating(kp);
    return {
        "LIVE HF PROPAGATION",
        "SFI " + r.sfi + "   Sunspots " + r.sunspots,
        "A " + r.a + "   K " + r.k + "   Geomagnetic: " + geomagnetic_rating(kp),
        "Day 20\u201310m: " + day_condition(r.conditions, high) + "   High bands: " + high,
        "Night 80\u201340m: " + night_condition(r.conditions, low) + "   Low bands: " + low,
        "Updated: " + r.updated,
    };
}

PanelBox panel_box(double width, size_t lines) {
    PanelBox b;
    // Width 1000 gives a box from 700 to 990. On a canvas narrower than 310 the left edge stays at
    // 10 and the box shrinks.
    b.x1 = std::max(10.0, width - 300);
    b.y1 = 58;
    b.x2 = width - 10;
    // Each line adds 18 to a fixed 20: six lines end at 58 + 20 + 108 = 186, three at 132.
    b.y2 = b.y1 + 20 + 18 * static_cast<double>(lines);
    return b;
}

std::string updated_status(const PropagationRecord& r) {
    return "Propagation updated \u2022 SFI " + r.sfi + " \u2022 A " + r.a + " \u2022 K " + r.k;
}

std::string failed_status(const std::string& error) {
    return "Live propagation unavailable; offline map remains active. " + error;
}

}  // namespace propagation
