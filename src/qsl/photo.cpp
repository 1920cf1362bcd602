/*
 * Copies 32-bit pixels into named Tk photos, either whole through put_photo or as a scaled card
 * preview through put_preview. The preview keeps the last card and its scaled pixels per photo
 * name, compares the new card with the old one row by row, and resamples and uploads just the
 * affected output rows. When the photo or the sizes no longer match that state, it falls back to a
 * full redraw. The state map has no lock.
 */
#include "qsl/photo.h"

#include <bit>
#include <cstring>
#include <map>

#include "qsl/card_render.h"
#include "qsl/picture.h"
#include "qsl/resample.h"

#include <tk.h>

namespace qsl {

namespace {

// Describes the caller's buffer without copying it, so the pixels must outlive the use of the
// block. The const_cast is needed because Tk's struct has a non-const pointer. The offsets tell Tk
// which byte of a pixel holds red, green, blue and alpha.
Tk_PhotoImageBlock block_for(const uint8_t* pixels, int w, int h, int stride, PixelOrder order) {
    Tk_PhotoImageBlock block{};
    block.pixelPtr = const_cast<unsigned char*>(pixels);
    block.width = w;
    block.height = h;
    block.pitch = stride;
    block.pixelSize = 4;
    if (order == PixelOrder::rgba || std::endian::native == std::endian::big) {
        // RGBA bytes, or ARGB words stored big-endian (A R G B bytes)
        bool argb_bytes = order == PixelOrder::cairo_argb;
        block.offset[0] = argb_bytes ? 1 : 0;
        block.offset[1] = argb_bytes ? 2 : 1;
        block.offset[2] = argb_bytes ? 3 : 2;
        block.offset[3] = argb_bytes ? 0 : 3;
    } else {
        block.offset[0] = 2;  // B G R A bytes
        block.offset[1] = 1;
        block.offset[2] = 0;
        block.offset[3] = 3;
    }
    return block;
}

Tk_PhotoHandle find_or_create(tk::Interp& interp, const std::string& name) {
    Tk_PhotoHandle handle = Tk_FindPhoto(interp.raw(), name.c_str());
    if (!handle) {
        interp.call({"image", "create", "photo", name});
        // The script command returns no handle, so the photo is looked up a second time.
        handle = Tk_FindPhoto(interp.raw(), name.c_str());
        if (!handle) throw tk::Error("cannot create the photo image " + name);
    }
    return handle;
}

// What the last preview of a photo was made from, so the next one recomputes only the rows that
// read changed card rows (typing changes a band of the card, not all of it).
struct PreviewState {
    std::unique_ptr<CardImage> card;
    int out_w = 0, out_h = 0;
    std::vector<uint8_t> out;  // the preview pixels, RGBA (native ARGB on big-endian machines)
};
std::map<std::string, PreviewState>& preview_states() {
    static std::map<std::string, PreviewState> s;  // UI thread only
    return s;
}

}  // namespace

void put_photo(tk::Interp& interp, const std::string& name, const uint8_t* pixels, int w, int h, int stride,
               PixelOrder order) {
    Tk_PhotoHandle handle = find_or_create(interp, name);
    Tk_PhotoImageBlock block = block_for(pixels, w, h, stride, order);
    // Blanking clears old contents, and TK_PHOTO_COMPOSITE_SET below replaces pixels instead of
    // blending them.
    Tk_PhotoBlank(handle);
    if (Tk_PhotoSetSize(interp.raw(), handle, w, h) != TCL_OK ||
        Tk_PhotoPutBlock(interp.raw(), handle, &block, 0, 0, w, h, TK_PHOTO_COMPOSITE_SET) != TCL_OK)
        throw tk::Error(Tcl_GetStringResult(interp.raw()));
}

Size put_preview(tk::Interp& interp, const std::string& name, std::unique_ptr<CardImage> card, int box_w,
                 int box_h) {
    PreviewState& st = preview_states()[name];
    const int w = card->width(), h = card->height(), stride = card->stride();
    Size s = fit_within(w, h, box_w, box_h);
    // The card already fits, so its pixels go in unscaled. Clearing the state makes the next
    // preview a full one.
    if (s.w == w && s.h == h) {
        put_photo(interp, name, card->data(), w, h, stride, PixelOrder::cairo_argb);
        st = PreviewState{};
        return s;
    }
    const bool little = std::endian::native == std::endian::little;
    const PixelOrder order = little ? PixelOrder::rgba : PixelOrder::cairo_argb;  // RGBA: Tk copies it as is

    Tk_PhotoHandle handle = Tk_FindPhoto(interp.raw(), name.c_str());
    int pw = 0, ph = 0;
    if (handle) Tk_PhotoGetSize(handle, &pw, &ph);
    // Reusing rows is valid only while the photo still exists at the expected size and both the
    // old card and the old output have the same geometry. A photo deleted or resized elsewhere
    // therefore gets a full redraw.
    const bool incremental = handle && pw == s.w && ph == s.h && st.card && st.out_w == s.w && st.out_h == s.h &&
                             st.card->width() == w && st.card->height() == h && st.card->stride() == stride;
    std::vector<std::pair<int, int>> runs;
    if (incremental) {
        const uint8_t* now = card->data();
        const uint8_t* before = st.card->data();
        std::vector<bool> changed(h);
        // Compares w × 4 bytes per row, so stride padding cannot mark a row as changed.
        for (int y = 0; y < h; ++y)
            changed[y] = std::memcmp(now + static_cast<size_t>(y) * stride, before + static_cast<size_t>(y) * stride,
                                     static_cast<size_t>(w) * 4) != 0;
        // Each run is a half-open range of output rows. Rows outside the runs keep their values in
        // st.out.
        runs = rows_reading(h, s.h, changed);
    } else {
        st.out.assign(static_cast<size_t>(s.w) * s.h * 4, 0);
        runs = {{0, s.h}};
    }
    // An unchanged card gives no runs and skips the resampling. When the row resampler declines,
    // the general one makes the whole preview in the card's own byte order, and the state is
    // dropped because st.out no longer matches.
    if (!runs.empty() && !lanczos3_resample_rows(card->data(), w, h, stride, s.w, s.h, little, st.out.data(), runs)) {
        std::vector<uint8_t> small = resample_opaque(card->data(), w, h, stride, s.w, s.h);
        put_photo(interp, name, small.data(), s.w, s.h, s.w * 4, PixelOrder::cairo_argb);
        st = PreviewState{};
        return s;
    }
    if (!incremental) {
        put_photo(interp, name, st.out.data(), s.w, s.h, s.w * 4, order);
    } else {
        for (auto [o0, o1] : runs) {
            Tk_PhotoImageBlock block =
                block_for(st.out.data() + static_cast<size_t>(o0) * s.w * 4, s.w, o1 - o0, s.w * 4, order);
            if (Tk_PhotoPutBlock(interp.raw(), handle, &block, 0, o0, s.w, o1 - o0, TK_PHOTO_COMPOSITE_SET) != TCL_OK)
                throw tk::Error(Tcl_GetStringResult(interp.raw()));
        }
    }
    // The new card becomes the reference for the next comparison.
    st.card = std::move(card);
    st.out_w = s.w;
    st.out_h = s.h;
    return s;
}

}  // namespace qsl
