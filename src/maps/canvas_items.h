// The map's area and border items kept on the canvas between redraws, so a redraw only moves
// them (coords) and repaints changed fills instead of creating thousands of items. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tk.h"

namespace maps {

struct CanvasItems {
    enum class Kind { None, Counties, World };
    Kind kind = Kind::None;
    uint64_t generation = 0;        // boundary generation the items were made from
    std::vector<tk::Obj> areas;     // one per layer shape, in creation order
    std::vector<tk::Obj> area_coords;    // each area's coordinate list, doubles rewritten in place
    std::vector<tk::Obj> border_coords;  // the same for the borders
    std::vector<std::string> fill;  // current fill of each area item
    std::vector<tk::Obj> borders;   // state borders (county scope)
    double width = -1;              // current outline width of borders or countries
    // The per-axis affine projection (x = sx*lon + tx, y = sy*lat + ty) the items were last placed
    // with; placed is false until they have been.
    double sx = 0, tx = 0, sy = 0, ty = 0;
    bool placed = false;
    bool hidden = false;  // -state hidden while the other scope shows

    void clear() { *this = CanvasItems(); }
    // The items were scaled by s about the origin and moved by (dx, dy) inside Tk: the projection
    // they now lie at, so the next redraw moves them in one step too.
    void moved(double s, double dx, double dy) {
        if (!placed) return;
        sx *= s;
        sy *= s;
        tx = s * tx + dx;
        ty = s * ty + dy;
    }
};

}  // namespace maps
