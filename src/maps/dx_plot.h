// The DX plot overlay: one marker per logged contact with a usable grid locator, at its cell
// centre, labelled with the callsign (and park numbers for POTA contacts); above kDxMergeAbove
// plotted contacts one marker per square and kind (maps/dx_cells.h). UI thread; it reads the
// plotted contacts from the store when the store changed and keeps the plan of each scope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maps/canvas_tags.h"
#include "maps/dx_cells.h"
#include "maps/overlay.h"
#include "store/map_store.h"

namespace maps {

class DxPlotOverlay : public Overlay {
public:
    explicit DxPlotOverlay(MapStore& db) : db_(db) {}
    Follows follows() const override { return Follows::Redrawn; }
    std::vector<const char*> tags() const override { return {tags::kDxMarker, tags::kDxLabel}; }
    void draw(const OverlayFrame& f) override;
    std::string header_note() const override { return note_; }

private:
    const DxPlot& plan(bool county_scope);

    MapStore& db_;
    uint64_t generation_ = 0;
    bool have_rows_ = false;
    std::vector<MapQso> rows_;  // what the plans' views point into
    DxPlot plans_[2];           // world, county scope
    bool planned_[2] = {false, false};
    std::string note_;          // of the last draw
};

}  // namespace maps
