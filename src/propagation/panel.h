// Draws the propagation panel (box and lines) onto a canvas in canvas pixels, ignoring the map's
// zoom and pan. UI thread only; every feed value goes to Tk as one word of its own.
// It exists apart from the map redraw so the panel can be drawn and checked on any canvas.
#pragma once

#include <optional>
#include <string>

#include "propagation/feed.h"
#include "platform/tk.h"

namespace propagation {

inline constexpr const char* PANEL_TAG = "propagation-panel";

// Draws the panel for a canvas `width` wide: the waiting lines without a record, else the data.
void draw_panel(tk::Interp& interp, const std::string& canvas, double width,
                const std::optional<PropagationRecord>& record);

}  // namespace propagation
