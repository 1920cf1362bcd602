/*
 * Reads PNG, JPEG, GIF and BMP into 8-bit RGBA with straight alpha, scales pictures, and encodes
 * cards as PNG or JPEG. The decoder is chosen by the leading bytes, not by the file extension, and
 * unreadable input is reported by throwing PictureError. Fitting and covering take their geometry
 * from the card layout functions and share one two-pass Lanczos3 resampler on floats.
 * inspect_picture reads the headers of PNG and JPEG files directly and decodes the other formats
 * to learn their size.
 */
#include "qsl/picture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace qsl {

namespace {

constexpr size_t MAX_PIXELS = 120'000'000;  // a 11,000 × 11,000 photo; past that the picture is refused

// Takes 64-bit values so that negative sizes and large unsigned ones arrive unchanged. It is
// called before the RGBA buffer is sized. The limit itself passes: 12,000 × 10,000 is exactly
// 120,000,000.
void check_size(long long w, long long h) {
    if (w <= 0 || h <= 0) throw PictureError("the picture has no pixels");
    if (static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h) > MAX_PIXELS)
        throw PictureError("the picture is too large");
}

bool starts_with(const std::string& b, const char* magic, size_t n) { return b.size() >= n && std::memcmp(b.data(), magic, n) == 0; }

// ---- PNG ----
RgbaPicture decode_png(const std::string& bytes) {
    // libpng's simplified API works in two steps. The first reads the header, which lets the size
    // be checked before the pixel buffer is allocated, and the second decodes.
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&im, bytes.data(), bytes.size()))
        throw PictureError(std::string("not a picture this program can read: ") + im.message);
    check_size(im.width, im.height);
    // Asks libpng to convert grey, palette and 16-bit pictures to 8-bit RGBA, so no later code has
    // to handle those layouts.
    im.format = PNG_FORMAT_RGBA;
    RgbaPicture out;
    out.width = static_cast<int>(im.width);
    out.height = static_cast<int>(im.height);
    out.rgba.resize(PNG_IMAGE_SIZE(im));
    if (!png_image_finish_read(&im, nullptr, out.rgba.data(), 0, nullptr)) {
        // The message lives inside the image struct, so it is copied out before the struct is
        // released.
        std::string why = im.message;
        png_image_free(&im);
        throw PictureError("cannot read the picture: " + why);
    }
    return out;
}

// libpng's write callback: appends the bytes to the string registered with png_set_write_fn.
void png_append(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

// Encodes `channels` (3 or 4) of each RGBA pixel; `ppm` pixels per metre (0: no resolution chunk).
std::string encode_png(const uint8_t* rgba, int w, int h, int channels, unsigned ppm) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) throw PictureError("cannot encode the picture as PNG");
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row(static_cast<size_t>(w) * channels);
    // libpng reports errors by jumping back to this point, where the structs are freed and the
    // error becomes an exception. The string and the row buffer are constructed above it so that a
    // jump does not skip their destructors. Keep new objects with destructors above this line as
    // well.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw PictureError("cannot encode the picture as PNG");
    }
    png_set_write_fn(png, &out, png_append, nullptr);
    png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (ppm) png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = rgba + static_cast<size_t>(y) * w * 4;
        // With three channels the copy leaves out the alpha byte, and with four it takes the pixel
        // whole.
        for (int x = 0; x < w; ++x) std::memcpy(&row[static_cast<size_t>(x) * channels], src + x * 4, channels);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- JPEG ----
