// A drawing context on a card image, with the card's conventions: boxes name their first and last
// pixel rows and columns, outlines and arcs grow inwards from their box, lines are centred on their
// segment, arcs run clockwise from 3 o'clock, text hangs from its ascender line. UI thread only.
// It wraps Cairo so the clip-art and layout code read like the card's own coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qsl/card_fonts.h"
#include "qsl/card_layout.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace qsl {

// An opaque card raster as Cairo holds it: native-endian premultiplied ARGB, 4 bytes a pixel.
class CardSurface {
public:
    // Filled with `fill`; without it, the pixels are left for copy_from to set.
    CardSurface(int width, int height, std::optional<Rgb> fill);
    ~CardSurface();
    CardSurface(const CardSurface&) = delete;
    CardSurface& operator=(const CardSurface&) = delete;

    int width() const { return w_; }
    int height() const { return h_; }
    int stride() const;
    uint8_t* data();         // flushes pending drawing; mark_dirty() after writing
    void mark_dirty();
    cairo_surface_t* raw() const { return s_; }

    // Copies every pixel of a surface of the same size.
    void copy_from(CardSurface& other);

    // The pixels as RGBA rows, 4 bytes a pixel, no padding.
    std::vector<uint8_t> rgba();

private:
    cairo_surface_t* s_ = nullptr;
    int w_, h_;
};

class Draw {
public:
    explicit Draw(CardSurface& surface);
    ~Draw();
    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;

    void ellipse(double x0, double y0, double x1, double y1, Rgb fill);
    void rectangle(double x0, double y0, double x1, double y1, Rgb fill);
    void line(double x0, double y0, double x1, double y1, Rgb color, double width);
    void rounded_rectangle(double x0, double y0, double x1, double y1, double radius, std::optional<Rgb> fill,
                           Rgb outline, double width);
    void arc(double x0, double y0, double x1, double y1, double start_deg, double end_deg, Rgb color,
             double width);
    void polygon(const std::vector<std::pair<double, double>>& points, Rgb fill);
    // UTF-8 text with its ascender line's left end at (x, y); stroke first, then fill on top.
    void text(double x, double y, const std::string& utf8, const Font& font, Rgb fill, int stroke_width = 0,
              Rgb stroke = {});
    // The same text, through a cache of drawn texts: a text drawn once on a transparent patch is
    // composited again at the next call, which gives the same pixels as drawing it afresh.
    void cached_text(int x, int y, const std::string& utf8, const FontPtr& font, Rgb fill, int stroke_width = 0,
                     Rgb stroke = {});

private:
    void rounded_path(double l, double t, double r, double b, double radius);
    void glyph_path(double x, double y, const std::string& utf8, const Font& font);
    cairo_t* cr_ = nullptr;
};

}  // namespace qsl
