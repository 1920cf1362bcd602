/*
 * Draws the propagation box on a Tk canvas: the record's text lines, then an optional footer,
 * inside a rectangle sized from the number of lines. The overlay keeps the footer between frames
 * and takes the record from the feed at each draw, so a new fetch shows at the next redraw. The
 * footer is shortened twice, by bytes when it is set and by measured pixels when it is drawn.
 */
#include "propagation/panel.h"

#include "propagation/propagation_feed.h"

namespace propagation {

void draw_panel(tk::Interp& interp, const std::string& canvas, double width,
                const std::optional<PropagationRecord>& record, const std::string& footer) {
    std::vector<std::string> lines = panel_lines(record);
    if (!footer.empty()) lines.push_back(footer);
    PanelBox box = panel_box(width, lines.size());
    interp.call({canvas, "create", "rectangle", box.x1, box.y1, box.x2, box.y2, "-fill", "#071b2f", "-outline",
                 "#4fc3f7", "-width", 2, "-tags", PANEL_TAG});
    tk::Obj title_font = tk::list({"Segoe UI", 9, "bold"});
    tk::Obj body_font = tk::list({"Segoe UI", 9, "normal"});
    // The footer (a cluster's WWV or WCY line) is cut to the box as the font measures it.
    if (!footer.empty()) {
        const long long room = static_cast<long long>(box.x2 - box.x1) - 20;
        std::string& line = lines.back();
        while (line.size() > 1 && interp.call({"font", "measure", body_font, line}).as_int() > room) {
            // The earlier ellipsis, three bytes in UTF-8, is taken off before the next character
            // goes, or ellipses would pile up: ABCD becomes ABC… and then AB….
            std::string bare = line.size() >= 3 && line.compare(line.size() - 3, 3, "\u2026") == 0 ? line.substr(0, line.size() - 3) : line;
            size_t cut = bare.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(bare[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 sequence
            line = bare.substr(0, cut) + "\u2026";
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        bool title = i == 0;
        interp.call({canvas, "create", "text", box.x1 + 10, box.y1 + 10 + 18.0 * static_cast<double>(i), "-anchor",
                     "nw", "-text", lines[i], "-font", title ? title_font : body_font, "-fill",
                     title ? "#65d6ff" : "#ffffff", "-tags", PANEL_TAG});
    }
}

void PanelOverlay::draw(const maps::OverlayFrame& f) {
    drawn_footer_ = footer_;
    draw_panel(f.interp, f.canvas, f.projection.view.w, feed_.latest(), footer_);
}

void PanelOverlay::set_footer(const std::string& line) {
    constexpr size_t kMax = 46;  // the panel's width in its body font
    if (line.size() <= kMax) {
        footer_ = line;
        return;
    }
    // Keeping 45 bytes leaves the ellipsis as the 46th character of an ASCII line; a 47-byte line
    // loses its last two.
    size_t cut = kMax - 1;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 sequence
    footer_ = line.substr(0, cut) + "\u2026";
}

}  // namespace propagation
