// Fill colours of map areas: the band and mode tables, the colour views, custom area colours and
// the country-name clean-up that lets a logged country meet its map feature. Pure, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace maps {

using ColorEntry = std::pair<std::string_view, std::string_view>;

// In filter-list order.
inline constexpr std::array<ColorEntry, 14> BAND_COLORS{{
    {"160m", "#7b1fa2"}, {"80m", "#3949ab"}, {"60m", "#00897b"}, {"40m", "#43a047"},
    {"30m", "#7cb342"},  {"20m", "#f9a825"}, {"17m", "#fb8c00"}, {"15m", "#f4511e"},
    {"12m", "#e53935"},  {"10m", "#d81b60"}, {"6m", "#8e24aa"},  {"2m", "#1e88e5"},
    {"70cm", "#00acc1"}, {"Other", "#6d4c41"},
}};
inline constexpr std::array<ColorEntry, 9> MODE_COLORS{{
    {"SSB", "#1565c0"}, {"CW", "#2e7d32"},   {"FM", "#6a1b9a"},      {"AM", "#ef6c00"},    {"FT8", "#c62828"},
    {"FT4", "#ad1457"}, {"RTTY", "#00838f"}, {"DIGITAL", "#455a64"}, {"Other", "#6d4c41"},
}};

inline constexpr std::string_view UNWORKED_COLOR = "#f7f3e8";
inline constexpr std::string_view WORKED_COLOR = "#2eaf62";
inline constexpr std::string_view UNLISTED_COLOR = "#6d4c41";

// The colour view of the map: what an area's fill tells.
enum class ColorView : uint8_t { WorkedAreas, Band, Mode };

inline constexpr std::string_view VIEW_WORKED = "Worked areas";
inline constexpr std::string_view VIEW_BAND = "Band";
inline constexpr std::string_view VIEW_MODE = "Mode";

// The view a text of the "Color view:" box names ("Worked areas" for any other text).
ColorView color_view_of(std::string_view text);
// The box's text of a view.
std::string_view color_view_text(ColorView view);

// Trimmed, lower-cased (every letter), "." removed, white space runs joined by one blank, then
// the aliases usa/us/united states -> united states of america and uk -> united kingdom.
std::string normalize_country(std::string_view name);

// "WORLD:" + normalize_country(name): the area key of a country.
std::string country_area_key(std::string_view name);

// The filter entries of a colour view: bands, modes, or just "All".
std::vector<std::string> filter_entries(ColorView view);

// Colour decisions of one redraw: the view, the filter, the custom colours and the worked rows
// grouped by area key.
class AreaColors {
public:
    AreaColors(ColorView view, std::string filter, std::map<std::string, std::string> custom);
    // One worked row of the area `key`.
    void add_worked(const std::string& key, std::string_view band, std::string_view mode);
    std::string color(const std::string& key) const;

private:
    enum : unsigned char { kMatch = 1, kFilterMatch = 2 };
    ColorView view_;
    std::string filter_;
    std::string filter_color_;
    std::map<std::string, std::string> custom_;
    std::unordered_map<std::string, unsigned char> worked_;
};

}  // namespace maps
