/*
 * Opens font files and turns them into sized fonts that Cairo can draw and HarfBuzz can shape.
 * card_font tries the candidate files in order through load_font, and a FontError from one moves
 * it to the next, ending at the built-in font. FaceFile holds what belongs to the file and is
 * shared by the sizes made from it; FileFont adds the scaled font and metrics of one size. Both
 * caches live in load_font and drop nothing during the run.
 */
#include "qsl/card_fonts.h"

#include <map>
#include <utility>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "qsl/builtin_font.h"

namespace qsl {

namespace {

FT_Library library() {
    // Made on first use. If the initialiser throws, the static stays unset and the next call tries
    // again.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) throw FontError("FreeType could not be initialised");
        return l;
    }();
    return lib;
}

// Cairo tells user data apart by the address of this key, so its contents do not matter.
const cairo_user_data_key_t FT_FACE_KEY{};

// One font file, opened once: the FreeType face handed to Cairo, and HarfBuzz's own face.
struct FaceFile {
    FT_Face ft = nullptr;
    cairo_font_face_t* cairo_face = nullptr;
    hb_face_t* hb_face = nullptr;
    FaceFile(const FaceFile&) = delete;
    FaceFile& operator=(const FaceFile&) = delete;
    explicit FaceFile(const std::string& path) {
        FT_Error err = FT_New_Face(library(), path.c_str(), 0, &ft);
        if (err != 0 || !ft) throw FontError("cannot open font file " + path + " (FreeType error " + std::to_string(err) + ")");
        if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
            FT_Done_Face(ft);
            throw FontError("not a scalable font file: " + path);
        }
        cairo_face = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        // Cairo may keep its face beyond our cache; the FreeType face goes with the last reference.
        if (cairo_font_face_set_user_data(cairo_face, &FT_FACE_KEY, ft,
                                          [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); }) !=
            CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(cairo_face);
            // The callback was not attached, so the FreeType face must be freed by hand, after the
            // Cairo face that uses it.
            FT_Done_Face(ft);
            throw FontError("cannot attach font file " + path);
        }
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
        if (!blob) {
            // From here on destroying the Cairo face also frees the FreeType face through the
            // callback; an FT_Done_Face here would free it twice.
            cairo_font_face_destroy(cairo_face);
            throw FontError("cannot read font file " + path);
        }
        hb_face = hb_face_create(blob, 0);
        hb_blob_destroy(blob);
    }
    ~FaceFile() {
        hb_face_destroy(hb_face);
        cairo_font_face_destroy(cairo_face);
    }
};

class FileFont : public Font {
public:
    FileFont(std::shared_ptr<FaceFile> face, std::string file, int size)
        : face_(std::move(face)), file_(std::move(file)), size_(size) {
        cairo_matrix_t font_matrix, ctm;
        cairo_matrix_init_scale(&font_matrix, size, size);
        cairo_matrix_init_identity(&ctm);
        cairo_font_options_t* opts = cairo_font_options_create();
        // Hinting is off here as in the face's load flags, so drawn glyphs keep to the unhinted
        // positions HarfBuzz returns.
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        scaled_ = cairo_scaled_font_create(face_->cairo_face, &font_matrix, &ctm, opts);
        cairo_font_options_destroy(opts);
        if (cairo_scaled_font_status(scaled_) != CAIRO_STATUS_SUCCESS) {
            std::string why = cairo_status_to_string(cairo_scaled_font_status(scaled_));
            cairo_scaled_font_destroy(scaled_);
            throw FontError("cannot size font file " + file_ + ": " + why);
        }
        hb_ = hb_font_create(face_->hb_face);
        hb_font_set_scale(hb_, size * 64, size * 64);  // positions in 1/64 pixel, unhinted
        // From font design units to pixels: 1854 units at 2048 per em and size 40 give about 36.2.
        ascender_ = static_cast<double>(face_->ft->ascender) * size / face_->ft->units_per_EM;
    }
    ~FileFont() override {
        hb_font_destroy(hb_);
        cairo_scaled_font_destroy(scaled_);
    }
    bool builtin() const override { return false; }
    int size() const override { return size_; }
    const std::string& file() const override { return file_; }
    double ascender() const override { return ascender_; }
    cairo_scaled_font_t* scaled_font() const override { return scaled_; }
    hb_font_t* hb_font() const override { return hb_; }

private:
    // Members are destroyed after the destructor body, so this reference to the shared face
    // outlasts hb_ and scaled_.
    std::shared_ptr<FaceFile> face_;
    std::string file_;
    int size_;
    cairo_scaled_font_t* scaled_ = nullptr;
    hb_font_t* hb_ = nullptr;
    double ascender_ = 0;
};

class BuiltinFont : public Font {
public:
    bool builtin() const override { return true; }
    // Fixed at 9 * 2 = 18 pixels, whatever size was asked for.
    int size() const override { return builtin::LINE_CELLS * builtin::CELL; }
    const std::string& file() const override { return empty_; }
    double ascender() const override { return 0; }
private:
    std::string empty_;
};

}  // namespace

FontPtr load_font(const std::string& file, int size) {
    static std::map<std::string, std::shared_ptr<FaceFile>> faces;
    static std::map<std::pair<std::string, int>, FontPtr> sized;
    if (size < 1) throw FontError("font size must be positive");
    auto key = std::make_pair(file, size);
    if (auto it = sized.find(key); it != sized.end()) return it->second;
    std::shared_ptr<FaceFile> face;
    if (auto it = faces.find(file); it != faces.end()) {
        face = it->second;
    } else {
        // Stored once its constructor has succeeded, so a file that fails is tried again at the
        // next request. One file at sizes 42 and 18 is opened once.
        face = std::make_shared<FaceFile>(file);
        faces[file] = face;
    }
    FontPtr font = std::make_shared<FileFont>(face, file, size);
    sized[key] = font;
    return font;
}

bool freetype_ready() {
    try {
        return library() != nullptr;
    } catch (const FontError&) {
        return false;
    }
}

FontPtr builtin_font() {
    static FontPtr f = std::make_shared<BuiltinFont>();
    return f;
}

// A size below 1 makes each candidate fail, so it too ends at the built-in font. Exceptions other
// than FontError pass through.
FontPtr card_font(const fonts::FontSources& sources, const std::string& family, int size, bool bold, bool italic) {
    for (const std::string& file : fonts::font_candidates(sources, family, bold, italic)) {
        try {
            return load_font(file, size);
        } catch (const FontError&) {
            // try the next candidate
        }
    }
    return builtin_font();
}

}  // namespace qsl
