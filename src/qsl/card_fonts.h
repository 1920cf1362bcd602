// Loaded fonts of the card: a FreeType face shaped by HarfBuzz and drawn through Cairo, or the
// compiled-in bitmap font. Faces and sized fonts are cached for the run, keyed by file and size.
// UI thread only (the caches take no locks); they exist so a key release does not reload fonts.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/fonts.h"

typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct hb_font_t hb_font_t;

namespace qsl {

class FontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A font at a pixel size. For the built-in font, size() is its own fixed size.
class Font {
public:
    virtual ~Font() = default;
    virtual bool builtin() const = 0;
    virtual int size() const = 0;
    virtual const std::string& file() const = 0;  // "" for the built-in font
    virtual double ascender() const = 0;          // pixels from the ascender line to the baseline
    virtual cairo_scaled_font_t* scaled_font() const { return nullptr; }
    virtual hb_font_t* hb_font() const { return nullptr; }
};
using FontPtr = std::shared_ptr<const Font>;

// FreeType initialises (the font side of the imaging check).
bool freetype_ready();

// `file` at `size` pixels (whole number). Throws FontError when the file cannot be opened or read.
FontPtr load_font(const std::string& file, int size);
// The compiled-in font (14 pixels high including descenders).
FontPtr builtin_font();

// The first of the family's candidate files that loads at `size`, else the built-in font.
FontPtr card_font(const fonts::FontSources& sources, const std::string& family, int size, bool bold, bool italic);

}  // namespace qsl