struct JpegError {
    // Must stay the first member: jpeg_fail casts libjpeg's pointer to this manager back to the
    // whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};
// libjpeg's default handler ends the process. This one saves the message and jumps back to the
// codec function, which cleans up and throws.
void jpeg_fail(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    c->err->format_message(c, e->message);
    std::longjmp(e->jump, 1);
}
// Discards warnings and trace messages, so slightly damaged data is decoded as far as libjpeg can
// manage and nothing is printed.
void jpeg_quiet(j_common_ptr, int) {}

RgbaPicture decode_jpeg(const std::string& bytes) {
    jpeg_decompress_struct d{};
    JpegError err{};
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_quiet;
    RgbaPicture out;
    std::vector<uint8_t> row;
    // Set before jpeg_create_decompress because that call can already fail. The struct starts
    // zeroed, so destroying it is valid even then.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        throw PictureError(std::string("cannot read the picture: ") + err.message);
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    // libjpeg does not convert CMYK to RGB, so such files are taken as CMYK and converted after
    // decoding. Both output forms use four bytes per pixel, which lets the scanlines be written
    // straight into the result.
    d.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    // The output size is set by jpeg_start_decompress, so the limit is tested after it and before
    // the result is allocated.
    if (static_cast<unsigned long long>(d.output_width) * d.output_height > MAX_PIXELS) {
        jpeg_destroy_decompress(&d);
        throw PictureError("the picture is too large");
    }
    out.width = static_cast<int>(d.output_width);
    out.height = static_cast<int>(d.output_height);
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = &out.rgba[static_cast<size_t>(d.output_scanline) * out.width * 4];
        jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    if (cmyk) {  // Adobe's CMYK JPEGs store inverted values
        for (size_t i = 0; i < out.rgba.size(); i += 4) {
            // Black is read before its byte is overwritten with the alpha value. As the values are
            // inverted, a plain product gives the colour: cyan 200 with black 128 makes red 200 ×
            // 128 / 255 = 100.
            unsigned k = out.rgba[i + 3];
            for (int c = 0; c < 3; ++c) out.rgba[i + c] = static_cast<uint8_t>(out.rgba[i + c] * k / 255);
            out.rgba[i + 3] = 255;
        }
    }
    return out;
}

std::string encode_jpeg(const uint8_t* rgba, int w, int h, int quality, int dpi) {
    jpeg_compress_struct c{};
    JpegError err{};
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    // libjpeg allocates this buffer and may replace it while it grows. It is ours to free, on the
    // error path as well as after the copy.
    unsigned char* buf = nullptr;
    unsigned long len = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        std::free(buf);
        throw PictureError(std::string("cannot encode the card as JPEG: ") + err.message);
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buf, &len);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 4;
    // The fourth byte of a pixel is skipped, so the alpha does not reach the file.
    c.in_color_space = JCS_EXT_RGBX;
    // Needs the input colour space set first. It also resets the density fields, so those have to
    // be assigned after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.density_unit = 1;  // dots per inch
    c.X_density = c.Y_density = static_cast<UINT16>(dpi);
    c.write_JFIF_header = TRUE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = const_cast<JSAMPROW>(rgba + static_cast<size_t>(c.next_scanline) * w * 4);
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Flushes the remaining data. The buffer pointer and length are final only after this call.
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<const char*>(buf), len);
    jpeg_destroy_compress(&c);
    std::free(buf);
    return out;
}

// ---- GIF (first frame, transparency kept) ----
struct GifSource {
    const std::string* bytes;
    size_t at = 0;
};
// Serves giflib from memory. Near the end it returns fewer bytes than requested, which giflib
// takes as a read error.
int gif_read(GifFileType* g, GifByteType* dst, int n) {
    auto* s = static_cast<GifSource*>(g->UserData);
    size_t k = std::min(static_cast<size_t>(n), s->bytes->size() - s->at);
    std::memcpy(dst, s->bytes->data() + s->at, k);
    s->at += k;
    return static_cast<int>(k);
}

