// An overlay drawn anew on its own: what a busy source (the cluster's spots) asks for, so the
// areas of the world map are not drawn again for every batch of markers.
#include <algorithm>

#include "maps/canvas_tags.h"
#include "maps/map_view.h"

namespace maps {

void MapView::redraw_overlay(OverlaySlot which) {
    if (canvas_.empty()) return;
    if (_tab_hidden()) {
        stale_ = true;
        return;
    }
    Overlay* o = slots_[static_cast<size_t>(which)].overlay;
    const DrawnMapView& d = drawn_view_;
    const bool same_picture = o && d.valid && !stale_ && d.scope == scope() && d.zoom == map_zoom_ &&
                              d.pan_x == map_pan_x_ && d.pan_y == map_pan_y_ && d.w == _canvas_extent(Axis::X) &&
                              d.h == _canvas_extent(Axis::Y) && _map_loaded();
    const std::vector<Overlay*> shown = _shown_overlays(scope());
    const auto drawn_at = std::find(d.overlays.begin(), d.overlays.end(), o);
    const bool was_drawn = drawn_at != d.overlays.end();
    const bool is_shown = std::find(shown.begin(), shown.end(), o) != shown.end();
    // A switch turned since the picture, or another frame: the complete redraw.
    if (!same_picture || was_drawn != is_shown || shown != d.overlays) {
        draw_map();
        return;
    }
    if (!is_shown) return;
    tk::Interp& interp = ui_.interp;
    const std::string note_before = o->header_note();
    const Projection p = _current_projection();
    // The layers drawn after it, and the header, stay above it: its new items go below the
    // lowest item of the first of them that has any.
    std::string below = tags::kHeader;
    for (auto later = drawn_at + 1; later != d.overlays.end() && below == tags::kHeader; ++later)
        for (const char* tag : (*later)->tags())
            if (!interp.call({canvas_, "find", "withtag", tag}).elements().empty()) {
                below = tag;
                break;
            }
    o->update_in_place(OverlayFrame{interp, canvas_, p, below});
    if (o->header_note() != note_before) draw_map();
}

}  // namespace maps
