// The DX plot layer of the map redraw. UI thread.
#include "maps/dx_plot.h"

#include <algorithm>
#include <string>

#include "maps/geodata.h"

#include <tcl.h>

namespace maps {

const DxPlot& DxPlotOverlay::plan(bool county_scope) {
    const uint64_t gen = contacts_.refresh();
    if (!have_rows_ || gen != generation_) {
        rows_ = contacts_.dx_contacts();
        generation_ = gen;
        have_rows_ = true;
        planned_[0] = planned_[1] = false;
    }
    const int k = county_scope ? 1 : 0;
    if (!planned_[k]) {
        plans_[k] = plan_dx_plot(rows_, county_scope);
        planned_[k] = true;
    }
    return plans_[k];
}

void DxPlotOverlay::draw(const OverlayFrame& f) {
    const double zoom = f.projection.view.zoom;
    const bool worldwide = f.projection.scope == Scope::World;
    const double r = std::max(3.0, std::min(7.0, 2.5 + zoom));
    const DxPlot& p = plan(!worldwide);
    note_ = dx_plot_header_text(p);

    // Prebuilt words: only the coordinates and the label change per marker.
    tk::Obj w_canvas = tk::Obj::str(f.canvas), w_create = tk::Obj::str("create"), w_oval = tk::Obj::str("oval"),
            w_text = tk::Obj::str("text"), w_fill = tk::Obj::str("-fill"), w_outline = tk::Obj::str("-outline"),
            w_white = tk::Obj::str("#ffffff"), w_width = tk::Obj::str("-width"), w_15 = tk::Obj::real(1.5),
            w_tags = tk::Obj::str("-tags"), w_anchor = tk::Obj::str("-anchor"), w_sw = tk::Obj::str("sw"),
            w_text_opt = tk::Obj::str("-text"), w_font_opt = tk::Obj::str("-font");
    const tk::Obj font = tk::list({"Segoe UI", 8, "bold"});
    const tk::Obj pota_fill = tk::Obj::str("#ffc107"), standard_fill = tk::Obj::str("#ff2d2d");
    const tk::Obj pota_text = tk::Obj::str("#8a5a00"), standard_text = tk::Obj::str("#b00020");
    const tk::Obj pota_tags = tk::list({tags::kDxMarker, tags::kPotaMarker});
    const tk::Obj standard_tags = tk::list({tags::kDxMarker, tags::kStandardMarker});
    const tk::Obj pota_label_tags = tk::list({tags::kDxLabel, tags::kPotaLabel});
    const tk::Obj standard_label_tags = tk::list({tags::kDxLabel, tags::kStandardLabel});

    for (const DxMarker& m : p.markers) {
        const Point pt = f.projection(m.lon, m.lat);
        tk::Obj x0 = tk::Obj::real(pt.x - r), y0 = tk::Obj::real(pt.y - r), x1 = tk::Obj::real(pt.x + r),
                y1 = tk::Obj::real(pt.y + r);
        Tcl_Obj* oval[] = {w_canvas.get(), w_create.get(), w_oval.get(), x0.get(), y0.get(), x1.get(), y1.get(),
                           w_fill.get(), (m.is_pota ? pota_fill : standard_fill).get(), w_outline.get(),
                           w_white.get(), w_width.get(), w_15.get(), w_tags.get(),
                           (m.is_pota ? pota_tags : standard_tags).get()};
        f.interp.invoke(oval, std::size(oval));
        if (!dx_label_shown(m.is_pota, zoom)) continue;
        tk::Obj lx = tk::Obj::real(pt.x + r + 2), ly = tk::Obj::real(pt.y - r - 1), label = tk::Obj::str(m.label);
        Tcl_Obj* text[] = {w_canvas.get(), w_create.get(), w_text.get(), lx.get(), ly.get(), w_anchor.get(),
                           w_sw.get(), w_text_opt.get(), label.get(), w_font_opt.get(), font.get(), w_fill.get(),
                           (m.is_pota ? pota_text : standard_text).get(), w_tags.get(),
                           (m.is_pota ? pota_label_tags : standard_label_tags).get()};
        f.interp.invoke(text, std::size(text));
    }
}

}  // namespace maps