RgbaPicture decode_gif(const std::string& bytes) {
    GifSource src{&bytes};
    int error = 0;
    GifFileType* g = DGifOpen(&src, gif_read, &error);
    if (!g) throw PictureError(std::string("cannot read the picture: ") + GifErrorString(error));
    // Closes the GIF on every way out, including the throws below.
    struct Close {
        GifFileType* g;
        ~Close() { DGifCloseFile(g, nullptr); }
    } close{g};
    if (DGifSlurp(g) != GIF_OK || g->ImageCount < 1)
        throw PictureError(std::string("cannot read the picture: ") + GifErrorString(g->Error));
    check_size(g->SWidth, g->SHeight);
    const SavedImage& f = g->SavedImages[0];
    // A frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* map = f.ImageDesc.ColorMap ? f.ImageDesc.ColorMap : g->SColorMap;
    if (!map) throw PictureError("cannot read the picture: the GIF has no colour table");
    GraphicsControlBlock gcb{};
    // This value equals no colour index, so a frame without a graphics control block has no
    // transparent colour.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(g, 0, &gcb);
    RgbaPicture out;
    out.width = g->SWidth;
    out.height = g->SHeight;
    // Starts fully transparent. Whatever the frame does not cover stays that way.
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    for (int y = 0; y < f.ImageDesc.Height; ++y)
        for (int x = 0; x < f.ImageDesc.Width; ++x) {
            int cx = f.ImageDesc.Left + x, cy = f.ImageDesc.Top + y;
            // A frame has its own offset and may reach beyond the logical screen, so the excess is
            // cut off.
            if (cx < 0 || cy < 0 || cx >= out.width || cy >= out.height) continue;
            int idx = f.RasterBits[static_cast<size_t>(y) * f.ImageDesc.Width + x];
            // Transparent indices and those past the end of the colour table leave the pixel
            // transparent.
            if (idx == gcb.TransparentColor || idx >= map->ColorCount) continue;
            uint8_t* p = &out.rgba[(static_cast<size_t>(cy) * out.width + cx) * 4];
            p[0] = map->Colors[idx].Red;
            p[1] = map->Colors[idx].Green;
            p[2] = map->Colors[idx].Blue;
            p[3] = 255;
        }
    return out;
}

