// The store's typed answers about DXCC entities and awards: what the log holds of one entity, the
// US areas worked, and the fields of each contact the award counts read. Plain data, any thread.
// They live below the store so the store and the dxcc feature share them without a circle.
#pragma once

#include <string>
#include <vector>

// Contacts with one entity and the bands they were on ("20m"; distinct, sorted).
struct EntityWorked {
    long long contacts = 0;
    std::vector<std::string> bands;
};

// The US states (upper-case, trimmed) and county FIPS codes (5 characters) of the whole log,
// distinct and sorted.
struct UsAreasWorked {
    std::vector<std::string> states, counties;
};

// One contact as the award window reads it.
struct AwardContact {
    long long id = 0;
    std::string qso_utc, callsign, band, mode, state, county, fips, grid, my_pota_ref, their_pota_ref, entity;
    int dxcc = 0;  // 0 when unknown
};
