// The plain contact row the activation count and the upload files read: the columns of one
// logged contact that matter to a park activation. Plain data, any thread.
// It lives below the store so the store can hand these rows out and the pure park code read them.
#pragma once

#include <string>

struct PotaContact {
    long long id = 0;
    std::string qso_utc;         // "YYYY-MM-DD HH:MM" as stored (seconds may follow)
    std::string callsign;
    std::string frequency;
    std::string band;
    std::string mode;
    std::string pota_role;       // "Not POTA", "Activator", "Hunter", "Park-to-Park"
    std::string my_pota_ref;     // stored field: one or more own parks joined by ","
    std::string their_pota_ref;  // stored field: the other station's parks
};
