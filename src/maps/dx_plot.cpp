// The DX plot layer of the map redraw. UI thread.
#include "maps/dx_plot.h"

#include <algorithm>
#include <string>

#include "maps/geodata.h"

#include <tcl.h>

namespace maps {

// Draws the planned markers and labels on a Tk canvas and, on a zoom, moves the existing items
// instead of creating them anew. Both draw and rescale get their markers from plan, which
// refreshes the contacts first and, when the generation has changed, fetches the rows again and
// discards the plans of both scopes; a plan is then made when its scope is next asked for. draw
// records the item ids and the conditions they were made under in drawn_. rescale compares that
// record with the new frame and returns false, before moving anything, when it no longer fits.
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

namespace {

double marker_radius(double zoom) { return std::max(3.0, std::min(7.0, 2.5 + zoom)); }

}  // namespace

void DxPlotOverlay::draw(const OverlayFrame& f) {
    const double zoom = f.projection.view.zoom;
    const bool worldwide = f.projection.scope == Scope::World;
    const double r = marker_radius(zoom);
    const DxPlot& p = plan(!worldwide);
    note_ = dx_plot_header_text(p);
    drawn_ = Drawn{};
    drawn_.canvas = f.canvas;
    // Points into plans_, where a later plan() may put new content at the same address; the
    // generation stored beside it tells the two apart.
    drawn_.plan = &p;
    drawn_.generation = generation_;
    drawn_.county_scope = !worldwide;
    // Asked for a non-POTA marker, because the zoom makes no difference to POTA labels.
    drawn_.standard_labels = dx_label_shown(false, zoom);
    drawn_.markers.reserve(p.markers.size());
    drawn_.labels.reserve(p.markers.size());

    // Prebuilt words: only the coordinates and the label change per marker.
    tk::Obj w_canvas = tk::Obj::str(f.canvas), w_create = tk::Obj::str("create"), w_oval = tk::Obj::str("oval"),
            w_text = tk::Obj::str("text"), w_fill = tk::Obj::str("-fill"), w_outline = tk::Obj::str("-outline"),
            w_white = tk::Obj::str("#ffffff"), w_width = tk::Obj::str("-width"), w_15 = tk::Obj::real(1.5),
            w_tags = tk::Obj::str("-tags"), w_anchor = tk::Obj::str("-anchor"), w_sw = tk::Obj::str("sw"),
            w_text_opt = tk::Obj::str("-text"), w_font_opt = tk::Obj::str("-font");
    // A list keeps "Segoe UI" together as one family name despite its space.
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
        // Tk's create command returns the new item's id, which rescale needs to address the item
        // later.
        drawn_.markers.push_back(f.interp.invoke(oval, std::size(oval)));
        if (!dx_label_shown(m.is_pota, zoom)) {
            // The empty entry keeps labels[i] belonging to markers[i].
            drawn_.labels.emplace_back();
            continue;
        }
        // Canvas y grows downwards and the anchor is the text's lower left corner, so the label
        // sits up and to the right of the marker: for a point at (100, 200) and r = 3.5 it starts
        // at (105.5, 195.5).
        tk::Obj lx = tk::Obj::real(pt.x + r + 2), ly = tk::Obj::real(pt.y - r - 1), label = tk::Obj::str(m.label);
        Tcl_Obj* text[] = {w_canvas.get(), w_create.get(), w_text.get(), lx.get(), ly.get(), w_anchor.get(),
                           w_sw.get(), w_text_opt.get(), label.get(), w_font_opt.get(), font.get(), w_fill.get(),
                           (m.is_pota ? pota_text : standard_text).get(), w_tags.get(),
                           (m.is_pota ? pota_label_tags : standard_label_tags).get()};
        drawn_.labels.push_back(f.interp.invoke(text, std::size(text)));
    }
}

bool DxPlotOverlay::rescale(const OverlayFrame& f) {
    const double zoom = f.projection.view.zoom;
    // Going from zoom 1.2 to 1.3 keeps the set of visible labels and can be rescaled; going from
    // 1.3 to 1.4 crosses 1.35 and needs a draw.
    const bool county_scope = f.projection.scope != Scope::World;
    // The same markers and the same labels as a draw at this zoom would make, in the same
    // stacking order: only their places and the marker size change.
    if (!drawn_.plan || drawn_.canvas != f.canvas || drawn_.county_scope != county_scope ||
        drawn_.standard_labels != dx_label_shown(false, zoom))
        return false;
    // This may renew the plan if the log has changed, so the record is compared with it only
    // afterwards.
    const DxPlot& p = plan(county_scope);
    // The equal sizes also let the loop below use one index for the plan and the recorded items.
    if (&p != drawn_.plan || generation_ != drawn_.generation || p.markers.size() != drawn_.markers.size())
        return false;
    tk::Obj w_canvas = tk::Obj::str(f.canvas), w_coords = tk::Obj::str("coords"), w_type = tk::Obj::str("type");
    // Nothing else deleted them (the first and the last item still there).
    if (!drawn_.markers.empty()) {
        for (const tk::Obj* id : {&drawn_.markers.front(), &drawn_.markers.back()}) {
            Tcl_Obj* type[] = {w_canvas.get(), w_type.get(), id->get()};
            // For an id that no longer exists, Tk's type command returns an empty string, which
            // also ends up here as false.
            if (f.interp.invoke(type, std::size(type)).text() != "oval") return false;
        }
    }
    const double r = marker_radius(zoom);
    for (size_t i = 0; i < p.markers.size(); ++i) {
        const DxMarker& m = p.markers[i];
        const Point pt = f.projection(m.lon, m.lat);
        tk::Obj x0 = tk::Obj::real(pt.x - r), y0 = tk::Obj::real(pt.y - r), x1 = tk::Obj::real(pt.x + r),
                y1 = tk::Obj::real(pt.y + r);
        // coords changes an item's position alone; colours, tags, text and stacking order stay as
        // draw set them.
        Tcl_Obj* oval[] = {w_canvas.get(), w_coords.get(), drawn_.markers[i].get(), x0.get(), y0.get(), x1.get(), y1.get()};
        f.interp.invoke(oval, std::size(oval));
        // No label was created for this marker, so there is nothing to move.
        if (!drawn_.labels[i]) continue;
        tk::Obj lx = tk::Obj::real(pt.x + r + 2), ly = tk::Obj::real(pt.y - r - 1);
        Tcl_Obj* text[] = {w_canvas.get(), w_coords.get(), drawn_.labels[i].get(), lx.get(), ly.get()};
        f.interp.invoke(text, std::size(text));
    }
    return true;
}

}  // namespace maps
