// The DX plot overlay: one marker per logged contact with a usable grid locator, at its cell
// centre, labelled with the callsign (and park numbers for POTA contacts); above kDxMergeAbove
// plotted contacts one marker per square and kind (maps/dx_cells.h). UI thread; it takes the
// plotted contacts from the map's copy of the log when that changed and keeps the plan of each
// scope until then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maps/canvas_tags.h"
#include "maps/dx_cells.h"
#include "maps/map_contacts.h"
#include "maps/overlay.h"

namespace maps {

class DxPlotOverlay : public Overlay {
public:
    explicit DxPlotOverlay(MapContacts& contacts) : contacts_(contacts) {}
    Follows follows() const override { return Follows::Redrawn; }
    std::vector<const char*> tags() const override { return {tags::kDxMarker, tags::kDxLabel}; }
    void draw(const OverlayFrame& f) override;
    // A zoom: the markers and labels of the last draw get their new places and sizes, unless
    // the plot or the labels shown at this zoom changed.
    bool rescale(const OverlayFrame& f) override;
    std::string header_note() const override { return note_; }

private:
    const DxPlot& plan(bool county_scope);

    MapContacts& contacts_;
    uint64_t generation_ = 0;
    bool have_rows_ = false;
    std::vector<DxContact> rows_;  // views into contacts_, renewed whenever its version changes
    DxPlot plans_[2];           // world, county scope
    bool planned_[2] = {false, false};
    std::string note_;          // of the last draw
    // What the last draw made: the items of each marker of its plan, in drawing order.
    struct Drawn {
        std::string canvas;
        const DxPlot* plan = nullptr;
        uint64_t generation = 0;
        bool county_scope = false, standard_labels = false;
        std::vector<tk::Obj> markers;
        std::vector<tk::Obj> labels;  // empty Obj: no label drawn for that marker
    };
    Drawn drawn_;
};

}  // namespace maps
