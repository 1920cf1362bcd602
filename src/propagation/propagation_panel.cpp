#include "propagation/panel.h"

#include "app/logbook_app.h"

namespace propagation {

void draw_panel(tk::Interp& interp, const std::string& canvas, double width,
                const std::optional<PropagationRecord>& record) {
    std::vector<std::string> lines = panel_lines(record);
    PanelBox box = panel_box(width, lines.size());
    interp.call({canvas, "create", "rectangle", box.x1, box.y1, box.x2, box.y2, "-fill", "#071b2f", "-outline",
                 "#4fc3f7", "-width", 2, "-tags", PANEL_TAG});
    tk::Obj title_font = tk::list({"Segoe UI", 9, "bold"});
    tk::Obj body_font = tk::list({"Segoe UI", 9, "normal"});
    for (size_t i = 0; i < lines.size(); ++i) {
        bool title = i == 0;
        interp.call({canvas, "create", "text", box.x1 + 10, box.y1 + 10 + 18.0 * static_cast<double>(i), "-anchor",
                     "nw", "-text", lines[i], "-font", title ? title_font : body_font, "-fill",
                     title ? "#65d6ff" : "#ffffff", "-tags", PANEL_TAG});
    }
}

}  // namespace propagation

// Only the width places the panel; the height is part of the overlay call of the redraw.
void LogbookApp::_draw_propagation_panel(double width, double /*height*/) {
    propagation::draw_panel(interp, canvas, width, propagation);
}