// ---- BMP (uncompressed 1, 4, 8, 24 and 32 bits; 32-bit bit fields) ----
uint32_t le32(const std::string& b, size_t at) {
    // The bounds check here lets decode_bmp read header fields and palette entries without testing
    // the length itself.
    if (at + 4 > b.size()) throw PictureError("cannot read the picture: the BMP file is truncated");
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
    if (at + 2 > b.size()) throw PictureError("cannot read the picture: the BMP file is truncated");
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

RgbaPicture decode_bmp(const std::string& b) {
    const uint32_t data_at = le32(b, 10), header = le32(b, 14);
    if (header < 40) throw PictureError("cannot read the picture: this BMP variant is not supported");
    const int32_t w = static_cast<int32_t>(le32(b, 18)), h_raw = static_cast<int32_t>(le32(b, 22));
    const uint16_t bpp = le16(b, 28);
    const uint32_t compression = le32(b, 30), colours = le32(b, 46);
    const bool top_down = h_raw < 0;
    // Widened before negation because the lowest 32-bit value has no positive 32-bit counterpart.
    // A negative height means that the rows are stored from the top down.
    const long long h = top_down ? -static_cast<long long>(h_raw) : h_raw;
    check_size(w, h);
    if (!(compression == 0 || (compression == 3 && bpp == 32)) ||
        !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32))
        throw PictureError("cannot read the picture: this BMP variant is not supported");
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        // A colour count of 0 means the full table, 16 entries for 4 bits. A larger count than the
        // depth can address is cut to that number.
        const uint32_t n = colours ? std::min<uint32_t>(colours, 1u << bpp) : 1u << bpp;
        for (uint32_t i = 0; i < n; ++i) palette.push_back(le32(b, 14 + header + i * 4));
    }
    uint32_t masks[3] = {0xff0000, 0x00ff00, 0x0000ff};
    if (compression == 3) {
        // A 40-byte header is followed by the masks and a longer one contains them. Both place
        // them at offset 54.
        size_t at = header >= 52 ? 54 : 14 + header;
        for (int i = 0; i < 3; ++i) masks[i] = le32(b, at + i * 4);
    }
    // Shifts the mask down to bit 0 and scales the field to 0..255. In a 5-bit field, 16 becomes
    // 16 × 255 / 31 = 131. An absent mask gives 0, which also keeps the loop from running forever.
    auto channel = [](uint32_t v, uint32_t mask) -> uint8_t {
        if (!mask) return 0;
        int shift = 0;
        while (!(mask & 1u)) mask >>= 1, v >>= 1, ++shift;
        return static_cast<uint8_t>((v & mask) * 255 / mask);
    };
    // BMP rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes and are stored in 16.
    const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    if (data_at + stride * h > b.size()) throw PictureError("cannot read the picture: the BMP file is truncated");
    RgbaPicture out;
    out.width = w;
    out.height = static_cast<int>(h);
    out.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (long long y = 0; y < h; ++y) {
        // Bottom-up files store the last row first, so output row 0 comes from stored row h - 1.
        const auto* row = reinterpret_cast<const uint8_t*>(b.data() + data_at + stride * (top_down ? y : h - 1 - y));
        uint8_t* dst = &out.rgba[static_cast<size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x, dst += 4) {
            uint32_t bgr;
            if (bpp <= 8) {
                // The leftmost pixel sits in the high bits of the byte. At 4 bits per pixel, x = 0
                // is shifted by 4 and x = 1 by 0.
                const unsigned per = 8 / bpp, bit = (per - 1 - x % per) * bpp;
                const unsigned idx = (row[x / per] >> bit) & ((1u << bpp) - 1);
                // An index past the palette reads as black.
                bgr = idx < palette.size() ? palette[idx] : 0;
            } else if (bpp == 24) {
                bgr = row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
            } else {
                // Copied with memcpy because the pixel data may start at an unaligned offset.
                std::memcpy(&bgr, row + x * 4, 4);
            }
            dst[0] = channel(bgr, masks[0]);
            dst[1] = channel(bgr, masks[1]);
            dst[2] = channel(bgr, masks[2]);
            // The result is opaque, whatever the fourth byte of a 32-bit pixel holds.
            dst[3] = 255;
        }
    }
    return out;
}

// ---- Lanczos3 on float pixels, any size in and out (enlarging too) ----
double sinc(double x) {
    // The limit at 0, where the formula would divide zero by zero.
    if (x == 0) return 1;
    x *= 3.14159265358979323846;
    return std::sin(x) / x;
}

struct AxisTaps {
    int taps = 0;
    // The first input index per output pixel. It can be negative or run past the end;
    // resample_float clamps it.
    std::vector<int> first;
    std::vector<float> weights;  // out × taps
};

// Computes the filter weights for one axis. Shrinking widens the filter by the scale so that
// skipped pixels still contribute, while enlarging keeps it at three pixels to either side. From
// 100 to 50 the support is 6 and there are 14 taps; output 0 is centred at 1 and starts at input
// -5.
AxisTaps axis_taps(int in, int out) {
    const double scale = static_cast<double>(in) / out, fs = std::max(scale, 1.0), support = 3.0 * fs;
    AxisTaps t;
    t.taps = static_cast<int>(std::ceil(2 * support)) + 2;
    t.first.resize(out);
    t.weights.assign(static_cast<size_t>(out) * t.taps, 0.f);
    for (int o = 0; o < out; ++o) {
        const double centre = (o + 0.5) * scale;
        const int lo = static_cast<int>(std::floor(centre - support));
        double total = 0;
        std::vector<double> w(t.taps);
        for (int k = 0; k < t.taps; ++k) {
            // Distances run between pixel centres, hence the half, and are measured in filter
            // units.
            const double x = (lo + k + 0.5 - centre) / fs;
            w[k] = (x > -3 && x < 3) ? sinc(x) * sinc(x / 3) : 0;
            total += w[k];
        }
        t.first[o] = lo;
        // Dividing by the total makes the weights sum to 1, so a flat area keeps its level.
        for (int k = 0; k < t.taps; ++k) t.weights[static_cast<size_t>(o) * t.taps + k] = static_cast<float>(w[k] / total);
    }
    return t;
}

