// What the map shows of each contact (its county, country, band and mode, and what the DX plot
// marks), read from the store in one narrow pass or for a few changed contacts. UI thread only,
// like the Database it reads.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "store/database.h"

// Views into the row being read: valid during the call only. NULL reads as empty.
struct MapFactView {
    long long id = 0;
    std::string_view fips, country, band, mode, callsign, grid, my_pota_ref, their_pota_ref;
};

// Every contact, in id order.
void read_map_facts(Database& db, const std::function<void(const MapFactView&)>& visit);
// The contacts of `ids` that are still stored, in the order of `ids`.
void read_map_facts_of(Database& db, const std::vector<long long>& ids,
                       const std::function<void(const MapFactView&)>& visit);
