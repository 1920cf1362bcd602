// Entity of a callsign from the country-prefix table: exact calls, longest prefix, overrides and the
// portable forms operators write. Pure, no Tk, no SQL; any thread (the table is only read).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dxcc/cty.h"

namespace dxcc {

// ADIF DXCC numbers the logbook treats specially.
inline constexpr int DXCC_USA = 291;
inline constexpr int DXCC_ALASKA = 6;
inline constexpr int DXCC_HAWAII = 110;

struct Entity {
    int dxcc = 0;  // ADIF DXCC number; 0 when the table has none for the entity
    std::string name, continent;
    int cq_zone = 0, itu_zone = 0;
    double lat = 0, lon = 0;  // north- and east-positive degrees
    std::string primary_prefix;
    double utc_offset = 0;  // hours east of UTC
};

// The entity of `callsign`, or nullopt. Upper-cases ASCII and drops blanks first; any other
// character outside A-Z, 0-9 and "/" gives nullopt. Rules, in order:
//  - "/MM" and "/AM" (maritime and aeronautical mobile) count for no entity: nullopt;
//  - an exact call of the table ("=" entry) for the whole call wins;
//  - trailing marks that do not move the station (/P /M /A /QRP /QRPP /LGT /LH /J /B /R /AG /AE
//    /KT /YOTA /JOTA) are dropped; a trailing call-area digit ("/4") keeps the home entity and
//    skips the home call's exact entry (it describes the station at home);
//  - "PREFIX/CALL" or "CALL/PREFIX": the shorter part is where the station is (VP8/G4ABC -> VP8,
//    W1AW/KH6 -> Hawaii); when it matches no prefix, the call's own entity;
//  - otherwise the longest prefix of the call; "KG4" calls are Guantanamo Bay only with a
//    two-letter suffix (KG4AB), the USA otherwise (KG4ABC, KG4A).
// A WAE-only entity (Sicily, Shetland...) resolves to its DXCC entity (Italy, Scotland) keeping
// the zones, continent and position of the matched prefix.
std::optional<Entity> resolve(const CtyTable& table, std::string_view callsign);

}  // namespace dxcc
