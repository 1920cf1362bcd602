// The DX plot layer of the map redraw. UI thread.
#include "maps/dx_plot.h"

#include <algorithm>
#include <string>

#include "maps/geodata.h"
#include "maps/maidenhead.h"
#include "platform/text.h"

namespace maps {

void DxPlotOverlay::draw(const OverlayFrame& f) {
    const double zoom = f.projection.view.zoom;
    const bool worldwide = f.projection.scope == Scope::World;
    const double r = std::max(3.0, std::min(7.0, 2.5 + zoom));
    const bool labels_for_all = zoom >= 1.35;
    const tk::Obj font = tk::list({"Segoe UI", 8, "bold"});
    const tk::Obj pota_tags = tk::list({tags::kDxMarker, tags::kPotaMarker});
    const tk::Obj standard_tags = tk::list({tags::kDxMarker, tags::kStandardMarker});
    const tk::Obj pota_label_tags = tk::list({tags::kDxLabel, tags::kPotaLabel});
    const tk::Obj standard_label_tags = tk::list({tags::kDxLabel, tags::kStandardLabel});

    for (const MapQso& row : db_.map_qsos()) {
        const auto pos = maidenhead_to_latlon(row.grid);
        if (!pos) continue;
        const auto [lat, lon] = *pos;
        if (!worldwide && !in_county_window(lon, lat)) continue;
        const Point p = f.projection(lon, lat);
        const std::string own = text::upper_ascii(text::trim_ascii(row.my_pota_ref));
        const std::string other = text::upper_ascii(text::trim_ascii(row.their_pota_ref));
        const bool pota = !own.empty() || !other.empty();

        f.interp.call({f.canvas, "create", "oval", p.x - r, p.y - r, p.x + r, p.y + r, "-fill",
                       pota ? "#ffc107" : "#ff2d2d", "-outline", "#ffffff", "-width", 1.5, "-tags",
                       pota ? pota_tags : standard_tags});
        if (!pota && !labels_for_all) continue;

        std::string parks = !own.empty() && !other.empty() ? own + " \u2192 " + other : (own.empty() ? other : own);
        std::string label = row.callsign;
        if (!parks.empty()) label += "\nPOTA " + parks;
        f.interp.call({f.canvas, "create", "text", p.x + r + 2, p.y - r - 1, "-anchor", "sw", "-text", label, "-font",
                       font, "-fill", pota ? "#8a5a00" : "#b00020", "-tags", pota ? pota_label_tags : standard_label_tags});
    }
}

}  // namespace maps
