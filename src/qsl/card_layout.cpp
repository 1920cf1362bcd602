/*
 * Works out the card's colours, texts, sizes and positions without drawing anything. The functions
 * share no changing state, so they can be called in any order; the fixed name lists are built once
 * on first use. Malformed colours and sizes and empty texts yield a default or a placeholder
 * instead of an error. Two scaling helpers serve pictures that must fit inside a box or cover it.
 */
#include "qsl/card_layout.h"

#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qsl {

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Accepts # and six hex digits in either case; anything else gives a default Rgb. #19c5ff becomes
// 1 * 16 + 9 = 25, 12 * 16 + 5 = 197 and 255.
Rgb parse_color(std::string_view t) {
    if (t.size() != 7 || t[0] != '#') return {};
    int v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = hex_digit(t[i + 1]);
        if (v[i] < 0) return {};
    }
    return {static_cast<unsigned char>(v[0] * 16 + v[1]), static_cast<unsigned char>(v[2] * 16 + v[3]),
            static_cast<unsigned char>(v[4] * 16 + v[5])};
}

Palette palette_for(const std::string& name, const std::string& user_background) {
    if (name == "Night Sky") return {"#050b24", "#ffd54f"};
    if (name == "POTA Outdoors") return {"#143d26", "#8bc34a"};
    if (name == "Clean White") return {"#f7f7f2", "#1565c0"};
    if (name == "Vintage QSL") return {"#d8c39b", "#7a3e14"};
    // Any other name, Classic Radio included, takes the user's background; the named templates
    // above ignore it.
    return {user_background, "#19c5ff"};
}

const std::vector<std::string>& template_names() {
    static const std::vector<std::string> v{"Classic Radio", "Night Sky", "POTA Outdoors", "Clean White",
                                            "Vintage QSL"};
    return v;
}
const std::vector<std::string>& clipart_names() {
    static const std::vector<std::string> v{"Radio Tower",     "Yagi Antenna",   "Morse Key", "Halvoran Emblem",
                                            "POTA Trees",      "Your Own Image", "None"};
    return v;
}
const std::vector<std::string>& font_families() {
    static const std::vector<std::string> v{"Arial",       "Segoe UI",      "Times New Roman",
                                            "Courier New", "Comic Sans MS", "Impact"};
    return v;
}

std::string trim(std::string_view s) { return std::string(text::trim_ascii(s)); }

std::string upper(std::string_view s) { return text::upper_ascii(s); }

int callsign_size(std::string_view text) {
    std::string t = trim(text);
    int value = 42;
    if (!t.empty()) {
        std::string_view v = t;
        bool negative = false;
        if (v.front() == '+' || v.front() == '-') {
            negative = v.front() == '-';
            v.remove_prefix(1);
        }
        long long n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The sign was taken off above because from_chars refuses a plus; a second sign, as in
        // --5, is refused here since from_chars would read -5. Text that is no number keeps 42,
        // while 500 ends as 96 and -5 as 24.
        if (!v.empty() && v.front() != '+' && v.front() != '-' && ec == std::errc() && end == v.data() + v.size())
            value = static_cast<int>(std::clamp<long long>(negative ? -n : n, -1000, 1000));
        else if (ec == std::errc::result_out_of_range && end == v.data() + v.size())
            value = negative ? 24 : 96;
    }
    return std::clamp(value, 24, 96);
}

std::string corrected_text_color(const std::string& template_name, const std::string& text_color) {
    // White text would hardly show on these two light backgrounds, so it turns dark, in whichever
    // case it was written; other colours stay.
    if ((template_name == "Clean White" || template_name == "Vintage QSL") &&
        std::string_view(text_color).size() == 7) {
        const std::string lower = text::lower_ascii(text_color);
        if (lower == "#ffffff") return "#162a3a";
    }
    return text_color;
}

std::string card_callsign(const CardSettings& s) {
    std::string call = upper(trim(s.my_call));
    return call.empty() ? "YOUR CALL" : call;
}

std::string title_line(const CardSettings& s) {
    std::string call = upper(trim(s.to_call));
    return "QSL CONFIRMING CONTACT WITH  " + (call.empty() ? std::string("____________") : call);
}

std::string message_line(const CardSettings& s) {
    return s.message.empty() ? std::string("Thanks for the QSO! 73") : s.message;
}

std::array<Detail, 9> details(const CardSettings& s) {
    const std::pair<const char*, const std::string*> pairs[9] = {
        {"DATE (UTC)", &s.date}, {"TIME (UTC)", &s.time}, {"FREQUENCY / BAND", &s.frequency},
        {"MODE", &s.mode},       {"RST", &s.rst},         {"GRID", &s.grid},
        {"LOCATION", &s.county}, {"COUNTRY", &s.country}, {"POTA", &s.pota}};
    std::array<Detail, 9> out;
    for (int i = 0; i < 9; ++i) {
        // Three columns 480 apart and three rows 120 apart: i = 4, RST, falls in column 1 and row
        // 1 and gets the coordinates 570, 470 and 508.
        int column = i % 3, row = i / 3;
        const std::string& v = *pairs[i].second;
        out[i] = Detail{pairs[i].first, v.empty() ? std::string("\u2014") : v, 90 + 480 * column, 350 + 120 * row,
                        350 + 120 * row + 38};
    }
    return out;
}

namespace {
// Of floor and ceil of `exact`, the one giving the aspect closest to `aspect` (as other/this).
int closest_side(double exact, double other, double aspect, bool other_over_this) {
    int lo = std::max(1, static_cast<int>(std::floor(exact)));
    int hi = std::max(1, static_cast<int>(std::ceil(exact)));
    auto err = [&](int v) { return std::fabs((other_over_this ? other / v : v / other) - aspect); };
    return err(hi) <= err(lo) ? hi : lo;
}
}  // namespace

// Shrinks to the box and never enlarges. One side fills the box and the other is rounded to keep
// the aspect: 1000 by 333 in a 500 by 500 box gives 166.5, where 167 comes closer to the aspect
// 3.003 than 166, so the result is 500 by 167.
Size fit_within(int w, int h, int box_w, int box_h) {
    if (w <= 0 || h <= 0) return {std::max(w, 0), std::max(h, 0)};
    if (w <= box_w && h <= box_h) return {w, h};
    double aspect = static_cast<double>(w) / h;
    if (aspect >= static_cast<double>(box_w) / box_h) {
        // width-limited
        int nh = closest_side(static_cast<double>(h) * box_w / w, box_w, aspect, true);
        return {box_w, std::min(nh, box_h)};
    }
    int nw = closest_side(static_cast<double>(w) * box_h / h, box_h, aspect, false);
    return {std::min(nw, box_w), box_h};
}

// Keeps one direction whole and centres the cut in the other: 1600 by 900 for a square target
// gives a width of 900 starting at x 350. Expects positive sizes, since it divides by them.
Crop cover_crop(int w, int h, int tw, int th) {
    double target_aspect = static_cast<double>(tw) / th;
    double aspect = static_cast<double>(w) / h;
    if (aspect > target_aspect) {
        double cw = h * target_aspect;
        return {(w - cw) / 2.0, 0.0, cw, static_cast<double>(h)};
    }
    double ch = w / target_aspect;
    return {0.0, (h - ch) / 2.0, static_cast<double>(w), ch};
}

// The right edge stays at x 1510 and the height is centred between 170 and 670: a 400 by 300
// picture starts at (1110, 270).
Point clipart_picture_origin(Size fitted) { return {1510 - fitted.w, 170 + (500 - fitted.h) / 2}; }

}  // namespace qsl
