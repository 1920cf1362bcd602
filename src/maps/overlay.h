// The interface of a layer drawn over the map areas (day/night, DX plot, propagation panel):
// the map view calls draw() at each complete redraw, through the projection of that redraw, and
// moves, scales or redraws the overlay's items at a view change as follows() says. UI thread.
#pragma once

#include <string>
#include <vector>

#include "maps/projection.h"
#include "platform/tk.h"

namespace maps {

// One redraw or view change: the canvas and the projection the map is drawn with.
struct OverlayFrame {
    tk::Interp& interp;
    const std::string& canvas;
    const Projection& projection;
    // In an update in place: the tag of the items above this layer (later layers, the header);
    // new items are lowered below its lowest. Lowering repaints only the new items, where
    // raising the header would repaint all between it and them.
    std::string below = {};
};

class Overlay {
public:
    // How the items follow a pan or zoom that does not redraw the whole map.
    enum class Follows {
        Map,      // moved and scaled with the areas (tags()), then view_changed()
        Redrawn,  // moved with a pan; deleted (tags()) and drawn anew at a zoom
        Canvas,   // fixed in canvas pixels; raised (tags()) above redrawn layers at a zoom
    };
    virtual ~Overlay() = default;
    virtual Follows follows() const = 0;
    virtual std::vector<const char*> tags() const = 0;
    // Whether this overlay is drawn in the scope at all.
    virtual bool applies_to(Scope) const { return true; }
    virtual void draw(const OverlayFrame& frame) = 0;
    // False when the items drawn earlier no longer show what a redraw would draw now; the map
    // view then redraws completely instead of moving them.
    virtual bool current() const { return true; }
    // After a pan or zoom without a complete redraw.
    virtual void view_changed(const OverlayFrame&) {}
    // Follows::Redrawn at a zoom without a complete redraw: true when the overlay brought the
    // items of its last draw to the new view itself, false to have them deleted and drawn anew.
    virtual bool rescale(const OverlayFrame&) { return false; }
    // Its own content changed while the map shows the picture it was drawn in
    // (MapView::redraw_overlay): its items deleted and drawn anew at once, unless the overlay
    // spreads the change over turns of the event loop (a small repaint each).
    virtual void update_in_place(const OverlayFrame& frame) {
        for (const char* tag : tags()) frame.interp.call({frame.canvas, "delete", tag});
        draw(frame);
        if (!frame.below.empty())
            for (const char* tag : tags()) frame.interp.call({frame.canvas, "lower", tag, frame.below});
    }
    // Text the header's second line gains after the last draw ("" for none).
    virtual std::string header_note() const { return ""; }
};

}  // namespace maps
