// The DX plot overlay: one marker per logged contact with a usable grid locator, at its cell
// centre, labelled with the callsign (and park numbers for POTA contacts). UI thread; it reads
// the plotted contacts from the store at each draw.
#pragma once

#include "maps/canvas_tags.h"
#include "maps/overlay.h"
#include "store/database.h"

namespace maps {

class DxPlotOverlay : public Overlay {
public:
    explicit DxPlotOverlay(Database& db) : db_(db) {}
    Follows follows() const override { return Follows::Redrawn; }
    std::vector<const char*> tags() const override { return {tags::kDxMarker, tags::kDxLabel}; }
    void draw(const OverlayFrame& f) override;

private:
    Database& db_;
};

}  // namespace maps
