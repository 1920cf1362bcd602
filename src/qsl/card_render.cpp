/*
 * Composes the card in two stages. The public render_card fetches a cached base layer of
 * background, decoration, user picture, borders and clip art, copies it into a new image and draws
 * the texts on the copy. When the base layer's key changes, it is rebuilt, and the user's picture
 * comes from two one-entry caches keyed by file identity. These caches are function-local statics
 * without locks, so calls must stay on one thread. A picture that fails to decode is cached as
 * unusable and the card is drawn without it.
 */
#include "qsl/card_render.h"

#include <cstring>
#include <filesystem>
#include <optional>

#include "qsl/imaging.h"
#include "qsl/picture.h"

namespace qsl {

// The stride counts bytes, so the row is found on the byte pointer before it is read as 32-bit
// words. The alpha in the top byte is dropped. The caller must pass coordinates inside the card.
Rgb CardImage::pixel(int x, int y) {
    const uint8_t* row = data() + static_cast<size_t>(y) * stride();
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
}

namespace {

// A file's identity: a replaced or edited picture gives a new key.
struct FileKey {
    std::string path;
    uintmax_t size = 0;
    long long mtime = 0;
    bool operator==(const FileKey&) const = default;
};

// Gives nullopt for an empty path, for something that is not a regular file, or when size or time
// cannot be read. The error_code overloads report such failures through ec instead of throwing.
std::optional<FileKey> file_key(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    FileKey k{path, std::filesystem::file_size(path, ec), 0};
    if (ec) return std::nullopt;
    auto t = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    // The raw tick count is only compared for equality, so the clock's epoch does not matter.
    k.mtime = static_cast<long long>(t.time_since_epoch().count());
    return k;
}

// The picture as clip art: fitted, alpha already scaled, with its place on the card.
struct ClipartPicture {
    FileKey key;
    // Stays false when decoding failed. The entry is still kept, so a broken file is not decoded
    // again on the next redraw.
    bool usable = false;
    RgbaPicture picture;
    Point origin;
};
// The picture as card background: covered and veiled, as opaque card pixels.
struct BackgroundPicture {
    FileKey key;
    bool usable = false;
    std::vector<uint32_t> pixels;  // CARD_W × CARD_H, Cairo's native ARGB
};

std::optional<ClipartPicture>& clipart_cache() {
    static std::optional<ClipartPicture> c;
    return c;
}
std::optional<BackgroundPicture>& background_cache() {
    static std::optional<BackgroundPicture> c;
    return c;
}

// The returned reference points into the single cache slot. It holds until a call with a different
// key or clear_picture_cache replaces the contents.
const ClipartPicture& clipart_picture(const FileKey& key) {
    auto& c = clipart_cache();
    if (c && c->key == key) return *c;
    ClipartPicture p{key, false, {}, {}};
    try {
        RgbaPicture fitted = fit_picture(decode_picture_file(key.path), CLIPART_BOX_W, CLIPART_BOX_H);
        // Starting at 3 and stepping by 4 visits just the alpha bytes. A fully opaque 255 becomes
        // 255 × 62 / 100 = 158, so paste_clipart can blend with the stored alpha directly.
        for (size_t i = 3; i < fitted.rgba.size(); i += 4) fitted.rgba[i] = static_cast<uint8_t>(clipart_alpha(fitted.rgba[i]));
        p.origin = clipart_picture_origin({fitted.width, fitted.height});
        p.picture = std::move(fitted);
        p.usable = true;
    } catch (const std::exception&) {
        // unreadable or undecodable: the card goes without the picture
    }
    // Reached after a failure too, which is how the unusable result gets remembered under its key.
    c = std::move(p);
    return *c;
}

const BackgroundPicture& background_picture(const FileKey& key) {
    auto& c = background_cache();
    if (c && c->key == key) return *c;
    BackgroundPicture p{key, false, {}};
    try {
        RgbaPicture cover = cover_picture(decode_picture_file(key.path), CARD_W, CARD_H);
        p.pixels.resize(static_cast<size_t>(CARD_W) * CARD_H);
        const uint8_t* s = cover.rgba.data();
        // A black veil of alpha 105 over the opaque picture: each channel v becomes v × 150 / 255.
        auto veil = [](uint8_t v) { return static_cast<uint32_t>((v * 150 + 127) / 255); };
        // The + 127 in veil rounds to nearest: v = 100 gives 15127 / 255 = 59. The source advances
        // four bytes per pixel, and its alpha is ignored because the result is opaque.
        for (size_t i = 0; i < p.pixels.size(); ++i, s += 4)
            p.pixels[i] = 0xff000000u | veil(s[0]) << 16 | veil(s[1]) << 8 | veil(s[2]);
        p.usable = true;
    } catch (const std::exception&) {
    }
    c = std::move(p);
    return *c;
}

// Blends the picture over the card by straight alpha and leaves the covered pixels opaque. Rows
// and columns outside the card are skipped one by one, so any origin is accepted.
void paste_clipart(CardImage& card, const ClipartPicture& cp) {
    uint8_t* base = card.data();
    const int stride = card.stride();
    const RgbaPicture& pic = cp.picture;
    for (int y = 0; y < pic.height; ++y) {
        int cy = cp.origin.y + y;
        if (cy < 0 || cy >= card.height()) continue;
        uint32_t* row = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(cy) * stride);
        const uint8_t* s = pic.rgba.data() + static_cast<size_t>(y) * pic.width * 4;
        for (int x = 0; x < pic.width; ++x, s += 4) {
            int cx = cp.origin.x + x;
            unsigned a = s[3];
            if (a == 0 || cx < 0 || cx >= card.width()) continue;
            uint32_t d = row[cx];
            // Weighted mean with rounding: source 200 over 100 at alpha 158 gives (31600 + 9700 +
            // 127) / 255 = 162.
            auto mix = [a](unsigned src, unsigned dst) { return (src * a + dst * (255 - a) + 127) / 255; };
            row[cx] = 0xff000000u | mix(s[0], (d >> 16) & 0xff) << 16 | mix(s[1], (d >> 8) & 0xff) << 8 |
                      mix(s[2], d & 0xff);
        }
    }
    card.mark_dirty();
}

// A template name without a branch here leaves the plain background.
void draw_decoration(Draw& d, const std::string& name) {
    if (name == "Night Sky") {
        const Rgb star = parse_color("#d7edff");
        for (int i = 0; i < 90; ++i) {
            // Multiplying and wrapping scatters the stars without a random generator, so the same
            // sky appears on each render. For i = 10, x is 1730 % 1600 = 130, y is 970 and the
            // size is 4.
            int x = (i * 173) % CARD_W, y = (i * 97) % CARD_H, size = 3 + (i % 3);
            d.ellipse(x, y, x + size, y + size, star);
        }
    } else if (name == "POTA Outdoors") {
        d.rectangle(0, 700, CARD_W, CARD_H, parse_color("#275d38"));
        d.ellipse(1260, 80, 1450, 270, parse_color("#ffd54f"));
    } else if (name == "Vintage QSL") {
        const Rgb rule = parse_color("#cfb78d");
        for (int y = 0; y < CARD_H; y += 24) d.line(0, y, CARD_W, y, rule, 1);
    }
}

}  // namespace