// Resamples `ch`-channel float rows (edges repeat) to out_w × out_h.
std::vector<float> resample_float(const std::vector<float>& in, int w, int h, int ch, int out_w, int out_h) {
    // The filter is separable, so rows are resampled first into an out_w × h buffer and columns
    // second. This costs far less than a two-dimensional filter per pixel.
    const AxisTaps tx = axis_taps(w, out_w), ty = axis_taps(h, out_h);
    std::vector<float> mid(static_cast<size_t>(out_w) * h * ch, 0.f);
    for (int y = 0; y < h; ++y) {
        const float* src = &in[static_cast<size_t>(y) * w * ch];
        float* dst = &mid[static_cast<size_t>(y) * out_w * ch];
        for (int o = 0; o < out_w; ++o) {
            const float* wt = &tx.weights[static_cast<size_t>(o) * tx.taps];
            for (int k = 0; k < tx.taps; ++k) {
                if (wt[k] == 0.f) continue;
                const int x = std::clamp(tx.first[o] + k, 0, w - 1);
                for (int c = 0; c < ch; ++c) dst[o * ch + c] += wt[k] * src[x * ch + c];
            }
        }
    }
    std::vector<float> out(static_cast<size_t>(out_w) * out_h * ch, 0.f);
    const size_t row = static_cast<size_t>(out_w) * ch;
    for (int o = 0; o < out_h; ++o) {
        float* dst = &out[o * row];
        const float* wt = &ty.weights[static_cast<size_t>(o) * ty.taps];
        for (int k = 0; k < ty.taps; ++k) {
            if (wt[k] == 0.f) continue;
            // The vertical pass adds whole weighted rows instead of walking down columns, which
            // keeps memory access sequential.
            const float* src = &mid[std::clamp(ty.first[o] + k, 0, h - 1) * row];
            for (size_t i = 0; i < row; ++i) dst[i] += wt[k] * src[i];
        }
    }
    return out;
}

// Lanczos has negative lobes and can overshoot at sharp edges, so values such as 258.4 or -3.2 are
// clamped to 255 and 0.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

}  // namespace

