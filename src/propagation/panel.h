// Draws the propagation panel (box and lines) onto a canvas in canvas pixels, ignoring the map's
// zoom and pan; and the panel as an overlay of the map, reading the feed's last record.
// UI thread only; every feed value goes to Tk as one word of its own.
#pragma once

#include <optional>
#include <string>

#include "maps/canvas_tags.h"
#include "maps/overlay.h"
#include "platform/tk.h"
#include "propagation/feed.h"

class PropagationFeed;

namespace propagation {

inline constexpr const char* PANEL_TAG = maps::tags::kPropagationPanel;

// Draws the panel for a canvas `width` wide: the waiting lines without a record, else the data;
// a footer line (the cluster's latest WWV or WCY line) below them when not empty.
void draw_panel(tk::Interp& interp, const std::string& canvas, double width,
                const std::optional<PropagationRecord>& record, const std::string& footer = "");

// The panel over the map, fixed in canvas pixels at the top right.
class PanelOverlay : public maps::Overlay {
public:
    explicit PanelOverlay(const PropagationFeed& feed) : feed_(feed) {}
    Follows follows() const override { return Follows::Canvas; }
    std::vector<const char*> tags() const override { return {PANEL_TAG}; }
    // Only the width places the panel.
    void draw(const maps::OverlayFrame& f) override;
    // The panel's footer: the cluster's latest WWV or WCY line (cut to fit), "" for none.
    void set_footer(const std::string& line);
    bool current() const override { return drawn_footer_ == footer_; }

private:
    const PropagationFeed& feed_;
    std::string footer_, drawn_footer_;
};

}  // namespace propagation
