/*
 * Keeps one deque of spots ordered by epoch, newest first. A single spot comes in through add,
 * while replace_park_spots swaps all park spots at once; both end in _insert_sorted, which keeps
 * the order and the size limit. Serials name spots across changes, and 0 asks for a new one.
 * Nothing ages by itself: the owner has to call expire.
 */
#include "spots/spot_list.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace spots {

bool SpotFilter::accepts(const ListedSpot& s) const {
    if (!band.empty() && s.band != band) return false;
    if (!group.empty() && s.group != group) return false;
    if (needed_only && s.need == Need::None) return false;
    return true;
}

void SpotList::_insert_sorted(ListedSpot s) {
    if (s.serial == 0) s.serial = ++next_serial_;
    // At equal times the newcomer goes in front. A new spot usually finds its place at once, at
    // the front.
    auto at = std::find_if(spots_.begin(), spots_.end(),
                           [&s](const ListedSpot& o) { return o.spot.epoch <= s.spot.epoch; });
    if (at == spots_.end() && spots_.size() >= kMaxSpots) return;  // older than every spot kept
    spots_.insert(at, std::move(s));
    while (spots_.size() > kMaxSpots) spots_.pop_back();
}

bool SpotList::add(ListedSpot s, long long now) {
    if (s.spot.epoch < now - kMaxAgeSeconds) return false;
    s.serial = 0;
    // Frequencies 4.9 kHz apart match, 5.0 kHz apart do not. The replacement has serial 0 here, so
    // it gets a new one and shows as a new row.
    auto same = std::find_if(spots_.begin(), spots_.end(), [&s](const ListedSpot& o) {
        return o.spot.call == s.spot.call && o.spot.kind == s.spot.kind && o.spot.source == s.spot.source &&
               std::fabs(o.spot.frequency_khz - s.spot.frequency_khz) < 5.0;
    });
    if (same != spots_.end()) {
        if (same->spot.epoch > s.spot.epoch) return false;  // an older report of a spot shown
        spots_.erase(same);
    }
    _insert_sorted(std::move(s));
    return true;
}

// A spot the new list repeats exactly keeps its serial, so its row in the window stays (and
// stays selected); changed and new spots get new ones.
void SpotList::replace_park_spots(std::vector<ListedSpot> latest, long long now) {
    // The need is part of the key because a row's text and colour depend on it.
    auto key = [](const ListedSpot& o) {
        const Spot& s = o.spot;
        return std::tie(s.call, s.frequency_khz, s.mode, s.comment, s.park_reference, s.park_name, s.spotter, s.epoch,
                        s.locator, s.source, o.need);
    };
    std::vector<const ListedSpot*> before;
    for (const ListedSpot& o : spots_)
        if (o.spot.kind == SpotSource::Park) before.push_back(&o);
    std::sort(before.begin(), before.end(), [&](const ListedSpot* a, const ListedSpot* b) { return key(*a) < key(*b); });
    for (ListedSpot& s : latest) {
        s.serial = 0;
        auto it = std::lower_bound(before.begin(), before.end(), s,
                                   [&](const ListedSpot* a, const ListedSpot& b) { return key(*a) < key(b); });
        if (it != before.end() && key(**it) == key(s)) {
            s.serial = (*it)->serial;
            before.erase(it);  // each old spot lends its serial once
        }
    }
    // The serials had to be copied before this, as erasing leaves the pointers in before dangling.
    std::erase_if(spots_, [](const ListedSpot& o) { return o.spot.kind == SpotSource::Park; });
    for (ListedSpot& s : latest)
        if (s.spot.epoch >= now - kMaxAgeSeconds) _insert_sorted(std::move(s));
}

bool SpotList::expire(long long now) {
    return std::erase_if(spots_, [now](const ListedSpot& o) { return o.spot.epoch < now - kMaxAgeSeconds; }) > 0;
}

// The pointers lead into the deque: an add, a replacement or an expiry can invalidate them, so use
// them at once or copy the spots.
std::vector<const ListedSpot*> SpotList::shown(const SpotFilter& f) const {
    std::vector<const ListedSpot*> out;
    for (const ListedSpot& s : spots_)
        if (f.accepts(s)) out.push_back(&s);
    return out;
}

}  // namespace spots
