/*
 * Renders the card in memory with Cairo and hands its pixels out as RGBA. CardSurface owns the
 * image, and Draw holds a Cairo context on it; its shape methods each build a new path, set a
 * colour and fill or stroke, so no path carries over between calls. Text goes through glyph_path,
 * which lays out the built-in cells or shapes the string with HarfBuzz, and text() then paints
 * that path. cached_text runs the same two on a private patch, keeps it in one process-wide cache
 * and composites it onto the card.
 */
#include "qsl/card_draw.h"

#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <tuple>

#include <cairo.h>
#include <hb.h>

#include "qsl/builtin_font.h"

namespace qsl {

namespace {
void source(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }
constexpr double PI = 3.14159265358979323846;

// Decodes UTF-8 leniently (a bad byte reads as U+FFFD).
std::u32string decode_utf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const text::CodePoint cp = text::decode_utf8_at(s, i);
        out.push_back(cp.value);
        i += cp.length;
    }
    return out;
}
}  // namespace

CardSurface::CardSurface(int width, int height, std::optional<Rgb> fill) : w_(width), h_(height) {
    s_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s_) != CAIRO_STATUS_SUCCESS) {
        std::string why = cairo_status_to_string(cairo_surface_status(s_));
        // The destructor does not run when a constructor throws, so the failed surface is released
        // here, after its status text has been copied.
        cairo_surface_destroy(s_);
        throw std::runtime_error("cannot create the card image: " + why);
    }
    if (!fill) return;
    cairo_t* cr = cairo_create(s_);
    source(cr, *fill);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
}

CardSurface::~CardSurface() { cairo_surface_destroy(s_); }
int CardSurface::stride() const { return cairo_image_surface_get_stride(s_); }
uint8_t* CardSurface::data() {
    cairo_surface_flush(s_);
    return cairo_image_surface_get_data(s_);
}
void CardSurface::mark_dirty() { cairo_surface_mark_dirty(s_); }

void CardSurface::copy_from(CardSurface& other) {
    if (other.w_ != w_ || other.h_ != h_) throw std::invalid_argument("surfaces differ in size");
    const uint8_t* src = other.data();
    uint8_t* dst = data();
    if (other.stride() == stride()) {
        std::memcpy(dst, src, static_cast<size_t>(stride()) * h_);
    } else {
        for (int y = 0; y < h_; ++y)
            std::memcpy(dst + static_cast<size_t>(y) * stride(), src + static_cast<size_t>(y) * other.stride(),
                        static_cast<size_t>(w_) * 4);
    }
    mark_dirty();
}

std::vector<uint8_t> CardSurface::rgba() {
    const uint8_t* src = data();
    const int st = stride();
    std::vector<uint8_t> out(static_cast<size_t>(w_) * h_ * 4);
    uint8_t* dst = out.data();
    for (int y = 0; y < h_; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * st);
        for (int x = 0; x < w_; ++x) {
            // Shifting the whole 32-bit value makes the result independent of byte order:
            // 0xFF19C5FF gives the bytes 19, C5, FF, FF.
            uint32_t p = row[x];  // opaque, so premultiplied equals straight
            *dst++ = static_cast<uint8_t>(p >> 16);
            *dst++ = static_cast<uint8_t>(p >> 8);
            *dst++ = static_cast<uint8_t>(p);
            *dst++ = static_cast<uint8_t>(p >> 24);
        }
    }
    return out;
}

Draw::Draw(CardSurface& surface) { cr_ = cairo_create(surface.raw()); }
Draw::~Draw() { cairo_destroy(cr_); }

void Draw::ellipse(double x0, double y0, double x1, double y1, Rgb fill) {
    double w = x1 + 1 - x0, h = y1 + 1 - y0;
    if (w <= 0 || h <= 0) return;
    cairo_save(cr_);
    cairo_translate(cr_, x0 + w / 2, y0 + h / 2);
    cairo_scale(cr_, w / 2, h / 2);
    cairo_new_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * PI);
    // Restoring the matrix leaves the path as it is, since Cairo has already transformed its
    // points.
    cairo_restore(cr_);
    source(cr_, fill);
    cairo_fill(cr_);
}

void Draw::rectangle(double x0, double y0, double x1, double y1, Rgb fill) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x0, y0, x1 + 1 - x0, y1 + 1 - y0);
    source(cr_, fill);
    cairo_fill(cr_);
}

void Draw::line(double x0, double y0, double x1, double y1, Rgb color, double width) {
    cairo_new_path(cr_);
    // The half-pixel shift moves the line onto pixel centres: a level line at y 10 with width 1
    // covers 10.0 to 11.0, which is row 10 exactly instead of half of two rows.
    cairo_move_to(cr_, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr_, x1 + 0.5, y1 + 0.5);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    source(cr_, color);
    cairo_stroke(cr_);
}

