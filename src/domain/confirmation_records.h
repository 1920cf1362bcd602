// The store's typed answers and orders about QSL confirmations: which service, a contact as the
// matcher reads it, what a matched confirmation writes, and a contact's confirmation state.
// Plain data, any thread; below the store so the store and the QSL services share them.
#pragma once

#include <string>

enum class QslService { lotw, eqsl, qrz };

// What the matching of a report reads of a logged contact.
struct ConfirmationCandidate {
    long long id = 0;
    std::string callsign, band, mode, qso_utc;
};

// What a matched confirmation writes: received "Y" with its date, and the grid, zones, state and
// county where the contact has none.
struct ConfirmationUpdate {
    long long id = 0;
    std::string received_date;  // YYYYMMDD
    std::string grid, state, county;
    int cq_zone = 0, itu_zone = 0;
};

// The confirmation columns of one contact (ADIF values: "Y", "N", "R", "Q", "M", "" ...).
struct ConfirmationState {
    std::string lotw_sent, lotw_sent_date, lotw_rcvd, lotw_rcvd_date;
    std::string eqsl_sent, eqsl_sent_date, eqsl_rcvd, eqsl_rcvd_date;
    std::string card_sent, card_rcvd;
    std::string qrz_status, qrz_date, qrz_logid;
};
