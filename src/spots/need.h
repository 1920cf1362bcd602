// What the operator still needs of a spot, from the log: a new DXCC entity, the entity new on
// the spot's band or in its mode group, a park never hunted, or a contact worked but not yet
// confirmed on that band. Pure, any thread: the index is a snapshot the UI thread builds from
// the store and replaces when the log changes.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace spots {

enum class Need { NewEntity, NewOnBand, NewMode, NewPark, Unconfirmed, None };

// "new entity", "new on band", "new mode", "new park", "unconfirmed", "".
const char* need_text(Need n);

// The log's contacts as the need rule reads them.
struct NeedIndex {
    std::set<int> entities;                          // DXCC numbers worked
    std::set<std::pair<int, std::string>> on_band;   // (DXCC, band) worked
    std::set<std::pair<int, std::string>> in_group;  // (DXCC, "CW"/"PHONE"/"DATA") worked
    std::set<std::pair<int, std::string>> confirmed; // (DXCC, band) confirmed (LoTW or card)
    std::set<std::string> parks;                     // park references hunted

    // One contact of the log; `group` from mode_group(), references comma-separated.
    void add(int dxcc, const std::string& band, const std::string& group, bool is_confirmed,
             std::string_view their_parks);
};

// The strongest need first: entity, band, mode, park, confirmation. dxcc 0 (no entity known)
// gives only the park need.
Need spot_need(const NeedIndex& log, int dxcc, const std::string& band, const std::string& group,
               const std::string& park_reference);

// The band of a spot frequency in kHz ("20m" for 14074), "Other" outside every band.
std::string band_of_khz(double khz);

}  // namespace spots