void Draw::rounded_path(double l, double t, double r, double b, double radius) {
    // Corners cannot take more than half of the shorter side: a 100 by 40 box with radius 30 gets
    // 20, which makes its ends half circles.
    radius = std::clamp(radius, 0.0, std::min(r - l, b - t) / 2);
    cairo_new_path(cr_);
    // cairo_arc joins its start to the current point with a straight line, so the four corners,
    // taken clockwise from the top right, also draw the sides between them.
    cairo_arc(cr_, r - radius, t + radius, radius, -PI / 2, 0);
    cairo_arc(cr_, r - radius, b - radius, radius, 0, PI / 2);
    cairo_arc(cr_, l + radius, b - radius, radius, PI / 2, PI);
    cairo_arc(cr_, l + radius, t + radius, radius, PI, 3 * PI / 2);
    cairo_close_path(cr_);
}

void Draw::rounded_rectangle(double x0, double y0, double x1, double y1, double radius, std::optional<Rgb> fill,
                             Rgb outline, double width) {
    double l = x0, t = y0, r = x1 + 1, b = y1 + 1;
    if (fill) {
        rounded_path(l, t, r, b, radius);
        source(cr_, *fill);
        cairo_fill(cr_);
    }
    if (width > 0) {
        double h = width / 2;
        // The stroke is centred on its path, so the path moves in by half the width and the radius
        // shrinks with it: width 4 and radius 20 give an inset of 2 and a radius of 18, and the
        // outer edge still has radius 20.
        rounded_path(l + h, t + h, r - h, b - h, std::max(0.0, radius - h));
        cairo_set_line_width(cr_, width);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        source(cr_, outline);
        cairo_stroke(cr_);
    }
}

void Draw::arc(double x0, double y0, double x1, double y1, double start_deg, double end_deg, Rgb color,
               double width) {
    double w = x1 + 1 - x0, h = y1 + 1 - y0;
    // A box 100 wide with a band of 10 gives a radius of 45, so the stroke spans 40 to 50 and ends
    // at the box edge.
    double rx = (w - width) / 2, ry = (h - width) / 2;  // centre line of a band growing inwards
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr_);
    cairo_translate(cr_, x0 + w / 2, y0 + h / 2);
    cairo_scale(cr_, rx, ry);
    cairo_new_path(cr_);
    cairo_arc(cr_, 0, 0, 1, start_deg * PI / 180, end_deg * PI / 180);
    cairo_restore(cr_);  // stroke in card pixels, not in the scaled space
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    source(cr_, color);
    cairo_stroke(cr_);
}

void Draw::polygon(const std::vector<std::pair<double, double>>& points, Rgb fill) {
    if (points.size() < 3) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].first + 0.5, points[0].second + 0.5);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].first + 0.5, points[i].second + 0.5);
    cairo_close_path(cr_);
    source(cr_, fill);
    cairo_fill(cr_);
}

// Replaces the current path with the outlines of the text and leaves painting to the caller. With
// the built-in font y is the top of the first cell row; with a file font the baseline lies
// ascender() below y.
void Draw::glyph_path(double x, double y, const std::string& utf8, const Font& font) {
    cairo_new_path(cr_);
    if (font.builtin()) {
        const double cell = builtin::CELL;
        double pen = x;
        for (char32_t cp : decode_utf8(utf8)) {
            const auto& rows = builtin::glyph(cp);
            for (size_t row = 0; row < rows.size(); ++row)
                for (int col = 0; col < builtin::GLYPH_W && col < static_cast<int>(rows[row].size()); ++col)
                    if (rows[row][col] == '#') cairo_rectangle(cr_, pen + col * cell, y + row * cell, cell, cell);
            pen += builtin::ADVANCE * cell;
        }
        return;
    }
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font.hb_font(), buf, nullptr, 0);
    unsigned int n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    std::vector<cairo_glyph_t> glyphs(n);
    double pen_x = x, baseline = y + font.ascender();
    for (unsigned int i = 0; i < n; ++i) {
        // After hb_shape this field holds a glyph index of the font, no longer a character code,
        // and that index is what Cairo expects.
        glyphs[i].index = info[i].codepoint;
        glyphs[i].x = pen_x + pos[i].x_offset / 64.0;
        // HarfBuzz offsets grow upwards and Cairo's y grows downwards, so the offset is
        // subtracted; 64 undoes the scale set on the font.
        glyphs[i].y = baseline - pos[i].y_offset / 64.0;
        pen_x += pos[i].x_advance / 64.0;
    }
    hb_buffer_destroy(buf);
    cairo_set_scaled_font(cr_, font.scaled_font());
    cairo_glyph_path(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
}

