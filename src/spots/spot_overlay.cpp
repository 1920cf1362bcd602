/*
 * Draws the shown spots on a canvas as markers with labels, and later changes only the markers
 * that differ. Both draw and update_in_place plan the wanted markers from the window's current
 * spots; a new marker gets an id, which is a tag on its canvas items and the key of its spot in
 * picks_. draw puts all markers up at once, while update_in_place compares with drawn_, which
 * counts queued changes as done, and queues the differences by square for _run_pending. A click
 * goes back from tag to id to spot.
 */
#include "spots/spot_overlay.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "spots/spots_window.h"

#include <tcl.h>

namespace spots {

namespace {

// An update in place replaces the changed markers one square of the world a turn: each turn's
// repaint is the box around that square's changes, not a band from pole to pole.
constexpr int kUpdateSquareDegrees = 30;
// 12 by 6, so 72 squares.
constexpr int kSquaresX = 360 / kUpdateSquareDegrees, kSquaresY = 180 / kUpdateSquareDegrees;

const char* fill_of(Need n) {
    switch (n) {
        case Need::NewEntity: return "#d50000";
        case Need::NewOnBand: return "#ff8f00";
        case Need::NewMode: return "#fdd835";
        case Need::NewPark: return "#43a047";
        case Need::Unconfirmed: return "#1e88e5";
        case Need::None: break;
    }
    return "#78909c";
}

}  // namespace

std::vector<SpotMarker> plan_spot_markers(const std::vector<const ListedSpot*>& shown) {
    std::vector<SpotMarker> out;
    size_t with_position = 0;
    for (const ListedSpot* s : shown) with_position += s->has_position;
    // All or nothing: with 200 positions each spot has its own marker, with 201 all of them go
    // through the cells.
    const bool merge = with_position > kSpotMergeAbove;
    std::map<std::pair<int, int>, size_t> cell_marker;
    for (size_t i = 0; i < shown.size(); ++i) {
        const ListedSpot& s = *shown[i];
        if (!s.has_position) continue;
        if (merge) {
            // A spot at latitude 48.2, longitude 16.3 falls in cell {98, 138}. Its marker stands
            // in the middle of the cell, at 48.5, 17.0, not at the spot itself.
            const std::pair<int, int> cell{static_cast<int>(std::floor((s.lon + 180) / 2)),
                                           static_cast<int>(std::floor(s.lat + 90))};
            // out.size() is the index the marker gets when it is pushed below; a cell already
            // known keeps its old index.
            auto [it, fresh] = cell_marker.emplace(cell, out.size());
            if (!fresh) {
                SpotMarker& m = out[it->second];
                ++m.spots;
                m.need = std::min(m.need, s.need);  // the enum runs strongest first
                // Built anew from the first spot's call each time, so three spots end as the call
                // and "+2". With the shown list newest first, that is the newest spot of the cell.
                m.label = shown[m.first]->spot.call + " +" + std::to_string(m.spots - 1);
                continue;
            }
            out.push_back({cell.second - 90 + 0.5, cell.first * 2.0 - 180 + 1.0, s.need, s.spot.call, i, 1});
        } else {
            out.push_back({s.lat, s.lon, s.need, s.spot.call, i, 1});
        }
    }
    return out;
}

SpotOverlay::SpotOverlay(SpotsWindow& spots) : spots_(spots) {}

SpotOverlay::~SpotOverlay() {
    // The timer's callback holds this object. A timer is set only once update_in_place has stored
    // interp_.
    if (interp_ && timer_) interp_->cancel_after(timer_);
}

void SpotOverlay::set_shown(bool on) {
    on_ = on;
    spots_.set_map_wants_spots(on);
    // Makes current() false after switching off as well as on, so the markers on the map count as
    // out of date.
    ++generation_;
}

void SpotOverlay::_create(tk::Interp& ip, const std::string& canvas, const maps::Projection& p, const SpotMarker& m,
                          unsigned long long id) {
    // The size follows the zoom between limits: zoom 1 gives 4, zoom 4.5 and above give 7.5.
    const double r = std::max(3.5, std::min(7.5, 3.0 + p.view.zoom));
    const maps::Point pt = p(m.lon, m.lat);
    const std::string id_tag = "spot:" + std::to_string(id);
    // A diamond, so spots read apart from the round DX plot markers.
    ip.call({canvas, "create", "polygon", pt.x, pt.y - r - 1, pt.x + r + 1, pt.y, pt.x, pt.y + r + 1, pt.x - r - 1,
             pt.y, "-fill", fill_of(m.need), "-outline", "#ffffff", "-width", 1.2, "-tags",
             tk::list({kSpotMarkerTag, id_tag})});
    const tk::Obj label = ip.call({canvas, "create", "text", pt.x + r + 3, pt.y, "-anchor", "w", "-text", m.label,
                                   "-font", tk::list({"Segoe UI", 8, "bold"}), "-fill", "#263238", "-tags",
                                   tk::list({kSpotLabelTag, id_tag})});
    // On a light box, so the call reads on the night side and on dark areas alike.
    const auto box = ip.call({canvas, "bbox", label}).elements();
    if (box.size() == 4) {
        const tk::Obj back = ip.call({canvas, "create", "rectangle", box[0].as_int() - 1, box[1].as_int(), box[2].as_int() + 1,
                                      box[3].as_int(), "-fill", "#fafafa", "-outline", "", "-tags",
                                      tk::list({kSpotLabelBackTag, id_tag})});
        // The box is created after the text and would cover it if it stayed on top.
        ip.call({canvas, "lower", back, label});
    }
}

// A click on a marker or its label picks its spot; the bindings are on the tags, so they hold
// for every marker drawn later. The canvas names the item's tags, never script text of ours.
void SpotOverlay::_bind_clicks(const maps::OverlayFrame& f) {
    if (clicks_bound_) return;
    clicks_bound_ = true;
    f.interp.command("::lb::spot_marker_click", [this](tk::CommandArgs& a) { marker_clicked(a.text(0)); });
    for (const char* tag : {kSpotMarkerTag, kSpotLabelBackTag, kSpotLabelTag})
        f.interp.call({f.canvas, "bind", tag, "<ButtonRelease-1>", "::lb::spot_marker_click [%W gettags current]"});
}

// Starts afresh and deletes no canvas items itself, so earlier markers must already be gone. The
// queued changes go too, as they speak of ids no longer in use; a timer still running then finds
// the queue empty and stops.
void SpotOverlay::draw(const maps::OverlayFrame& f) {
    _bind_clicks(f);
    pending_.clear();
    drawn_.clear();
    picks_.clear();
    projection_ = f.projection;
    drawn_generation_ = generation_;
    if (!on_) return;
    const std::vector<const ListedSpot*> shown = spots_.shown();
    for (const SpotMarker& m : plan_spot_markers(shown)) {
        const unsigned long long id = ++next_id_;
        // A copy, because the list may have changed by the time of a click.
        picks_.emplace(id, *shown[m.first]);
        _create(f.interp, f.canvas, f.projection, m, id);
        drawn_.push_back({m, id});
    }
}

void SpotOverlay::update_in_place(const maps::OverlayFrame& f) {
    drawn_generation_ = generation_;
    projection_ = f.projection;
    interp_ = &f.interp;
    std::vector<const ListedSpot*> shown;
    std::vector<SpotMarker> next;
    if (on_) {
        shown = spots_.shown();
        next = plan_spot_markers(shown);
    }
    auto same = [](const SpotMarker& a, const SpotMarker& b) {
        return a.lat == b.lat && a.lon == b.lon && a.need == b.need && a.label == b.label;
    };
    // The square of the world a marker is in: the changes of one square are one turn's.
    auto square = [](const SpotMarker& m) {
        // Longitude 180 gives 12 and latitude 90 gives 6, one past the last index, hence the
        // clamps. A marker at 48.5, 17.0 has x 6 and y 4: square 54.
        const int x = std::clamp(static_cast<int>(std::floor((m.lon + 180) / kUpdateSquareDegrees)), 0, kSquaresX - 1);
        const int y = std::clamp(static_cast<int>(std::floor((m.lat + 90) / kUpdateSquareDegrees)), 0, kSquaresY - 1);
        return y * kSquaresX + x;
    };
    // Several spots can share a position, such as an entity's centre, and even a label. Marking
    // each drawn marker as kept lets it answer for one wanted marker only.
    std::vector<bool> kept(drawn_.size(), false);
    std::vector<Drawn> now;
    std::vector<std::vector<unsigned long long>> gone(kSquaresX * kSquaresY);
    std::vector<std::vector<Drawn>> fresh(kSquaresX * kSquaresY);
    std::multimap<std::pair<double, double>, size_t> at;  // the drawn markers by position
    for (size_t i = 0; i < drawn_.size(); ++i) at.emplace(std::pair{drawn_[i].marker.lat, drawn_[i].marker.lon}, i);
    for (const SpotMarker& m : next) {
        bool found = false;
        auto [lo, hi] = at.equal_range({m.lat, m.lon});
        for (auto it = lo; it != hi; ++it)
            if (!kept[it->second] && same(drawn_[it->second].marker, m)) {
                kept[it->second] = true;
                now.push_back(drawn_[it->second]);
                found = true;
                break;
            }
        if (found) continue;
        const unsigned long long id = ++next_id_;
        picks_.insert_or_assign(id, *shown[m.first]);
        fresh[square(m)].push_back({m, id});
        now.push_back({m, id});
    }
    for (size_t i = 0; i < drawn_.size(); ++i)
        if (!kept[i]) gone[square(drawn_[i].marker)].push_back(drawn_[i].id);
    drawn_ = std::move(now);
    const std::string canvas = f.canvas, below = f.below;
    for (size_t b = 0; b < gone.size(); ++b) {
        if (gone[b].empty() && fresh[b].empty()) continue;
        // May run some turns later, so it reads projection_ then and not now: view_changed can
        // have replaced it meanwhile. Jobs of an earlier update stay ahead in the queue, so a
        // marker is created before a later job deletes it.
        pending_.push_back([this, canvas, below, gone = std::move(gone[b]), fresh = std::move(fresh[b])] {
            tk::Interp& ip = *interp_;
            for (unsigned long long id : gone) {
                ip.call({canvas, "delete", "spot:" + std::to_string(id)});
                picks_.erase(id);
            }
            for (const Drawn& d : fresh) {
                _create(ip, canvas, projection_, d.marker, d.id);
                // New items start on top of the canvas; lowering them by their shared tag keeps
                // marker, box and label in their order among themselves.
                if (!below.empty()) ip.call({canvas, "lower", "spot:" + std::to_string(d.id), below});
            }
        });
    }
    _run_pending(f.interp);
}

// Does one square now and leaves the rest to a chain of timers. While a timer is set the chain is
// already running, so a further update only adds to the queue.
void SpotOverlay::_run_pending(tk::Interp& ip) {
    if (timer_ || pending_.empty()) return;
    std::function<void()> next = std::move(pending_.front());
    pending_.pop_front();
    next();
    if (pending_.empty()) return;
    // The next square after this one is painted: the idle repaint runs before a 1 ms timer.
    timer_ = ip.after(1, [this, &ip] {
        // Cleared first, or _run_pending would take the chain as still waiting and return.
        timer_ = 0;
        _run_pending(ip);
    });
}

void SpotOverlay::marker_clicked(const std::string& item_tags) {
    const size_t at = item_tags.find("spot:");
    if (at == std::string::npos) return;
    unsigned long long id = 0;
    try {
        // Tags such as "spot-marker spot:12 current" give 12, as stoull stops at the space. An id
        // no longer in picks_ is ignored.
        id = std::stoull(item_tags.substr(at + 5));
    } catch (const std::exception&) {
        return;
    }
    if (auto it = picks_.find(id); it != picks_.end()) spots_.pick(it->second, false);
}

}  // namespace spots
