// The solar-terrestrial feed: parsing its XML body into a PropagationRecord, the ratings of the
// geomagnetic field and the HF bands, and the panel's lines and box. Pure functions, any thread;
// they exist so a saved reply is a test fixture and the panel's texts are checked without Tk.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Band conditions in their first-seen order; a repeated key replaces the value in place.
using BandConditions = std::vector<std::pair<std::string, std::string>>;

// The figures of one successful fetch, as received (trimmed texts, "—" when missing or empty).
struct PropagationRecord {
    std::string sfi, a, k, sunspots, updated;
    BandConditions conditions;
    bool operator==(const PropagationRecord&) const = default;
};

namespace propagation {

// A body that cannot be read as a feed (empty, too large, not well-formed XML).
class FeedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bodies above this are refused: a real feed is a few kilobytes, and one huge value would slow
// every map redraw that shows it.
inline constexpr size_t FEED_MAX_BYTES = 256 * 1024;

// Parses the whole body; throws FeedError with a readable text.
PropagationRecord parse_feed(std::string_view body);

// Removes leading and trailing white space (ASCII and the Unicode blanks such as U+00A0).
std::string trim(std::string_view text);

// The text as a decimal number (surrounding white space ignored): optional sign, digits,
// optional decimal point and exponent; anything else ("—", "No Report", "inf") is 0.
// Locale-independent.
double feed_number(std::string_view text);

std::string geomagnetic_rating(double kp);           // "Quiet", "Unsettled" or "Storm"
std::string high_band_rating(double sfi, double kp);  // "Good", "Fair" or "Poor"
std::string low_band_rating(double kp);               // "Good", "Fair" or "Poor"

// The first condition whose key holds "day" (any case) and "20" or "30"; else fallback.
std::string day_condition(const BandConditions& conditions, const std::string& fallback);
// The first condition whose key holds "night" (any case) and "80" or "40"; else fallback.
std::string night_condition(const BandConditions& conditions, const std::string& fallback);

// The panel's lines: three waiting lines without a record, six data lines with one.
std::vector<std::string> panel_lines(const std::optional<PropagationRecord>& record);

// The panel's box in canvas pixels for a canvas `width` wide and `lines` lines of text.
struct PanelBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
PanelBox panel_box(double width, size_t lines);

// Status line texts of a successful and of a failed fetch.
std::string updated_status(const PropagationRecord& record);
std::string failed_status(const std::string& error);

}  // namespace propagation
