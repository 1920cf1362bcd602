#include "qsl/picture.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <vips/vips.h>

namespace qsl {

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::string detail = vips_error_buffer();
    vips_error_clear();
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    throw PictureError(detail.empty() ? what : what + ": " + detail);
}

// Owns one VipsImage reference.
struct Img {
    VipsImage* p = nullptr;
    Img() = default;
    explicit Img(VipsImage* i) : p(i) {}
    Img(const Img&) = delete;
    Img& operator=(const Img&) = delete;
    Img(Img&& o) noexcept : p(o.p) { o.p = nullptr; }
    Img& operator=(Img&& o) noexcept {
        std::swap(p, o.p);
        return *this;
    }
    ~Img() {
        if (p) g_object_unref(p);
    }
};

Img from_memory(const uint8_t* data, size_t size, int w, int h, int bands) {
    VipsImage* im = vips_image_new_from_memory(data, size, w, h, bands, VIPS_FORMAT_UCHAR);
    if (!im) fail("cannot wrap the image in memory");
    return Img(im);
}

// Runs the pipeline into a packed byte vector (the image must be 8-bit).
std::vector<uint8_t> to_bytes(const Img& im) {
    size_t size = 0;
    void* mem = vips_image_write_to_memory(im.p, &size);
    if (!mem) fail("cannot process the picture");
    std::vector<uint8_t> out(static_cast<uint8_t*>(mem), static_cast<uint8_t*>(mem) + size);
    g_free(mem);
    return out;
}

Img to_rgba8(Img im) {
    VipsImage* t = nullptr;
    if (vips_image_get_interpretation(im.p) != VIPS_INTERPRETATION_sRGB ||
        vips_image_get_format(im.p) != VIPS_FORMAT_UCHAR) {
        if (vips_colourspace(im.p, &t, VIPS_INTERPRETATION_sRGB, nullptr)) fail("cannot convert the picture to RGB");
        im = Img(t);
    }
    if (vips_image_get_format(im.p) != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(im.p, &t, nullptr)) fail("cannot convert the picture to 8 bits");
        im = Img(t);
    }
    int bands = vips_image_get_bands(im.p);
    if (bands == 1 || bands == 2) {
        // a grey picture the colour conversion left alone
        VipsImage* grey = nullptr;
        if (vips_extract_band(im.p, &grey, 0, nullptr)) fail("cannot convert the picture to RGB");
        Img g(grey);
        VipsImage* planes[3] = {g.p, g.p, g.p};
        if (vips_bandjoin(planes, &t, 3, nullptr)) fail("cannot convert the picture to RGB");
        Img rgb(t);
        if (bands == 2) {
            VipsImage* alpha = nullptr;
            if (vips_extract_band(im.p, &alpha, 1, nullptr)) fail("cannot convert the picture to RGB");
            Img a(alpha);
            if (vips_bandjoin2(rgb.p, a.p, &t, nullptr)) fail("cannot convert the picture to RGB");
            rgb = Img(t);
        }
        im = std::move(rgb);
        bands = vips_image_get_bands(im.p);
    }
    if (bands == 3) {
        if (vips_bandjoin_const1(im.p, &t, 255, nullptr)) fail("cannot add transparency to the picture");
        im = Img(t);
    } else if (bands > 4) {
        if (vips_extract_band(im.p, &t, 0, "n", 4, nullptr)) fail("cannot convert the picture to RGBA");
        im = Img(t);
    }
    return im;
}

}  // namespace

