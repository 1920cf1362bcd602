// The DXCC entities whose stations hold US licences (the 50 states, the territories and the
// possessions): the calls the US licence service knows. Pure, any thread.
#pragma once

namespace dxcc {

constexpr bool is_us_entity(int dxcc) {
    switch (dxcc) {
        case 291:  // United States
        case 6:    // Alaska
        case 110:  // Hawaii
        case 202:  // Puerto Rico
        case 285:  // US Virgin Islands
        case 103:  // Guam
        case 9:    // American Samoa
        case 166:  // Mariana Islands
        case 105:  // Guantanamo Bay
        case 43:   // Desecheo
        case 182:  // Navassa
        case 20:   // Baker and Howland
        case 123:  // Johnston
        case 134:  // Kingman Reef
        case 138:  // Kure
        case 174:  // Midway
        case 197:  // Palmyra and Jarvis
        case 297:  // Wake
        case 515:  // Swains
            return true;
        default: return false;
    }
}

}  // namespace dxcc
