// The list cells' own text element against ttk's: two lists with the same rows, one drawn by
// each, must show the same pixels (X11, where the element is ours).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/theme.h"
#include "platform/tk.h"

namespace {

std::vector<unsigned long> pixels(tk::Interp& ip, const std::string& path) {
    Tk_Window w = Tk_NameToWindow(ip.raw(), path.c_str(), Tk_MainWindow(ip.raw()));
    EXPECT_NE(w, nullptr);
    if (!w) return {};
    auto destroy = [](XImage* i) { XDestroyImage(i); };
    std::unique_ptr<XImage, decltype(destroy)> img(
        XGetImage(Tk_Display(w), Tk_WindowId(w), 0, 0, Tk_Width(w), Tk_Height(w), AllPlanes, ZPixmap), destroy);
    std::vector<unsigned long> out;
    if (!img) return out;
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) out.push_back(XGetPixel(img.get(), x, y));
    return out;
}

TEST(CellText, ListCellsLookAsTtkDrawsThem) {
    tk::Interp ip;
    ensure_vista_theme(ip);
    ip.call({"ttk::style", "theme", "use", "vista"});
    EXPECT_NE(ip.str({"ttk::style", "layout", "Treeview.Cell"}).find("celltext"), std::string::npos);
    // The same list through ttk's own text element.
    ip.call({"ttk::style", "layout", "Plain.Treeview.Cell", tk::list({"Treeitem.text", "-sticky", "nswe"})});
    const std::string heading = ip.str({"ttk::style", "layout", "Heading"});
    ASSERT_NE(heading.find("Treeheading.celltext"), std::string::npos);
    std::string plain_heading = heading;
    plain_heading.replace(plain_heading.find("Treeheading.celltext"), 20, "Treeheading.text");
    ip.call({"ttk::style", "layout", "Plain.Treeview.Heading", plain_heading});
    ip.call({"font", "create", "CellBold", "-family", "Segoe UI", "-size", 10, "-weight", "bold"});
    ip.call({"font", "create", "CellPixels", "-family", "DejaVu Sans Mono", "-size", -13});
    // Plain text, Latin and Greek letters, a face Tk falls back for (CJK), a tab, a line
    // break, Tcl's NUL, text wider than its cell (cut at the edge), and an empty cell; each
    // under every anchor, in the list font, a bold tag font and a pixel-sized one, in colour.
    const std::vector<std::string> texts = {
        "K1ABC",          "Zoë Ångström 73", "ΣΩ Ελλάδα",  "東京 JA1XYZ",
        "tab\there",      "two\nlines",      std::string("nul\0x", 5),
        "A comment much wider than the narrow column it sits in", "", "ü",
    };
    for (const char* tree : {".ours", ".tk"}) {
        ip.call({"ttk::treeview", tree, "-show", "headings", "-columns", tk::list({"a", "b", "c"}), "-height",
                 static_cast<int>(texts.size() * 3), "-style", tree == std::string(".tk") ? "Plain.Treeview" : "Treeview"});
        const char* anchors[] = {"w", "center", "e"};
        const int widths[] = {90, 140, 40};
        const char* cols[] = {"a", "b", "c"};
        const char* headings[] = {"UTC", "Zoë Ångström", "Much too wide a heading"};
        for (int c = 0; c < 3; ++c) {
            ip.call({tree, "column", cols[c], "-width", widths[c], "-stretch", 0, "-anchor", anchors[c]});
            ip.call({tree, "heading", cols[c], "-text", headings[c], "-anchor", anchors[2 - c]});
        }
        ip.call({tree, "tag", "configure", "bold", "-font", "CellBold", "-foreground", "#a12a1b"});
        ip.call({tree, "tag", "configure", "pixels", "-font", "CellPixels", "-foreground", "#0078d7"});
        for (const char* tag : {"", "bold", "pixels"})
            for (const std::string& t : texts)
                ip.call({tree, "insert", "", "end", "-values", tk::list({t, t, t}), "-tags", tag});
        ip.call({"pack", tree, "-side", "left"});
    }
    ip.call({"update"});
    const auto ours = pixels(ip, ".ours");
    const auto theirs = pixels(ip, ".tk");
    ASSERT_FALSE(ours.empty());
    ASSERT_EQ(ours.size(), theirs.size());
    size_t differ = 0;
    for (size_t i = 0; i < ours.size(); ++i) differ += ours[i] != theirs[i];
    EXPECT_EQ(differ, 0u) << "of " << ours.size() << " pixels";
    // Not two blank lists: the text is drawn.
    size_t dark = 0;
    for (unsigned long p : ours) dark += (p & 0xff) < 0x80;
    EXPECT_GT(dark, 500u);
}

}  // namespace