void apply_custom_picture(CardImage& card, const CardSettings& s) {
    if (s.clipart != "Your Own Image") return;
    auto key = file_key(s.custom_image_path);
    if (!key) return;
    // Any other value of custom_image_use takes the clip-art path below.
    if (s.custom_image_use == "Card Background") {
        const BackgroundPicture& bg = background_picture(*key);
        if (!bg.usable) return;
        uint8_t* base = card.data();
        // Copies row by row because the cached pixels are packed tightly while the card's rows are
        // stride bytes apart.
        for (int y = 0; y < CARD_H; ++y)
            std::memcpy(base + static_cast<size_t>(y) * card.stride(), bg.pixels.data() + static_cast<size_t>(y) * CARD_W,
                        CARD_W * 4);
        card.mark_dirty();
        return;
    }
    const ClipartPicture& cp = clipart_picture(*key);
    if (cp.usable) paste_clipart(card, cp);
}

FontPtr qsl_font(const CardSettings& s, const fonts::FontSources& sources, int size, bool bold, bool italic) {
    return card_font(sources, s.font, size, bold, italic);
}

std::unique_ptr<CardImage> render_card(const CardSettings& s) {
    return render_card(s, fonts::FontSources::from_environment());
}

namespace {

// Everything below the texts (background, decoration, picture, borders, clip art) depends on a few
// settings only; the last such layer is kept so that typing redraws only the texts.
struct BaseLayer {
    std::string key;
    std::unique_ptr<CardImage> image;
};
BaseLayer& base_cache() {
    static BaseLayer b;  // UI thread only
    return b;
}

// Names what the base layer depends on. It uses the palette's background instead of the raw
// setting, so a changed setting that yields the same palette background keeps the layer.
std::string base_key(const CardSettings& s, const Palette& pal) {
    std::string key = s.template_name + '\n' + pal.background + '\n' + s.clipart;
    if (s.clipart == "Your Own Image") {
        key += '\n' + s.custom_image_use + '\n' + s.custom_image_path;
        // Size and time make an edited file rebuild the layer. The separate marker for a missing
        // file does the same when the file appears or disappears.
        if (auto k = file_key(s.custom_image_path))
            key += '\n' + std::to_string(k->size) + '\n' + std::to_string(k->mtime);
        else
            key += "\n(absent)";
    }
    return key;
}

// The returned image belongs to the cache. Callers must copy it before drawing, or their marks
// would show up in later cards.
CardImage& base_layer(const CardSettings& s, const Palette& pal) {
    BaseLayer& b = base_cache();
    std::string key = base_key(s, pal);
    if (b.image && b.key == key) return *b.image;
    const Rgb background = parse_color(pal.background);
    const Rgb accent = parse_color(pal.accent);
    auto card = std::make_unique<CardImage>(CARD_W, CARD_H, background);
    {
        // The block ends this Draw before apply_custom_picture writes to the pixels directly.
        Draw d(*card);
        draw_decoration(d, s.template_name);
    }
    apply_custom_picture(*card, s);
    {
        // The borders come after the picture because a card background overwrites whole rows and
        // would erase them.
        Draw d(*card);
        d.rounded_rectangle(22, 22, CARD_W - 22, CARD_H - 22, 35, std::nullopt, accent, 14);
        d.rounded_rectangle(55, 55, CARD_W - 55, CARD_H - 55, 28, std::nullopt, accent, 4);
        if (s.clipart != "Your Own Image") draw_clipart(d, s.clipart, accent);
    }
    // Key and image are replaced after the drawing is complete, so an exception on the way leaves
    // the previous layer intact.
    b.key = std::move(key);
    b.image = std::move(card);
    return *b.image;
}

}  // namespace