void Draw::text(double x, double y, const std::string& utf8, const Font& font, Rgb fill, int stroke_width,
                Rgb stroke) {
    glyph_path(x, y, utf8, font);
    if (stroke_width > 0) {
        // Half of the stroke falls inside the glyph and is covered by the fill, so the width is
        // doubled: 3 gives a line of 6 and a visible rim of 3.
        cairo_set_line_width(cr_, 2.0 * stroke_width);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        source(cr_, stroke);
        cairo_stroke_preserve(cr_);
    }
    source(cr_, fill);
    cairo_fill(cr_);
}

namespace {

// One drawn text on a transparent patch, placed at (x, y) on the card.
struct TextPatch {
    cairo_surface_t* surface = nullptr;
    int x = 0, y = 0;
    unsigned long long last_used = 0;
    FontPtr font;  // keeps the font (and so the cache key's address) alive
};
using PatchKey = std::tuple<const Font*, std::string, int, int, uint32_t, int, uint32_t>;

struct PatchCache {
    std::map<PatchKey, TextPatch> entries;
    unsigned long long tick = 0;
    static constexpr size_t LIMIT = 96;  // a few cards' worth of texts
    ~PatchCache() {
        for (auto& [k, p] : entries) cairo_surface_destroy(p.surface);
    }
    // Drops the least recently used patches until LIMIT remain, finding each by a scan over the
    // map. Runs after compositing, when the patch just used has the highest tick and so is not the
    // one dropped.
    void evict() {
        while (entries.size() > LIMIT) {
            auto oldest = entries.begin();
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (it->second.last_used < oldest->second.last_used) oldest = it;
            cairo_surface_destroy(oldest->second.surface);
            entries.erase(oldest);
        }
    }
};
PatchCache& patch_cache() {
    static PatchCache c;  // UI thread only
    return c;
}
uint32_t pack(Rgb c) { return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b; }

}  // namespace

void Draw::cached_text(int x, int y, const std::string& utf8, const FontPtr& font, Rgb fill, int stroke_width,
                       Rgb stroke) {
    PatchCache& cache = patch_cache();
    // The position is part of the key, so the same words elsewhere get a patch of their own.
    // Without a stroke its colour counts as 0, so calls that differ in that unused colour share
    // one patch.
    PatchKey key{font.get(), utf8, x, y, pack(fill), stroke_width, stroke_width > 0 ? pack(stroke) : 0};
    auto it = cache.entries.find(key);
    if (it == cache.entries.end()) {
        // measure on a scratch context, then draw onto a patch just big enough
        // (an unbounded surface: Cairo drops glyphs that fall outside a bounded one)
        cairo_surface_t* scratch = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
        // glyph_path and text draw through cr_, so it is pointed at the scratch and then the patch
        // context, and must be back on the card before the compositing below.
        cairo_t* saved = cr_;
        cr_ = cairo_create(scratch);
        glyph_path(x, y, utf8, *font);
        double x0, y0, x1, y1;
        cairo_path_extents(cr_, &x0, &y0, &x1, &y1);
        cairo_destroy(cr_);
        cairo_surface_destroy(scratch);
        cr_ = saved;
        const double pad = stroke_width + 2;
        // Whole-pixel bounds, with room for the stroke and for soft edges: an outline from 100.3
        // to 180.6 with stroke 3 has a pad of 5, so px is 95 and pw is 186 - 95 = 91.
        int px = static_cast<int>(std::floor(x0 - pad)), py = static_cast<int>(std::floor(y0 - pad));
        int pw = std::max(1, static_cast<int>(std::ceil(x1 + pad)) - px);
        int ph = std::max(1, static_cast<int>(std::ceil(y1 + pad)) - py);
        if (x1 <= x0 || y1 <= y0) pw = ph = 1;  // nothing visible (blanks only)
        cairo_surface_t* patch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* pc = cairo_create(patch);
        // Shifting by whole pixels keeps each glyph's fraction of a pixel, which the match with
        // direct drawing depends on.
        cairo_translate(pc, -px, -py);
        cr_ = pc;
        text(x, y, utf8, *font, fill, stroke_width, stroke);
        cr_ = saved;
        cairo_destroy(pc);
        cairo_surface_flush(patch);
        it = cache.entries.emplace(key, TextPatch{patch, px, py, 0, font}).first;
    }
    it->second.last_used = ++cache.tick;
    const TextPatch& p = it->second;
    cairo_set_source_surface(cr_, p.surface, p.x, p.y);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, p.x, p.y, cairo_image_surface_get_width(p.surface), cairo_image_surface_get_height(p.surface));
    cairo_fill(cr_);
    cache.evict();
}

}  // namespace qsl
