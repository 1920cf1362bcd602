#include "qsl/photo.h"

#include <bit>

#include "qsl/card_render.h"
#include "qsl/picture.h"
#include "qsl/resample.h"

#include <tk.h>

namespace qsl {

void put_photo(tk::Interp& interp, const std::string& name, const uint8_t* pixels, int w, int h, int stride,
               PixelOrder order) {
    Tk_PhotoHandle handle = Tk_FindPhoto(interp.raw(), name.c_str());
    if (!handle) {
        interp.call({"image", "create", "photo", name});
        handle = Tk_FindPhoto(interp.raw(), name.c_str());
        if (!handle) throw tk::Error("cannot create the photo image " + name);
    }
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
    Tk_PhotoBlank(handle);
    if (Tk_PhotoSetSize(interp.raw(), handle, w, h) != TCL_OK ||
        Tk_PhotoPutBlock(interp.raw(), handle, &block, 0, 0, w, h, TK_PHOTO_COMPOSITE_SET) != TCL_OK)
        throw tk::Error(Tcl_GetStringResult(interp.raw()));
}

Size put_preview(tk::Interp& interp, const std::string& name, CardImage& card, int box_w, int box_h) {
    Size s = fit_within(card.width(), card.height(), box_w, box_h);
    if (s.w == card.width() && s.h == card.height()) {
        put_photo(interp, name, card.data(), s.w, s.h, card.stride(), PixelOrder::cairo_argb);
        return s;
    }
    const bool bgra = std::endian::native == std::endian::little;
    std::vector<uint8_t> small =
        lanczos3_resample(card.data(), card.width(), card.height(), card.stride(), s.w, s.h, bgra);
    if (!small.empty()) {
        // RGBA bytes: Tk copies such a block without converting it
        put_photo(interp, name, small.data(), s.w, s.h, s.w * 4, bgra ? PixelOrder::rgba : PixelOrder::cairo_argb);
        return s;
    }
    small = resample_opaque(card.data(), card.width(), card.height(), card.stride(), s.w, s.h);
    put_photo(interp, name, small.data(), s.w, s.h, s.w * 4, PixelOrder::cairo_argb);
    return s;
}

}  // namespace qsl