void clear_picture_cache() {
    clipart_cache().reset();
    background_cache().reset();
    // The base layer has the picture already painted in, so it must go together with the two
    // picture caches.
    base_cache() = BaseLayer{};
}

std::unique_ptr<CardImage> render_card(const CardSettings& s, const fonts::FontSources& sources) {
    if (!IMAGING_AVAILABLE()) return nullptr;
    const Palette pal = palette_for(s.template_name, s.background);
    const Rgb background = parse_color(pal.background);
    const Rgb accent = parse_color(pal.accent);

    // No fill colour is passed because copy_from supplies the pixels. A new image per call also
    // keeps the previous card's texts out of this one.
    auto card = std::make_unique<CardImage>(CARD_W, CARD_H, std::nullopt);
    card->copy_from(base_layer(s, pal));

    Draw d(*card);
    const int call_size = callsign_size(s.font_size);
    // The default size 42 gives a callsign font of 84 pixels.
    FontPtr call_font = qsl_font(s, sources, call_size * 2, s.bold, s.italic);
    FontPtr title_font = qsl_font(s, sources, 42, true);
    FontPtr body = qsl_font(s, sources, 34);
    FontPtr small = qsl_font(s, sources, 28);
    const Rgb text = parse_color(corrected_text_color(s.template_name, s.text_color));

    d.cached_text(85, 70, card_callsign(s), call_font, text, 2, background);
    d.cached_text(90, 255, title_line(s), title_font, accent);
    for (const Detail& item : details(s)) {
        d.cached_text(item.x, item.label_y, item.label, small, accent, 2, background);
        d.cached_text(item.x, item.value_y, item.value, body, text, 3, background);
    }
    d.line(90, 735, 1510, 735, accent, 3);
    FontPtr message_font = qsl_font(s, sources, 42, false, true);
    d.cached_text(90, 770, message_line(s), message_font, text, 2, background);
    d.cached_text(90, 910, FOOTER, small, accent);
    return card;
}

}  // namespace qsl
