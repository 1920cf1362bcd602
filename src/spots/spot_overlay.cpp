#include "spots/spot_overlay.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "spots/spots_window.h"

#include <tcl.h>

namespace spots {

namespace {

const char* fill_of(Need n) {
    switch (n) {
        case Need::NewEntity: return "#d50000";
        case Need::NewOnBand: return "#ff8f00";
        case Need::NewMode: return "#fdd835";
        case Need::NewPark: return "#43a047";
        case Need::Unconfirmed: return "#1e88e5";
        case Need::None: break;
    }
    return "#78909c";
}

}  // namespace

std::vector<SpotMarker> plan_spot_markers(const std::vector<const ListedSpot*>& shown) {
    std::vector<SpotMarker> out;
    size_t with_position = 0;
    for (const ListedSpot* s : shown) with_position += s->has_position;
    const bool merge = with_position > kSpotMergeAbove;
    std::map<std::pair<int, int>, size_t> cell_marker;
    for (size_t i = 0; i < shown.size(); ++i) {
        const ListedSpot& s = *shown[i];
        if (!s.has_position) continue;
        if (merge) {
            const std::pair<int, int> cell{static_cast<int>(std::floor((s.lon + 180) / 2)),
                                           static_cast<int>(std::floor(s.lat + 90))};
            auto [it, fresh] = cell_marker.emplace(cell, out.size());
            if (!fresh) {
                SpotMarker& m = out[it->second];
                ++m.spots;
                m.need = std::min(m.need, s.need);  // the enum runs strongest first
                m.label = shown[m.first]->spot.call + " +" + std::to_string(m.spots - 1);
                continue;
            }
            out.push_back({cell.second - 90 + 0.5, cell.first * 2.0 - 180 + 1.0, s.need, s.spot.call, i, 1});
        } else {
            out.push_back({s.lat, s.lon, s.need, s.spot.call, i, 1});
        }
    }
    return out;
}

SpotOverlay::SpotOverlay(SpotsWindow& spots) : spots_(spots) {}

void SpotOverlay::set_shown(bool on) {
    on_ = on;
    spots_.set_map_wants_spots(on);
    ++generation_;
}

void SpotOverlay::draw(const maps::OverlayFrame& f) {
    drawn_generation_ = generation_;
    drawn_.clear();
    markers_.clear();
    if (!on_) return;
    const std::vector<const ListedSpot*> shown = spots_.shown();
    markers_ = plan_spot_markers(shown);
    // A copy of the spot a click on each marker picks (the list moves on while the picture stays).
    drawn_.reserve(markers_.size());
    for (const SpotMarker& m : markers_) drawn_.push_back(*shown[m.first]);
    const double r = std::max(3.5, std::min(7.5, 3.0 + f.projection.view.zoom));
    tk::Obj font = tk::list({"Segoe UI", 8, "bold"});
    for (size_t k = 0; k < markers_.size(); ++k) {
        const SpotMarker& m = markers_[k];
        const maps::Point pt = f.projection(m.lon, m.lat);
        const std::string id_tag = "spot:" + std::to_string(k);
        // A diamond, so spots read apart from the round DX plot markers.
        f.interp.call({f.canvas, "create", "polygon", pt.x, pt.y - r - 1, pt.x + r + 1, pt.y, pt.x, pt.y + r + 1,
                       pt.x - r - 1, pt.y, "-fill", fill_of(m.need), "-outline", "#ffffff", "-width", 1.2, "-tags",
                       tk::list({kSpotMarkerTag, id_tag})});
        f.interp.call({f.canvas, "create", "text", pt.x + r + 3, pt.y, "-anchor", "w", "-text", m.label, "-font", font,
                       "-fill", "#263238", "-tags", tk::list({kSpotLabelTag, id_tag})});
    }
}

void SpotOverlay::marker_clicked(const std::string& item_tags) {
    const size_t at = item_tags.find("spot:");
    if (at == std::string::npos) return;
    size_t i = 0;
    try {
        i = std::stoul(item_tags.substr(at + 5));
    } catch (const std::exception&) {
        return;
    }
    if (i < drawn_.size()) spots_.pick(drawn_[i], false);
}

}  // namespace spots
