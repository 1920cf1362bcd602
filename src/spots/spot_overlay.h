// The spots on the world map: one marker per spot of the Spots list (filtered as the list is)
// at its locator or else its entity's centre, coloured by need, labelled with the call; above
// kSpotMergeAbove markers, one marker per 4-character square (2° x 1°) labelled "{call} +{n}".
// A click on a marker picks its spot as a click in the list does. UI thread.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "maps/overlay.h"
#include "spots/spot_list.h"

namespace spots {

class SpotsWindow;

inline constexpr size_t kSpotMergeAbove = 200;
inline constexpr const char* kSpotMarkerTag = "spot-marker";
inline constexpr const char* kSpotLabelTag = "spot-label";
inline constexpr const char* kSpotLabelBackTag = "spot-label-back";  // the light box a label stands on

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
    ~SpotOverlay() override;
    Follows follows() const override { return Follows::Redrawn; }
    std::vector<const char*> tags() const override { return {kSpotMarkerTag, kSpotLabelBackTag, kSpotLabelTag}; }
    bool applies_to(maps::Scope s) const override { return s == maps::Scope::World; }
    void draw(const maps::OverlayFrame& f) override;
    // New spots: markers that still show the same are kept; the changed ones are replaced one
    // square of the world (30° by 30°) a turn, below the header, so each repaint covers a small
    // part of the map.
    void update_in_place(const maps::OverlayFrame& f) override;
    void view_changed(const maps::OverlayFrame& f) override { projection_ = f.projection; }
    bool current() const override { return drawn_generation_ == generation_; }

    void set_shown(bool on);  // the map tab's "Spots" switch
    bool shown() const { return on_; }
    void spots_changed() { ++generation_; }
    bool settling() const { return !pending_.empty(); }  // replacements still queued
    // The spot behind canvas item tags ("spot:12", marker 12's first spot), picked as a click in
    // the list.
    void marker_clicked(const std::string& item_tags);

private:
    struct Drawn {
        SpotMarker marker;
        unsigned long long id = 0;  // its items' tag "spot:<id>"
    };
    void _create(tk::Interp& ip, const std::string& canvas, const maps::Projection& p, const SpotMarker& m,
                 unsigned long long id);
    void _run_pending(tk::Interp& ip);
    void _bind_clicks(const maps::OverlayFrame& f);

    SpotsWindow& spots_;
    bool on_ = false;
    unsigned long long generation_ = 1, drawn_generation_ = 0;
    unsigned long long next_id_ = 0;
    std::vector<Drawn> drawn_;                                  // the markers as queued to show
    std::unordered_map<unsigned long long, ListedSpot> picks_;  // the first spot behind each marker
    maps::Projection projection_;                               // of the picture the markers are on
    std::deque<std::function<void()>> pending_;                 // squares of the world still to replace
    tk::Interp* interp_ = nullptr;
    tk::TimerId timer_{};
    bool clicks_bound_ = false;
};

}  // namespace spots
