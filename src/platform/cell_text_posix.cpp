// List cells' text on X11, measured and drawn with Xft directly.
//
// Tk's font layer wraps every text it measures or draws in an X error handler, and at every
// tenth handler it removes it waits for the server (XSync) unless the server has caught up.
// ttk's text element measures a cell twice and draws it once, so one redraw of the log list
// (17 rows of 14 columns) waited for the server about 65 times, 8-25 ms on a virtual display.
// This element measures and draws the same glyphs of the same face at the same places with no
// round trip at all. A cell that Tk would lay out in its own way (a tab, a line break, a
// control character) or that needs a fallback face for one of its characters is handed to
// Tk's own calls, as is any font whose metrics here differ from Tk's: such a cell looks as it
// always did, only without the saving.
#include "platform/cell_text.h"

#include <X11/Xft/Xft.h>
#include <tk.h>

#define USE_TTK_STUBS 1
#include <ttkTheme.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/tk.h"

extern "C" {
const TtkStubs* ttkStubsPtr = nullptr;
}

namespace {

// One Tk font as Xft sees it: the first face of the same font set Tk sorts for that font,
// opened from the same pattern (Xft hands back the very font Tk holds, glyph cache and all).
struct Face {
    std::string name;  // Tk's name of the font, to notice a pointer reused for another
    Tk_FontMetrics tk{};
    XftFont* font = nullptr;
    FcCharSet* charset = nullptr;  // what the face covers; a character outside goes to Tk
    bool usable = false;
};

struct CellText {
    Tcl_Interp* interp = nullptr;
    Display* display = nullptr;
    XftDraw* draw = nullptr;
    std::unordered_map<Tk_Font, Face> faces;
    std::unordered_map<unsigned long, XftColor> colours;  // by pixel
    std::vector<XftGlyphFontSpec> glyphs;
    std::vector<FcChar32> chars;
};

// The element's options: the ones the list's cells are given (text, tag font and colour,
// the column's anchor), with ttk's own defaults.
struct CellRecord {
    Tcl_Obj* text;
    Tcl_Obj* font;
    Tcl_Obj* foreground;
    Tcl_Obj* anchor;
};

Ttk_ElementOptionSpec kOptions[] = {
    {const_cast<char*>("-text"), TK_OPTION_STRING, offsetof(CellRecord, text), const_cast<char*>("")},
    {const_cast<char*>("-font"), TK_OPTION_FONT, offsetof(CellRecord, font), const_cast<char*>(DEFAULT_FONT)},
    {const_cast<char*>("-foreground"), TK_OPTION_COLOR, offsetof(CellRecord, foreground), const_cast<char*>("black")},
    {const_cast<char*>("-anchor"), TK_OPTION_ANCHOR, offsetof(CellRecord, anchor), const_cast<char*>("w")},
    {nullptr, TK_OPTION_BOOLEAN, 0, nullptr},
};

void close_face(Display* d, Face& f) {
    if (f.font) XftFontClose(d, f.font);
    if (f.charset) FcCharSetDestroy(f.charset);
    f = Face{};
}

// The attributes Tk matched the font from: a named font's own settings, else what Tk reports
// for it. Values come back as list words; nothing is parsed as script.
bool font_attributes(Tcl_Interp* ip, Tk_Window tkwin, const char* name, std::string& family,
                     double& size, bool& bold, bool& italic) {
    auto run = [&](const char* sub) {
        Tcl_Obj* words[5] = {Tcl_NewStringObj("font", -1), Tcl_NewStringObj(sub, -1), Tcl_NewStringObj(name, -1),
                             Tcl_NewStringObj("-displayof", -1), Tcl_NewStringObj(Tk_PathName(tkwin), -1)};
        const int n = std::strcmp(sub, "configure") == 0 ? 3 : 5;
        for (int i = 0; i < 5; ++i) Tcl_IncrRefCount(words[i]);
        const int rc = Tcl_EvalObjv(ip, n, words, TCL_EVAL_GLOBAL);
        for (int i = 0; i < 5; ++i) Tcl_DecrRefCount(words[i]);
        return rc == TCL_OK;
    };
    Tcl_InterpState saved = Tcl_SaveInterpState(ip, TCL_OK);
    const bool ok = run("configure") || run("actual");
    Tcl_Obj* dict = ok ? Tcl_DuplicateObj(Tcl_GetObjResult(ip)) : nullptr;
    Tcl_RestoreInterpState(ip, saved);
    if (!dict) return false;
    Tcl_IncrRefCount(dict);
    auto get = [&](const char* key) -> Tcl_Obj* {
        Tcl_Obj* k = Tcl_NewStringObj(key, -1);
        Tcl_IncrRefCount(k);
        Tcl_Obj* v = nullptr;
        if (Tcl_DictObjGet(nullptr, dict, k, &v) != TCL_OK) v = nullptr;
        Tcl_DecrRefCount(k);
        return v;
    };
    bool good = true;
    Tcl_Obj* fam = get("-family");
    Tcl_Obj* sz = get("-size");
    Tcl_Obj* wt = get("-weight");
    Tcl_Obj* sl = get("-slant");
    if (!fam || !sz || !wt || !sl || Tcl_GetDoubleFromObj(nullptr, sz, &size) != TCL_OK) {
        good = false;
    } else {
        family = Tcl_GetString(fam);
        bold = std::strcmp(Tcl_GetString(wt), "bold") == 0;
        italic = std::strcmp(Tcl_GetString(sl), "italic") == 0;
    }
    Tcl_DecrRefCount(dict);
    return good;
}

// Sums each character's advance, as Tk measures; false when a character is not the face's.
bool measure(CellText& ct, const Face& f, int& width) {
    width = 0;
    for (FcChar32 c : ct.chars) {
        if (!FcCharSetHasChar(f.charset, c)) return false;
        XGlyphInfo g;
        XftTextExtents32(ct.display, f.font, &c, 1, &g);
        width += g.xOff;
    }
    return true;
}

// Opens the face Tk draws this font's covered characters with, and checks that it measures
// as Tk does; a font that does not stays with Tk.
void open_face(CellText& ct, Tk_Window tkwin, Tk_Font tkfont, Face& f) {
    f.name = Tk_NameOfFont(tkfont);
    Tk_GetFontMetrics(tkfont, &f.tk);
    std::string family;
    double size = 0;
    bool bold = false, italic = false;
    if (!font_attributes(ct.interp, tkwin, f.name.c_str(), family, size, bold, italic)) return;
    Screen* screen = Tk_Screen(tkwin);
    if (size < 0) size = -size * 72 / 25.4 * WidthMMOfScreen(screen) / WidthOfScreen(screen);
    else if (size == 0) size = 12.0;
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddDouble(pattern, FC_SIZE, size);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? XFT_WEIGHT_BOLD : XFT_WEIGHT_MEDIUM);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? XFT_SLANT_ITALIC : XFT_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    XftDefaultSubstitute(ct.display, Tk_ScreenNumber(tkwin), pattern);
    FcResult result;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    if (set && set->nfont > 0) {
        FcCharSet* cs = nullptr;
        if (FcPatternGetCharSet(set->fonts[0], FC_CHARSET, 0, &cs) == FcResultMatch) f.charset = FcCharSetCopy(cs);
        FcPattern* prepared = FcFontRenderPrepare(nullptr, pattern, set->fonts[0]);
        if (prepared) {
            f.font = XftFontOpenPattern(ct.display, prepared);  // owns `prepared` once open
            if (!f.font) FcPatternDestroy(prepared);
        }
    }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pattern);
    if (!f.font || !f.charset) return;
    // The same metrics and the same width of a probe as Tk's (one measure through Tk, once).
    static const char kProbe[] = "Halvoran 0123456789 WMQ@ijl,.";
    ct.chars.clear();
    for (const char* p = kProbe; *p; ++p) ct.chars.push_back(static_cast<unsigned char>(*p));
    int ours = 0;
    const bool covered = measure(ct, f, ours);
    f.usable = covered && f.font->ascent == f.tk.ascent && f.font->descent == f.tk.descent &&
               ours == Tk_TextWidth(tkfont, kProbe, static_cast<int>(sizeof kProbe - 1));
}