// Going through u8string has the bytes read as UTF-8 whatever narrow encoding the platform uses.
std::filesystem::path utf8_path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    if (!in) throw PictureError("cannot open " + path + ": " + std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw PictureError("cannot read " + path);
    return ss.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(utf8_path(path), std::ios::binary | std::ios::trunc);
    if (!out) throw PictureError("cannot write " + path + ": " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so an error such as a full disk is seen by the check that
    // follows.
    out.close();
    if (!out) throw PictureError("cannot write " + path + ": " + std::strerror(errno));
}

RgbaPicture decode_picture_bytes(const std::string& bytes) {
    if (bytes.empty()) throw PictureError("the file is empty");
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n", 8)) return decode_png(bytes);
    if (starts_with(bytes, "\xff\xd8\xff", 3)) return decode_jpeg(bytes);
    if (starts_with(bytes, "GIF87a", 6) || starts_with(bytes, "GIF89a", 6)) return decode_gif(bytes);
    // The two-letter mark is weak evidence, so the file must also be longer than the 14-byte file
    // header plus the 40-byte info header.
    if (starts_with(bytes, "BM", 2) && bytes.size() > 54) return decode_bmp(bytes);
    throw PictureError("not a picture this program can read (PNG, JPEG, GIF or BMP)");
}

RgbaPicture decode_picture_file(const std::string& path) { return decode_picture_bytes(read_bytes(path)); }

// Returns a plain copy when the picture already fits the box.
RgbaPicture fit_picture(const RgbaPicture& in, int box_w, int box_h) {
    Size s = fit_within(in.width, in.height, box_w, box_h);
    if (s.w == in.width && s.h == in.height) return in;
    // Colours are multiplied by alpha before filtering so that the hidden colour of transparent
    // pixels does not bleed into edges. Half opaque white and half transparent black gives 127.5
    // for both colour and alpha, which divides back to white instead of grey.
    std::vector<float> pre(in.rgba.size());
    for (size_t i = 0; i < in.rgba.size(); i += 4) {
        const float a = in.rgba[i + 3];
        for (int c = 0; c < 3; ++c) pre[i + c] = in.rgba[i + c] * a / 255.f;
        pre[i + 3] = a;
    }
    std::vector<float> scaled = resample_float(pre, in.width, in.height, 4, s.w, s.h);
    RgbaPicture out;
    out.width = s.w;
    out.height = s.h;
    out.rgba.resize(scaled.size());
    for (size_t i = 0; i < scaled.size(); i += 4) {
        const float a = std::clamp(scaled[i + 3], 0.f, 255.f);
        // Undoes the multiplication. Fully transparent pixels become black, which avoids dividing
        // by zero.
        for (int c = 0; c < 3; ++c) out.rgba[i + c] = a > 0 ? to_byte(scaled[i + c] * 255.f / a) : 0;
        out.rgba[i + 3] = to_byte(a);
    }
    return out;
}

// Cuts out the centred part and scales it to the exact target. A 2000 × 1000 picture for a 1600 ×
// 1000 card is cut at x = 200 and needs no scaling. The source alpha is ignored and the result is
// opaque.
RgbaPicture cover_picture(const RgbaPicture& in, int w, int h) {
    Crop c = cover_crop(in.width, in.height, w, h);
    int cx = static_cast<int>(c.x + 0.5), cy = static_cast<int>(c.y + 0.5);
    // Rounding position and size separately could reach one pixel past the edge, so the size is
    // limited to what remains and to at least 1.
    int cw = std::max(1, std::min(in.width - cx, static_cast<int>(c.w + 0.5)));
    int ch = std::max(1, std::min(in.height - cy, static_cast<int>(c.h + 0.5)));
    std::vector<float> part(static_cast<size_t>(cw) * ch * 3);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            for (int k = 0; k < 3; ++k)
                part[(static_cast<size_t>(y) * cw + x) * 3 + k] =
                    in.rgba[(static_cast<size_t>(cy + y) * in.width + cx + x) * 4 + k];
    std::vector<float> sized = (cw == w && ch == h) ? part : resample_float(part, cw, ch, 3, w, h);
    RgbaPicture out;
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0, j = 0; i < out.rgba.size(); i += 4, j += 3) {
        for (int k = 0; k < 3; ++k) out.rgba[i + k] = to_byte(sized[j + k]);
        out.rgba[i + 3] = 255;
    }
    return out;
}

std::vector<uint8_t> resample_opaque(const uint8_t* data, int w, int h, int stride, int out_w, int out_h) {
    // The pixels are read below as one contiguous block, so row padding would shift the picture.
    if (stride != w * 4) throw PictureError("padded rows are not supported");
    if (out_w == w && out_h == h) return std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 4);
    // The four channels are filtered independently, so their byte order does not matter. With
    // constant alpha no premultiplying is needed.
    std::vector<float> in(data, data + static_cast<size_t>(w) * h * 4);
    std::vector<float> scaled = resample_float(in, w, h, 4, out_w, out_h);
    std::vector<uint8_t> out(scaled.size());
    std::transform(scaled.begin(), scaled.end(), out.begin(), to_byte);
    return out;
}

std::string encode_card(const uint8_t* rgba, int w, int h, CardFormat format, int quality) {
    // Drops the alpha and records the resolution in pixels per metre. The quality argument has no
    // effect on PNG.
    if (format == CardFormat::png) return encode_png(rgba, w, h, 3, static_cast<unsigned>(std::lround(CARD_PIXELS_PER_MM * 1000)));
    return encode_jpeg(rgba, w, h, quality, 300);
}

