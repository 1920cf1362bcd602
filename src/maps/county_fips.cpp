#include "maps/county_fips.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <unordered_map>

#include "platform/text.h"

namespace {

constexpr std::pair<std::string_view, std::string_view> kStates[] = {
    {"AL", "01"}, {"AK", "02"}, {"AZ", "04"}, {"AR", "05"}, {"CA", "06"}, {"CO", "08"}, {"CT", "09"},
    {"DE", "10"}, {"DC", "11"}, {"FL", "12"}, {"GA", "13"}, {"HI", "15"}, {"ID", "16"}, {"IL", "17"},
    {"IN", "18"}, {"IA", "19"}, {"KS", "20"}, {"KY", "21"}, {"LA", "22"}, {"ME", "23"}, {"MD", "24"},
    {"MA", "25"}, {"MI", "26"}, {"MN", "27"}, {"MS", "28"}, {"MO", "29"}, {"MT", "30"}, {"NE", "31"},
    {"NV", "32"}, {"NH", "33"}, {"NJ", "34"}, {"NM", "35"}, {"NY", "36"}, {"NC", "37"}, {"ND", "38"},
    {"OH", "39"}, {"OK", "40"}, {"OR", "41"}, {"PA", "42"}, {"RI", "44"}, {"SC", "45"}, {"SD", "46"},
    {"TN", "47"}, {"TX", "48"}, {"UT", "49"}, {"VT", "50"}, {"VA", "51"}, {"WA", "53"}, {"WV", "54"},
    {"WI", "55"}, {"WY", "56"}, {"AS", "60"}, {"GU", "66"}, {"MP", "69"}, {"PR", "72"}, {"VI", "78"},
};

// The plain letter of a Latin-1 letter with an accent (U+00C0-U+00FF), 0 for the others.
char plain_letter(char32_t c) {
    static constexpr const char kPlain[] = "aaaaaaaceeeeiiiidnooooo/ouuuuyts"  // U+00C0-U+00DF
                                           "aaaaaaaceeeeiiiidnooooo/ouuuuyty"; // U+00E0-U+00FF
    if (c < 0xC0 || c > 0xFF) return 0;
    const char p = kPlain[c - 0xC0];
    return p == '/' ? 0 : p;
}

// Lower-case ASCII letters with accents and "ñ" made plain, blanks folded to one.
std::string folded(std::string_view name) {
    std::string s;
    s.reserve(name.size());
    name = text::trim_ascii(name);
    for (size_t i = 0; i < name.size();) {
        const text::CodePoint cp = text::decode_utf8_at(name, i);
        i += cp.length ? cp.length : 1;
        char c = 0;
        if (cp.valid && cp.value < 0x80) c = static_cast<char>(cp.value);
        else if (cp.valid) c = plain_letter(cp.value);
        if (c == 0) continue;
        c = text::lower_ascii(c);
        if (c == ' ' && (s.empty() || s.back() == ' ')) continue;
        s += c;
    }
    return s;
}

bool ends_with(const std::string& s, std::string_view end) {
    return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The folded name with a trailing area word cut off.
std::string county_key(std::string_view name) {
    std::string s = folded(name);
    for (std::string_view suffix : {" county", " parish", " borough"}) {
        if (ends_with(s, suffix)) {
            s.erase(s.size() - suffix.size());
            break;
        }
    }
    return s;
}

// "baltimore" of a name that says it is a city ("Baltimore City", "City of Roanoke",
// "St. Louis, City"); "" when it does not.
std::string city_base(const std::string& key) {
    for (std::string_view suffix : {", city", " city"})
        if (ends_with(key, suffix)) return key.substr(0, key.size() - suffix.size());
    if (key.rfind("city of ", 0) == 0 && key.size() > 8) return key.substr(8);
    return {};
}

// County codes by "SS|name", each list in ascending code order. The independent cities
// (Baltimore, St. Louis, Virginia's) have codes from 510 up, above every county of their state.
using CountyTable = std::unordered_map<std::string, std::vector<std::string>>;

}  // namespace

std::string state_fips_prefix(std::string_view state_code) {
    const std::string code = text::upper_ascii(text::trim_ascii(state_code));
    for (const auto& [st, fips] : kStates)
        if (st == code) return std::string(fips);
    return {};
}

adif::FipsLookup county_fips_lookup(const maps::BoundarySet& counties) {
    // "24|baltimore" -> {"24005", "24510"}
    auto table = std::make_shared<CountyTable>();
    table->reserve(counties.size());
    for (const maps::Feature& f : counties.list) {
        if (f.key.size() != 5 || !f.has_name || f.name.empty()) continue;
        auto& codes = (*table)[f.key.substr(0, 2) + "|" + county_key(f.name)];
        codes.insert(std::upper_bound(codes.begin(), codes.end(), f.key), f.key);
    }
    return [table](const std::string& state, const std::string& county) -> std::string {
        if (table->empty()) return {};
        const std::string prefix = state_fips_prefix(state);
        if (prefix.empty()) return {};
        const std::string key = county_key(county);
        auto find = [&](const std::string& name) -> const std::vector<std::string>* {
            auto it = table->find(prefix + "|" + name);
            return it == table->end() ? nullptr : &it->second;
        };
        const std::string base = city_base(key);
        if (base.empty()) {
            const auto* codes = find(key);
            return codes ? codes->front() : std::string();  // the county before a city of its name
        }
        if (const auto* codes = find(key); codes) return codes->front();  // "Carson City" is its name
        const auto* codes = find(base);
        return codes ? codes->back() : std::string();  // the city of the name
    };
}