Face* face_for(CellText& ct, Tk_Window tkwin, Tk_Font tkfont) {
    Face& f = ct.faces[tkfont];
    Tk_FontMetrics now;
    Tk_GetFontMetrics(tkfont, &now);
    // A font reconfigured in place (new metrics) or a pointer reused for another font.
    if (f.name.empty() || f.name != Tk_NameOfFont(tkfont) || now.ascent != f.tk.ascent ||
        now.descent != f.tk.descent || now.linespace != f.tk.linespace) {
        close_face(ct.display, f);
        open_face(ct, tkwin, tkfont, f);
    }
    return f.usable ? &f : nullptr;
}

// The text's characters, or false for what Tk lays out itself (line breaks, tabs, other
// control characters) and bytes that are not plain UTF-8 (Tcl's form of NUL among them).
bool decode(std::string_view s, std::vector<FcChar32>& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        FcChar32 c;
        size_t n;
        if (b < 0x80) { c = b; n = 1; }
        else if (b >= 0xC2 && b < 0xE0) { c = b & 0x1F; n = 2; }
        else if (b >= 0xE0 && b < 0xF0) { c = b & 0x0F; n = 3; }
        else if (b >= 0xF0 && b < 0xF5) { c = b & 0x07; n = 4; }
        else return false;
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) return false;
            c = (c << 6) | (cb & 0x3F);
        }
        if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c < 0xE000))
            return false;
        if (c < 0x20 || c == 0x7F) return false;
        out.push_back(c);
        i += n;
    }
    return true;
}

