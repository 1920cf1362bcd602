// The spots shown: newest first, one line per station and source (a new spot of the same call
// from the same source within 5 kHz replaces the older one), spots older than 30 minutes gone,
// at most kMaxSpots kept. Filters by band, mode group and need. Pure, one thread at a time.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "spots/need.h"
#include "spots/spot.h"

namespace spots {

struct ListedSpot {
    Spot spot;
    std::string band, group;  // of the frequency and the mode
    int dxcc = 0;
    std::string entity;
    bool has_position = false;  // the spot's locator, else its entity's centre
    double lat = 0, lon = 0;
    Need need = Need::None;
    unsigned long long serial = 0;  // given by the list when added: the row's name in the window
};

struct SpotFilter {
    std::string band;   // "" for all
    std::string group;  // "" for all, else "CW", "PHONE", "DATA"
    bool needed_only = false;
    bool accepts(const ListedSpot& s) const;
};

class SpotList {
public:
    static constexpr long long kMaxAgeSeconds = 30 * 60;
    static constexpr size_t kMaxSpots = 2000;

    // Adds or replaces; false when the spot is already older than the age limit at now.
    bool add(ListedSpot s, long long now_epoch);
    // Removes park spots not in the latest park list (`calls` of the list just read).
    void replace_park_spots(std::vector<ListedSpot> latest, long long now_epoch);
    // Drops spots older than the age limit; true when any went.
    bool expire(long long now_epoch);
    // Newest first; a deque, as nearly every new spot goes in at the front.
    const std::deque<ListedSpot>& all() const { return spots_; }
    std::vector<const ListedSpot*> shown(const SpotFilter& f) const;
    std::deque<ListedSpot>& mutable_all() { return spots_; }    // for re-rating the needs

private:
    void _insert_sorted(ListedSpot s);
    std::deque<ListedSpot> spots_;
    unsigned long long next_serial_ = 0;
};

}  // namespace spots