std::string encode_rgba_png(const uint8_t* rgba, int w, int h) { return encode_png(rgba, w, h, 4, 0); }

PictureInfo inspect_picture(const std::string& path) {
    const std::string b = read_bytes(path);
    auto be32 = [&](size_t at) -> uint32_t {
        if (at + 4 > b.size()) throw PictureError("not a picture");
        return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
               static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]);
    };
    auto be16 = [&](size_t at) -> unsigned { return be32(at) >> 16; };
    PictureInfo info;
    if (starts_with(b, "\x89PNG\r\n\x1a\n", 8)) {
        info.loader = "pngload";
        // IHDR is the first chunk, which puts width, height and colour type at fixed offsets.
        info.width = static_cast<int>(be32(16));
        info.height = static_cast<int>(be32(20));
        static const int bands_of_type[] = {1, 0, 3, 1, 2, 0, 4};
        const unsigned type = static_cast<uint8_t>(b.at(25));
        // The table is indexed by PNG colour type. Undefined types give 0, and the next line
        // counts a palette picture as three bands.
        info.bands = type < 7 ? bands_of_type[type] : 0;
        if (type == 3) info.bands = 3;
        info.dpi_x = info.dpi_y = 72;
        for (size_t at = 8; at + 8 <= b.size();) {  // walk the chunks for pHYs
            const uint32_t len = be32(at);
            if (b.compare(at + 4, 4, "pHYs") == 0 && len >= 9 && b.at(at + 16) == 1) {
                // Converts pixels per metre to dots per inch: 11811 × 0.0254 is about 300. Without
                // a usable pHYs chunk the 72 set above stays.
                info.dpi_x = be32(at + 8) * 0.0254;
                info.dpi_y = be32(at + 12) * 0.0254;
            }
            // Twelve bytes cover the length, type and checksum around the chunk data.
            at += 12 + static_cast<size_t>(len);
        }
        return info;
    }
    if (starts_with(b, "\xff\xd8", 2)) {
        info.loader = "jpegload";
        info.dpi_x = info.dpi_y = 72;
        for (size_t at = 2; at + 4 <= b.size();) {  // walk the markers up to the frame header
            if (static_cast<uint8_t>(b[at]) != 0xff) throw PictureError("not a picture");
            const unsigned marker = static_cast<uint8_t>(b[at + 1]);
            const unsigned len = be16(at + 2);
            // The length is given explicitly because the JFIF tag ends in a zero byte. A density
            // unit of 0 states just an aspect ratio, so the 72 stays.
            if (marker == 0xe0 && b.compare(at + 4, 5, std::string("JFIF\0", 5)) == 0 && b.at(at + 11) != 0) {
                // Unit 2 means dots per centimetre: 118 becomes 299.72 per inch.
                const double per_inch = b.at(at + 11) == 2 ? 2.54 : 1;
                info.dpi_x = be16(at + 12) * per_inch;
                info.dpi_y = be16(at + 14) * per_inch;
            }
            // Markers C0 to CF begin a frame and hold its size, except C4, C8 and CC, which have
            // other uses.
            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
                info.height = static_cast<int>(be16(at + 5));
                info.width = static_cast<int>(be16(at + 7));
                info.bands = static_cast<uint8_t>(b.at(at + 9));
                return info;
            }
            // The segment length counts its own two bytes but not the two of the marker.
            at += 2 + len;
        }
        throw PictureError("not a picture");
    }
    // Anything else is decoded in full, and unknown formats throw there. The band count is 4
    // because it describes the decoded RGBA.
    RgbaPicture p = decode_picture_bytes(b);
    info.loader = starts_with(b, "GIF", 3) ? "gifload" : "bmpload";
    info.width = p.width;
    info.height = p.height;
    info.bands = 4;
    info.dpi_x = info.dpi_y = 72;
    return info;
}

}  // namespace qsl