// ttk's own text element, for a cell this one leaves to Tk: a one-line layout of the text,
// placed by the anchor. A text wider than its cell is cut at the cell's edge, as ttk cuts it:
// Tk's Xft drawing ignores a GC's clip, so the text is drawn over a copy of the cell's pixels
// and only the cell is copied back.
void draw_through_tk(Tk_Window tkwin, Drawable d, Ttk_Box b, Tk_Font tkfont, XColor* color, Tk_Anchor anchor,
                     const char* text) {
    int w = 0, h = 0;
    Tk_TextLayout layout = Tk_ComputeTextLayout(tkfont, text, -1, 0, TK_JUSTIFY_LEFT, 0, &w, &h);
    Display* display = Tk_Display(tkwin);
    XGCValues v;
    v.font = Tk_FontId(tkfont);
    v.foreground = color->pixel;
    v.graphics_exposures = False;
    GC gc = Tk_GetGC(tkwin, GCFont | GCForeground | GCGraphicsExposures, &v);
    b = Ttk_AnchorBox(b, w, h, anchor);
    if (b.width >= w) {
        Tk_DrawTextLayout(display, d, gc, layout, b.x, b.y, 0, -1);
    } else if (b.width > 0 && b.height > 0) {
        Pixmap cell = Tk_GetPixmap(display, d, b.width, b.height, Tk_Depth(tkwin));
        XCopyArea(display, d, cell, gc, b.x, b.y, b.width, b.height, 0, 0);
        Tk_DrawTextLayout(display, cell, gc, layout, 0, 0, 0, -1);
        XCopyArea(display, cell, d, gc, 0, 0, b.width, b.height, b.x, b.y);
        Tk_FreePixmap(display, cell);
    }
    Tk_FreeGC(display, gc);
    Tk_FreeTextLayout(layout);
}

// The colour as Tk's font layer makes it: the server's own value of the pixel (asked once).
const XftColor& colour_of(CellText& ct, Tk_Window tkwin, const XColor* color) {
    auto it = ct.colours.find(color->pixel);
    if (it != ct.colours.end()) return it->second;
    XColor q;
    q.pixel = color->pixel;
    XQueryColor(ct.display, DefaultColormap(ct.display, Tk_ScreenNumber(tkwin)), &q);
    XftColor xc;
    xc.pixel = color->pixel;
    xc.color.red = q.red;
    xc.color.green = q.green;
    xc.color.blue = q.blue;
    xc.color.alpha = 0xffff;
    return ct.colours.emplace(color->pixel, xc).first->second;
}

void cell_size(void* client, void* record, Tk_Window tkwin, int* width, int* height, Ttk_Padding*) {
    auto& ct = *static_cast<CellText*>(client);
    auto* r = static_cast<CellRecord*>(record);
    Tk_Font tkfont = Tk_GetFontFromObj(tkwin, r->font);
    if (!tkfont) return;
    Tcl_Size len = 0;
    const char* text = Tcl_GetStringFromObj(r->text, &len);
    Face* f = face_for(ct, tkwin, tkfont);
    int w = 0;
    if (f && decode(std::string_view(text, static_cast<size_t>(len)), ct.chars) && measure(ct, *f, w)) {
        *width = w;
        *height = f->tk.linespace;
        return;
    }
    Tk_TextLayout layout = Tk_ComputeTextLayout(tkfont, text, -1, 0, TK_JUSTIFY_LEFT, 0, width, height);
    Tk_FreeTextLayout(layout);
}

