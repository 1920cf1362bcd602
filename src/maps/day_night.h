// The day/night overlay of the world map: stippled night cells, the sun marker and the
// terminator time, for the instant the clock gives. UI thread. It remembers what it drew so the
// map view can tell whether a pan may keep the shading.
#pragma once

#include <string>
#include <vector>

#include "maps/canvas_tags.h"
#include "maps/overlay.h"
#include "platform/clock.h"

namespace maps {

class DayNightOverlay : public Overlay {
public:
    explicit DayNightOverlay(const Clock& clock) : clock_(clock) {}
    Follows follows() const override { return Follows::Map; }
    std::vector<const char*> tags() const override { return {tags::kNightLayer}; }
    bool applies_to(Scope s) const override { return s == Scope::World; }
    void draw(const OverlayFrame& f) override;
    // The shading drawn is still the one a redraw would draw now (same cells, same minute).
    bool current() const override;
    // The sun keeps moving: the marker goes where a redraw at this instant would put it.
    void view_changed(const OverlayFrame& f) override;

private:
    const Clock& clock_;
    std::vector<int> drawn_;  // night_cell_index of each cell drawn
    std::string label_;       // the terminator time drawn
};

}  // namespace maps
