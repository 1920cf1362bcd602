// Picture work of the card maker: decoding the user's picture (libpng, libjpeg, giflib, our own
// BMP reader), fitting and covering with Lanczos3, shrinking the card for the preview, writing PNG
// and JPEG at 300 dpi. Plain decoders rather than an imaging framework, so the same code builds
// for Windows. UI thread only. Files are read and written by us as whole byte strings.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "qsl/card_layout.h"

namespace qsl {

class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 300 dots per inch, in pixels per millimetre.
inline constexpr double CARD_PIXELS_PER_MM = 300.0 / 25.4;

// An 8-bit picture with straight (not premultiplied) alpha, rows without padding.
struct RgbaPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Decodes a picture file (PNG, JPEG, GIF, BMP) to RGBA. Throws PictureError.
RgbaPicture decode_picture_file(const std::string& path);
RgbaPicture decode_picture_bytes(const std::string& bytes);

// The picture shrunk (never enlarged) to fit the box, Lanczos3 on premultiplied alpha.
RgbaPicture fit_picture(const RgbaPicture& in, int box_w, int box_h);
// The centred part of the picture scaled to cover (w, h), alpha dropped (colour channels kept).
RgbaPicture cover_picture(const RgbaPicture& in, int w, int h);

// Resamples 4-byte pixels (any channel order, opaque) to exactly (out_w, out_h) with Lanczos3.
std::vector<uint8_t> resample_opaque(const uint8_t* data, int w, int h, int stride, int out_w, int out_h);

enum class CardFormat { png, jpeg };
// Encodes RGBA rows (alpha ignored) as an RGB file at 300 dpi; JPEG at `quality`.
std::string encode_card(const uint8_t* rgba, int w, int h, CardFormat format, int quality = 95);
// Encodes RGBA rows, transparency kept, as PNG (the stored user picture).
std::string encode_rgba_png(const uint8_t* rgba, int w, int h);
// Paths are UTF-8 (wide-character file names on Windows).
// Writes bytes to path, replacing it. Throws PictureError with the system's reason.
void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);  // throws PictureError

// What a written image file says about itself (for checks after writing).
struct PictureInfo {
    int width = 0, height = 0, bands = 0;
    double dpi_x = 0, dpi_y = 0;
    std::string loader;  // the decoder that reads it: "pngload", "jpegload", "gifload", "bmpload"
};
PictureInfo inspect_picture(const std::string& path);

}  // namespace qsl