void cell_draw(void* client, void* record, Tk_Window tkwin, Drawable d, Ttk_Box b, Ttk_State) {
    auto& ct = *static_cast<CellText*>(client);
    auto* r = static_cast<CellRecord*>(record);
    Tk_Font tkfont = Tk_GetFontFromObj(tkwin, r->font);
    XColor* color = Tk_GetColorFromObj(tkwin, r->foreground);
    if (!tkfont || !color) return;
    Tk_Anchor anchor = TK_ANCHOR_W;
    Tk_GetAnchorFromObj(nullptr, r->anchor, &anchor);
    Tcl_Size len = 0;
    const char* text = Tcl_GetStringFromObj(r->text, &len);
    if (len == 0) return;
    Face* f = face_for(ct, tkwin, tkfont);
    int w = 0;
    if (!f || !decode(std::string_view(text, static_cast<size_t>(len)), ct.chars) || !measure(ct, *f, w)) {
        draw_through_tk(tkwin, d, b, tkfont, color, anchor, text);
        return;
    }
    b = Ttk_AnchorBox(b, w, f->tk.linespace, anchor);
    if (!ct.draw) {
        ct.draw = XftDrawCreate(ct.display, d, DefaultVisual(ct.display, Tk_ScreenNumber(tkwin)),
                                DefaultColormap(ct.display, Tk_ScreenNumber(tkwin)));
        if (!ct.draw) { draw_through_tk(tkwin, d, b, tkfont, color, anchor, text); return; }
    } else {
        // A fresh picture for this drawable; the one of the last (a pixmap ttk has since
        // freed, whose storage the old picture still holds) is released without error.
        XftDrawChange(ct.draw, d);
    }
    if (b.width < w) {
        XRectangle clip{static_cast<short>(b.x), static_cast<short>(b.y), static_cast<unsigned short>(b.width),
                        static_cast<unsigned short>(b.height)};
        XftDrawSetClipRectangles(ct.draw, 0, 0, &clip, 1);
    } else {
        XftDrawSetClip(ct.draw, nullptr);
    }
    const XftColor& xc = colour_of(ct, tkwin, color);
    // Glyph by glyph at Tk's positions: each advanced by its own extent, on the baseline.
    constexpr int kMax = 0x7FFF, kMin = -kMax - 1;
    int x = b.x, y = b.y + f->tk.ascent;
    ct.glyphs.clear();
    for (FcChar32 c : ct.chars) {
        XftGlyphFontSpec s;
        s.font = f->font;
        s.glyph = XftCharIndex(ct.display, f->font, c);
        XGlyphInfo g;
        XftGlyphExtents(ct.display, f->font, &s.glyph, 1, &g);
        if (x >= kMin && y >= kMin && x <= kMax - g.width && y <= kMax - g.height) {
            s.x = static_cast<short>(x);
            s.y = static_cast<short>(y);
            ct.glyphs.push_back(s);
        }
        x += g.xOff;
        y += g.yOff;
    }
    if (!ct.glyphs.empty()) XftDrawGlyphFontSpec(ct.draw, &xc, ct.glyphs.data(), static_cast<int>(ct.glyphs.size()));
}

Ttk_ElementSpec kElement = {TK_STYLE_VERSION_2, sizeof(CellRecord), kOptions, cell_size, cell_draw};

void cleanup(void* client) {
    auto* ct = static_cast<CellText*>(client);
    for (auto& [font, face] : ct->faces) close_face(ct->display, face);
    if (ct->draw) XftDrawDestroy(ct->draw);
    delete ct;
}

}  // namespace

bool register_cell_text(tk::Interp& ip, const char* theme) {
    Tcl_Interp* interp = ip.raw();
    void* stubs = nullptr;
    if (!ttkStubsPtr) {
        if (!Tcl_PkgRequireEx(interp, "Ttk", TTK_VERSION, 0, &stubs) || !stubs) return false;
        const auto* t = static_cast<const TtkStubs*>(stubs);
        if (t->epoch != TTK_STUBS_EPOCH || t->revision < TTK_STUBS_REVISION) return false;
        ttkStubsPtr = t;
    }
    Tk_Window main = Tk_MainWindow(interp);
    Ttk_Theme th = Ttk_GetTheme(interp, theme);
    if (!main || !th) return false;
    auto ct = std::make_unique<CellText>();
    ct->interp = interp;
    ct->display = Tk_Display(main);
    if (!Ttk_RegisterElement(interp, th, "celltext", &kElement, ct.get())) return false;
    Ttk_RegisterCleanup(interp, ct.get(), cleanup);
    ct.release();
    return true;
}
