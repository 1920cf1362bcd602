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

// The award fields of one contact as stored (dxcc 0 when unknown); the award counts read these.
struct AwardFields {
    std::string band, state, fips, grid, my_pota_ref, their_pota_ref;
    int dxcc = 0;
};

// The award fields of every contact with its id, in id order.
struct AwardLog {
    std::vector<long long> ids;
    std::vector<AwardFields> rows;
};

// What a list of contacts shows of each one.
struct ContactBrief {
    long long id = 0;
    std::string qso_utc, callsign, band, mode, county, entity;
};
