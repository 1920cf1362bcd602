// The spots on the world map: one marker per spot of the Spots list (filtered as the list is)
// at its locator or else its entity's centre, coloured by need, labelled with the call; above
// kSpotMergeAbove markers, one marker per 4-character square (2° x 1°) labelled "{call} +{n}".
// A click on a marker picks its spot as a click in the list does. UI thread.
#pragma once

#include <string>
#include <vector>

#include "maps/overlay.h"
#include "spots/spot_list.h"

namespace spots {

class SpotsWindow;

inline constexpr size_t kSpotMergeAbove = 200;
inline constexpr const char* kSpotMarkerTag = "spot-marker";
inline constexpr const char* kSpotLabelTag = "spot-label";

struct SpotMarker {
    double lat = 0, lon = 0;
    Need need = Need::None;  // the strongest need of the spots behind it
    std::string label;
    size_t first = 0;        // index into the shown spots of the first spot behind it
    size_t spots = 1;
};

// Pure: the markers of the shown spots (those with a position), merged above kSpotMergeAbove.
std::vector<SpotMarker> plan_spot_markers(const std::vector<const ListedSpot*>& shown);

class SpotOverlay : public maps::Overlay {
public:
    explicit SpotOverlay(SpotsWindow& spots);
    Follows follows() const override { return Follows::Redrawn; }
    std::vector<const char*> tags() const override { return {kSpotMarkerTag, kSpotLabelTag}; }
    bool applies_to(maps::Scope s) const override { return s == maps::Scope::World; }
    void draw(const maps::OverlayFrame& f) override;
    bool current() const override { return drawn_generation_ == generation_; }

    void set_shown(bool on);  // the map tab's "Spots" switch
    bool shown() const { return on_; }
    void spots_changed() { ++generation_; }
    // The spot behind canvas item tags ("spot:12", the 12th marker's first spot), picked as a
    // click in the list.
    void marker_clicked(const std::string& item_tags);

private:
    SpotsWindow& spots_;
    bool on_ = false;
    unsigned long long generation_ = 1, drawn_generation_ = 0;
    std::vector<ListedSpot> drawn_;  // the first spot behind each marker of the last draw
    std::vector<SpotMarker> markers_;
};

}  // namespace spots
