/*
 * Answers what a spot would add to the log. NeedIndex::add() is called once per contact and
 * spreads it over sets; spot_need() then only looks things up in them. Band and group must be
 * spelled alike on both sides, as they are compared as plain text.
 */
#include "spots/need.h"

#include <charconv>

#include "contacts/band.h"
#include "platform/text.h"

namespace spots {

const char* need_text(Need n) {
    switch (n) {
        case Need::NewEntity: return "new entity";
        case Need::NewOnBand: return "new on band";
        case Need::NewMode: return "new mode";
        case Need::NewPark: return "new park";
        case Need::Unconfirmed: return "unconfirmed";
        case Need::None: break;
    }
    return "";
}

// A contact without an entity (dxcc 0) still counts for its parks. Repeated contacts change
// nothing, as sets drop duplicates.
void NeedIndex::add(int dxcc, const std::string& band, const std::string& group, bool is_confirmed,
                    std::string_view their_parks) {
    if (dxcc > 0) {
        entities.insert(dxcc);
        on_band.emplace(dxcc, band);
        if (!group.empty()) in_group.emplace(dxcc, group);
        if (is_confirmed) confirmed.emplace(dxcc, band);
    }
    // Blank entries are skipped and case is evened out: "k-1, ,K-2" adds "K-1" and "K-2".
    while (!their_parks.empty()) {
        size_t comma = their_parks.find(',');
        std::string_view ref = text::trim_ascii(their_parks.substr(0, comma));
        if (!ref.empty()) parks.insert(text::upper_ascii(ref));
        their_parks = comma == std::string_view::npos ? std::string_view() : their_parks.substr(comma + 1);
    }
}

Need spot_need(const NeedIndex& log, int dxcc, const std::string& band, const std::string& group,
               const std::string& park_reference) {
    if (dxcc > 0) {
        if (!log.entities.count(dxcc)) return Need::NewEntity;
        if (!log.on_band.count({dxcc, band})) return Need::NewOnBand;
        if (!group.empty() && !log.in_group.count({dxcc, group})) return Need::NewMode;
    }
    if (!park_reference.empty() && !log.parks.count(text::upper_ascii(park_reference))) return Need::NewPark;
    // By now entity and band are known to be worked, so only the confirmation can be lacking.
    if (dxcc > 0 && !log.confirmed.count({dxcc, band})) return Need::Unconfirmed;
    return Need::None;
}

std::string band_of_khz(double khz) {
    char buf[32];
    // The band look-up takes MHz as text: 14074 becomes "14.074000", exact to 1 Hz and with a
    // point in every locale.
    auto r = std::to_chars(buf, buf + sizeof buf, khz / 1000.0, std::chars_format::fixed, 6);
    return frequency_to_band(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

}  // namespace spots
