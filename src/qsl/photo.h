// Puts raster pixels into a Tk photo image through Tk's C API (no temporary files, no script
// text). UI thread only. It is the bridge between the card renderer and the preview canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/tk.h"
#include "qsl/card_layout.h"

namespace qsl {

enum class PixelOrder { rgba, cairo_argb };  // cairo_argb: native-endian 32-bit ARGB (BGRA bytes here)

// Creates the photo `name` if needed, sets it to w × h and copies the pixels in. Throws tk::Error.
void put_photo(tk::Interp& interp, const std::string& name, const uint8_t* pixels, int w, int h, int stride,
               PixelOrder order);

class CardImage;

// The preview of a card: shrunk (never enlarged) to fit box_w × box_h with Lanczos3 and put into
// the photo `name`. Returns the preview's size. The card is kept until the next preview of the
// same photo, which then recomputes only the preview rows that read changed card rows.
Size put_preview(tk::Interp& interp, const std::string& name, std::unique_ptr<CardImage> card, int box_w,
                 int box_h);

}  // namespace qsl
