// The DX plot layer of the map redraw: one marker per logged contact with a usable grid locator,
// at its cell centre, labelled with the callsign (and park numbers for POTA contacts). UI thread.
#include <algorithm>
#include <string>

#include "app/logbook_app.h"
#include "maps/maidenhead.h"

namespace {

std::string trim_upper(std::string s) {
    const auto not_space = [](unsigned char c) { return !(c == ' ' || (c >= '\t' && c <= '\r')); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
    s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool in_county_window(double lon, double lat) { return lon >= -180 && lon <= -65 && lat >= 17 && lat <= 72; }

}  // namespace

void LogbookApp::_draw_dx_points(const maps::Projection& transform, bool worldwide) {
    const double r = std::max(3.0, std::min(7.0, 2.5 + map_zoom));
    const bool labels_for_all = map_zoom >= 1.35;
    const tk::Obj font = tk::list({"Segoe UI", 8, "bold"});
    const tk::Obj pota_tags = tk::list({"dx-marker", "pota-marker"});
    const tk::Obj standard_tags = tk::list({"dx-marker", "standard-marker"});
    const tk::Obj pota_label_tags = tk::list({"dx-label", "pota-label"});
    const tk::Obj standard_label_tags = tk::list({"dx-label", "standard-label"});

    for (const Row& row : db->map_qsos()) {
        const auto pos = maidenhead_to_latlon(row.str("grid"));
        if (!pos) continue;
        const auto [lat, lon] = *pos;
        if (!worldwide && !in_county_window(lon, lat)) continue;
        const maps::Point p = transform(lon, lat);
        const std::string own = trim_upper(row.str("my_pota_ref"));
        const std::string other = trim_upper(row.str("their_pota_ref"));
        const bool pota = !own.empty() || !other.empty();

        interp.call({canvas, "create", "oval", p.x - r, p.y - r, p.x + r, p.y + r, "-fill",
                     pota ? "#ffc107" : "#ff2d2d", "-outline", "#ffffff", "-width", 1.5, "-tags",
                     pota ? pota_tags : standard_tags});
        if (!pota && !labels_for_all) continue;

        std::string parks = !own.empty() && !other.empty() ? own + " \u2192 " + other : (own.empty() ? other : own);
        std::string text = row.str("callsign");
        if (!parks.empty()) text += "\nPOTA " + parks;
        interp.call({canvas, "create", "text", p.x + r + 2, p.y - r - 1, "-anchor", "sw", "-text", text, "-font", font,
                     "-fill", pota ? "#8a5a00" : "#b00020", "-tags", pota ? pota_label_tags : standard_label_tags});
    }
}