bool vips_ready() {
    static const bool ok = [] {
        if (VIPS_INIT("halvoran-logbook") != 0) {
            vips_error_clear();
            return false;
        }
        // Our own caches key on file identity; libvips' cache could hand back a replaced file.
        vips_cache_set_max(0);
        return true;
    }();
    return ok;
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PictureError("cannot open " + path + ": " + std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw PictureError("cannot read " + path);
    return ss.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw PictureError("cannot write " + path + ": " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw PictureError("cannot write " + path + ": " + std::strerror(errno));
}

RgbaPicture decode_picture_bytes(const std::string& bytes) {
    if (!vips_ready()) throw PictureError("the image library is not available");
    if (bytes.empty()) throw PictureError("the file is empty");
    VipsImage* raw = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_RANDOM,
                                                nullptr);
    if (!raw) fail("not a picture this program can read");
    Img im = to_rgba8(Img(raw));
    RgbaPicture out;
    out.width = vips_image_get_width(im.p);
    out.height = vips_image_get_height(im.p);
    out.rgba = to_bytes(im);  // decoding happens here; a truncated file fails here
    if (out.rgba.size() != static_cast<size_t>(out.width) * out.height * 4) throw PictureError("unexpected picture layout");
    return out;
}

RgbaPicture decode_picture_file(const std::string& path) { return decode_picture_bytes(read_bytes(path)); }

RgbaPicture fit_picture(const RgbaPicture& in, int box_w, int box_h) {
    Size s = fit_within(in.width, in.height, box_w, box_h);
    if (s.w == in.width && s.h == in.height) return in;
    Img src = from_memory(in.rgba.data(), in.rgba.size(), in.width, in.height, 4);
    VipsImage* t = nullptr;
    if (vips_premultiply(src.p, &t, nullptr)) fail("cannot scale the picture");
    Img pre(t);
    if (vips_resize(pre.p, &t, static_cast<double>(s.w) / in.width, "vscale", static_cast<double>(s.h) / in.height,
                    "kernel", VIPS_KERNEL_LANCZOS3, nullptr))
        fail("cannot scale the picture");
    Img scaled(t);
    if (vips_unpremultiply(scaled.p, &t, nullptr)) fail("cannot scale the picture");
    Img un(t);
    if (vips_cast_uchar(un.p, &t, nullptr)) fail("cannot scale the picture");
    Img out8(t);
    RgbaPicture out;
    out.width = vips_image_get_width(out8.p);
    out.height = vips_image_get_height(out8.p);
    out.rgba = to_bytes(out8);
    return out;
}

RgbaPicture cover_picture(const RgbaPicture& in, int w, int h) {
    Crop c = cover_crop(in.width, in.height, w, h);
    int cx = static_cast<int>(c.x + 0.5), cy = static_cast<int>(c.y + 0.5);
    int cw = std::max(1, std::min(in.width - cx, static_cast<int>(c.w + 0.5)));
    int ch = std::max(1, std::min(in.height - cy, static_cast<int>(c.h + 0.5)));
    Img src = from_memory(in.rgba.data(), in.rgba.size(), in.width, in.height, 4);
    VipsImage* t = nullptr;
    if (vips_extract_band(src.p, &t, 0, "n", 3, nullptr)) fail("cannot convert the picture to RGB");
    Img rgb(t);
    if (vips_extract_area(rgb.p, &t, cx, cy, cw, ch, nullptr)) fail("cannot crop the picture");
    Img part(t);
    Img sized;
    if (cw == w && ch == h) {
        sized = std::move(part);
    } else {
        if (vips_resize(part.p, &t, static_cast<double>(w) / cw, "vscale", static_cast<double>(h) / ch, "kernel",
                        VIPS_KERNEL_LANCZOS3, nullptr))
            fail("cannot scale the picture");
        sized = Img(t);
        if (vips_image_get_width(sized.p) != w || vips_image_get_height(sized.p) != h) {
            if (vips_gravity(sized.p, &t, VIPS_COMPASS_DIRECTION_CENTRE, w, h, "extend", VIPS_EXTEND_COPY, nullptr))
                fail("cannot scale the picture");
            sized = Img(t);
        }
    }
    if (vips_image_get_format(sized.p) != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(sized.p, &t, nullptr)) fail("cannot scale the picture");
        sized = Img(t);
    }
    if (vips_bandjoin_const1(sized.p, &t, 255, nullptr)) fail("cannot scale the picture");
    Img rgba(t);
    RgbaPicture out;
    out.width = w;
    out.height = h;
    out.rgba = to_bytes(rgba);
    return out;
}

