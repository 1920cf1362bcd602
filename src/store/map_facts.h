// What the map shows of each contact (its county, country, band and mode, and what the DX plot
// marks), as MapStore::map_facts() reads it in one narrow pass or for a few changed contacts.
#pragma once

#include <string_view>

// Views into the row being read: valid during the call only. NULL reads as empty.
struct MapFactView {
    long long id = 0;
    std::string_view fips, country, band, mode, callsign, grid, my_pota_ref, their_pota_ref;
};
