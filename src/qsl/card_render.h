// The QSL card renderer: settings in, a 1600 × 1000 opaque card image out. Layers: background,
// template decoration, the user's picture, two borders, clip art, callsign, title, detail grid,
// rule, message, footer. No Tk, no files written, no dialogs. UI thread only: the font and
// picture caches behind it take no locks. The user's picture is decoded and fitted once per file
// identity (path, size, modification time) so the live preview can redraw on every key release.
#pragma once

#include <memory>
#include <string>

#include "platform/fonts.h"
#include "qsl/card_draw.h"
#include "qsl/card_fonts.h"
#include "qsl/card_layout.h"

namespace qsl {

// The finished card: an opaque raster (see CardSurface) with RGBA read-out.
class CardImage : public CardSurface {
public:
    using CardSurface::CardSurface;
    Rgb pixel(int x, int y);  // colour at a pixel
};

// The card for these settings, or null when the imaging facility is unavailable.
std::unique_ptr<CardImage> render_card(const CardSettings& settings, const fonts::FontSources& sources);
std::unique_ptr<CardImage> render_card(const CardSettings& settings);  // fonts from the environment

// A font of the settings' family at `size` pixels: the fonts-folder file of the style, the
// folder's regular file, fontconfig's match (without a fonts folder), DejaVu Sans, built-in.
FontPtr qsl_font(const CardSettings& settings, const fonts::FontSources& sources, int size, bool bold = false,
                 bool italic = false);

// The built-in figure `kind` in `accent`; nothing for "None" or an unknown name.
void draw_clipart(Draw& draw, const std::string& kind, Rgb accent);

// Applies the user's picture (clip art or card background) when the clip-art choice is
// "Your Own Image" and the file exists; any failure leaves the card as it was.
void apply_custom_picture(CardImage& card, const CardSettings& settings);

// Drops the cached pictures (the fonts stay cached).
void clear_picture_cache();

}  // namespace qsl