std::vector<uint8_t> resample_opaque(const uint8_t* data, int w, int h, int stride, int out_w, int out_h) {
    if (!vips_ready()) throw PictureError("the image library is not available");
    if (stride != w * 4) throw PictureError("padded rows are not supported");
    if (out_w == w && out_h == h) return std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 4);
    Img src = from_memory(data, static_cast<size_t>(stride) * h, w, h, 4);
    VipsImage* t = nullptr;
    if (vips_resize(src.p, &t, static_cast<double>(out_w) / w, "vscale", static_cast<double>(out_h) / h, "kernel",
                    VIPS_KERNEL_LANCZOS3, nullptr))
        fail("cannot scale the card");
    Img scaled(t);
    if (vips_image_get_width(scaled.p) != out_w || vips_image_get_height(scaled.p) != out_h) {
        if (vips_gravity(scaled.p, &t, VIPS_COMPASS_DIRECTION_CENTRE, out_w, out_h, "extend", VIPS_EXTEND_COPY,
                         nullptr))
            fail("cannot scale the card");
        scaled = Img(t);
    }
    return to_bytes(scaled);
}

std::string encode_card(const uint8_t* rgba, int w, int h, CardFormat format, int quality) {
    if (!vips_ready()) throw PictureError("the image library is not available");
    Img src = from_memory(rgba, static_cast<size_t>(w) * h * 4, w, h, 4);
    VipsImage* t = nullptr;
    if (vips_extract_band(src.p, &t, 0, "n", 3, nullptr)) fail("cannot prepare the card");
    Img rgb(t);
    if (vips_copy(rgb.p, &t, "interpretation", VIPS_INTERPRETATION_sRGB, "xres", CARD_PIXELS_PER_MM, "yres",
                  CARD_PIXELS_PER_MM, nullptr))
        fail("cannot prepare the card");
    Img card(t);
    void* buf = nullptr;
    size_t len = 0;
    int rc = format == CardFormat::png
                 ? vips_pngsave_buffer(card.p, &buf, &len, nullptr)
                 : vips_jpegsave_buffer(card.p, &buf, &len, "Q", quality, nullptr);
    if (rc) fail(format == CardFormat::png ? "cannot encode the card as PNG" : "cannot encode the card as JPEG");
    std::string out(static_cast<const char*>(buf), len);
    g_free(buf);
    return out;
}

std::string encode_rgba_png(const uint8_t* rgba, int w, int h) {
    if (!vips_ready()) throw PictureError("the image library is not available");
    Img src = from_memory(rgba, static_cast<size_t>(w) * h * 4, w, h, 4);
    VipsImage* t = nullptr;
    if (vips_copy(src.p, &t, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr)) fail("cannot prepare the picture");
    Img pic(t);
    void* buf = nullptr;
    size_t len = 0;
    if (vips_pngsave_buffer(pic.p, &buf, &len, nullptr)) fail("cannot encode the picture as PNG");
    std::string out(static_cast<const char*>(buf), len);
    g_free(buf);
    return out;
}

PictureInfo inspect_picture(const std::string& path) {
    if (!vips_ready()) throw PictureError("the image library is not available");
    std::string bytes = read_bytes(path);
    VipsImage* raw = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
    if (!raw) fail("not a picture");
    Img im(raw);
    PictureInfo info;
    info.width = vips_image_get_width(im.p);
    info.height = vips_image_get_height(im.p);
    info.bands = vips_image_get_bands(im.p);
    info.dpi_x = vips_image_get_xres(im.p) * 25.4;
    info.dpi_y = vips_image_get_yres(im.p) * 25.4;
    const char* loader = nullptr;
    if (vips_image_get_string(im.p, VIPS_META_LOADER, &loader) == 0 && loader) info.loader = loader;
    return info;
}

}  // namespace qsl
