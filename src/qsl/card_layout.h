// The fixed layout of a QSL card: settings record, palettes, detail grid, text rules and the
// picture-fit arithmetic. Pure functions, no drawing; any thread.
// Kept apart from the drawing so every rule of the card can be unit-tested on its own.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qsl {

inline constexpr int CARD_W = 1600;
inline constexpr int CARD_H = 1000;

// Every text the renderer reads, as the card maker's controls hold them.
struct CardSettings {
    std::string my_call = "Q7PLX";
    std::string to_call;
    std::string date, time, frequency, mode;
    std::string rst = "59";
    std::string grid, county, country, pota;
    std::string message = "Thanks for the QSO! 73";
    std::string template_name = "Classic Radio";
    std::string clipart = "Radio Tower";
    std::string custom_image_use = "Clip Art";
    std::string font = "Arial";
    std::string font_size = "42";
    std::string text_color = "#ffffff";
    std::string background = "#0b2a4a";
    bool bold = true;
    bool italic = false;
    std::string custom_image_path;  // the stored user picture; "" for none
};

struct Rgb {
    unsigned char r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// "#rrggbb" (either case) to a colour; anything else reads as black.
Rgb parse_color(std::string_view text);

struct Palette {
    std::string background;
    std::string accent;
};
// The template's background and accent; unknown names take the "Classic Radio" pair.
Palette palette_for(const std::string& template_name, const std::string& user_background);

// Template and clip-art names, in the order the card maker offers them.
const std::vector<std::string>& template_names();
const std::vector<std::string>& clipart_names();
const std::vector<std::string>& font_families();

// The callsign size: whole number with blanks and sign allowed, 42 when empty or unparsable,
// clamped to 24..96. The callsign font is twice this.
int callsign_size(std::string_view font_size);

// "#162a3a" in place of white on the light templates; every other colour unchanged.
std::string corrected_text_color(const std::string& template_name, const std::string& text_color);

std::string trim(std::string_view s);
std::string upper(std::string_view s);

std::string card_callsign(const CardSettings& s);  // trimmed, upper-cased, or "YOUR CALL"
std::string title_line(const CardSettings& s);     // "QSL CONFIRMING CONTACT WITH  {call}"
std::string message_line(const CardSettings& s);   // as typed, or the default thanks
inline constexpr const char* FOOTER = "Halvoran Software \u2022 Q7PLX \u2022 Amateur Radio Logbook";

struct Detail {
    std::string label;
    std::string value;  // as typed; "—" when empty
    int x, label_y, value_y;
};
std::array<Detail, 9> details(const CardSettings& s);

struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
};
// Shrinks (w, h) to fit within (box_w, box_h) keeping the aspect ratio, never enlarging; of the two
// neighbouring whole sizes the one closest to the original aspect ratio.
Size fit_within(int w, int h, int box_w, int box_h);

struct Crop {
    double x = 0, y = 0, w = 0, h = 0;  // the part of the source that is scaled to the target
};
// The centred part of a (w, h) picture that, scaled, covers (target_w, target_h) exactly.
Crop cover_crop(int w, int h, int target_w, int target_h);

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
// Top-left corner of the user's picture used as clip art, for its fitted size.
Point clipart_picture_origin(Size fitted);
inline constexpr int CLIPART_BOX_W = 430;
inline constexpr int CLIPART_BOX_H = 500;

// The opacity mapping of the picture used as clip art: whole part of a × 0.62.
inline int clipart_alpha(int a) { return a * 62 / 100; }

}  // namespace qsl
