// The contact as the log holds it, and the typed answers of the store's questions about
// contacts (worked areas, plotted contacts, the history of one callsign). Plain data, any thread.
// It lives below the store and the features so pure code can use it without the store.
#pragma once

#include <string>

// The values of a contact (their columns: domain/contact_fields.h): the 17 the form gives, then
// the ADIF fields an import kept that have no column of their own (in "<NAME:len>value" form),
// then the DXCC entity of the callsign (dxcc 0 and empty texts when it has none).
struct Contact {
    std::string qso_utc, callsign, frequency, band, mode, rst_sent, rst_received, grid, state,
        county, fips, notes, lookup_source, pota_role, my_pota_ref, their_pota_ref, country;
    std::string adif_extra;
    int dxcc = 0;
    std::string entity, continent;
    int cq_zone = 0, itu_zone = 0;
    // Confirmations, by their ADIF names: LoTW, eQSL, paper cards and the QRZ Logbook upload
    // ("Y", "N", "R", "Q", "M", dates YYYYMMDD), and the log id the QRZ Logbook gave.
    std::string lotw_qsl_sent, lotw_qslsdate, lotw_qsl_rcvd, lotw_qslrdate, eqsl_qsl_sent, eqsl_qslsdate,
        eqsl_qsl_rcvd, eqsl_qslrdate, qsl_sent, qsl_rcvd, qrzcom_qso_upload_status, qrzcom_qso_upload_date,
        qrzcom_logid;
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
