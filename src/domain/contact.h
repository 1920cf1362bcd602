// The contact as the log holds it, and the typed answers of the store's questions about
// contacts (worked areas, plotted contacts, the history of one callsign). Plain data, any thread.
// It lives below the store and the features so pure code can use it without the store.
#pragma once

#include <string>

// The values of a contact, in the order ContactStore::add stores them: the 17 the form gives, then
// the ADIF fields an import kept that have no column of their own (in "<NAME:len>value" form),
// then the DXCC entity of the callsign (dxcc 0 and empty texts when it has none).
struct Contact {
    std::string qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid, state,
        county, fips, notes, lookup_source, pota_role, my_pota_ref, their_pota_ref, country;
    std::string adif_extra;
    int dxcc = 0;
    std::string entity, continent;
    int cq_zone = 0, itu_zone = 0;
};

// One worked area of a contact above the map baseline: a county key, or a country name as stored.
struct WorkedArea {
    std::string key, band, mode;
};

// A contact of the DX plot (a grid of at least four characters, above the map baseline).
struct MapQso {
    std::string callsign, grid, band, mode, country, my_pota_ref, their_pota_ref;
};

// What the log holds of one callsign: how many contacts, the newest time, bands and modes
// (comma-joined, "" when none).
struct CallsignHistory {
    long long total = 0;
    std::string last_qso, bands, modes;
};
