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
    std::vector<std::string> fill;  // current fill of each area item
    std::vector<tk::Obj> borders;   // state borders (county scope)
    double width = -1;              // current outline width of borders or countries

    void clear() { *this = CanvasItems(); }
};

}  // namespace maps
