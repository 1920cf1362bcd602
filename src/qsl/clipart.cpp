/*
 * Draws one of five built-in figures at fixed card coordinates on the right-hand side, picked by
 * exact name, with later shapes painted over earlier ones.
 */
#include "qsl/card_render.h"

namespace qsl {

void draw_clipart(Draw& d, const std::string& kind, Rgb accent) {
    if (kind == "Radio Tower") {
        d.line(1300, 180, 1170, 760, accent, 18);
        d.line(1300, 180, 1430, 760, accent, 18);
        d.line(1170, 760, 1430, 760, accent, 18);
        for (int y = 300; y <= 700; y += 100) {
            // The legs widen by 130 over 580 pixels, about 0.224 per pixel. At y = 300 the
            // half-width here is 27.6 against 26.9, so the rungs end within the thick legs.
            double spread = (y - 180) * 0.23;
            d.line(1300 - spread, y, 1300 + spread, y, accent, 10);
        }
        // The arcs share the centre (1300, 110) and differ in radius.
        for (int r : {90, 150, 220}) d.arc(1300 - r, 110 - r, 1300 + r, 110 + r, 200, 340, accent, 12);
    } else if (kind == "Yagi Antenna") {
        d.line(1120, 470, 1480, 300, accent, 18);
        for (int i = 0; i < 6; ++i) {
            // The elements climb along the boom, the last one centred at (1435, 320).
            int x = 1160 + 55 * i, y = 450 - 26 * i;
            d.line(x - 35, y - 75, x + 35, y + 75, accent, 12);
        }
    } else if (kind == "Morse Key") {
        d.rounded_rectangle(1080, 520, 1480, 720, 25, parse_color("#263238"), accent, 10);
        d.line(1160, 570, 1400, 400, accent, 22);
        d.ellipse(1370, 360, 1450, 440, accent);
        d.ellipse(1120, 540, 1200, 620, parse_color("#cfd8dc"));
    } else if (kind == "Halvoran Emblem") {
        d.ellipse(1190, 470, 1410, 740, accent);
        d.ellipse(1080, 380, 1190, 520, accent);
        d.ellipse(1180, 290, 1290, 440, accent);
        d.ellipse(1320, 290, 1430, 440, accent);
        d.ellipse(1420, 390, 1530, 530, accent);
    } else if (kind == "POTA Trees") {
        const Rgb trunk = parse_color("#6d4c41");
        for (auto [x, h] : {std::pair{1130, 270}, std::pair{1280, 360}, std::pair{1430, 240}}) {
            // The trunk goes first so that the crown covers its top: for h = 270 the trunk starts
            // at 430 and the crown spans 270 to 510.
            d.rectangle(x - 12, 700 - h, x + 12, 760, trunk);
            d.polygon({{x, 700 - h - 160}, {x - 110, 700 - h + 80}, {x + 110, 700 - h + 80}}, accent);
        }
    }
}

}  // namespace qsl
