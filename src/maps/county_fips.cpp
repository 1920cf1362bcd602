/*
 * Builds a hash table from state code and cleaned county name to county key, and returns a closure
 * that searches it. Boundary names and queried names both pass through county_key, so a change to
 * that clean-up affects both sides alike.
 */
#include "maps/county_fips.h"

#include <memory>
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

// Lower-case ASCII letters; the trailing area word cut off.
std::string county_key(std::string_view name) {
    std::string s(text::trim_ascii(name));
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Each suffix starts with a blank and must leave something before it, so a name that is just
    // "County" stays whole. At most one suffix is cut.
    for (std::string_view suffix : {" county", " parish", " borough"}) {
        if (s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
            s.erase(s.size() - suffix.size());
            break;
        }
    }
    return s;
}

}  // namespace

std::string state_fips_prefix(std::string_view state_code) {
    const std::string code = text::upper_ascii(text::trim_ascii(state_code));
    for (const auto& [st, fips] : kStates)
        if (st == code) return std::string(fips);
    return {};
}

adif::FipsLookup county_fips_lookup(const maps::BoundarySet& counties) {
    // "09|hartford" -> "09003"
    auto table = std::make_shared<std::unordered_map<std::string, std::string>>();
    table->reserve(counties.size());
    for (const maps::Feature& f : counties.list) {
        // The first two characters of the key serve as the state code below, so keys of another
        // length are left out, as are unnamed features.
        if (f.key.size() != 5 || !f.has_name || f.name.empty()) continue;
        // emplace keeps the first entry when two features of a state clean up to the same name.
        table->emplace(f.key.substr(0, 2) + "|" + county_key(f.name), f.key);
    }
    // The closure shares ownership of the table and holds no reference to the boundary set, so it
    // can outlive it.
    return [table](const std::string& state, const std::string& county) -> std::string {
        if (table->empty()) return {};
        const std::string prefix = state_fips_prefix(state);
        if (prefix.empty()) return {};
        auto it = table->find(prefix + "|" + county_key(county));
        return it == table->end() ? std::string() : it->second;
    };
}
