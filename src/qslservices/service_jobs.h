// The QSL services' runs as whole jobs, between the store's readings and its writes: matching a
// report to the log's contacts, and the QRZ Logbook's contact-by-contact upload with its rules
// for stopping. Pure or blocking (network); no Tk, no SQL, any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/confirmation_records.h"
#include "qslservices/service_clients.h"

namespace qslservices {

// What a report does to the log.
struct MatchOutcome {
    std::vector<ConfirmationUpdate> updates;  // one per matched confirmation (a contact at most once)
    std::vector<Confirmation> unmatched;
};

MatchOutcome match_report(const ConfirmationReport& report, const std::vector<ConfirmationCandidate>& log);

// How many unmatched confirmations the summary lists, one a line ("… and {k} more not matched"
// after them).
inline constexpr size_t kUnmatchedListed = 1000;
// "LoTW: 3 new confirmations • 1 not matched", then one line per unmatched confirmation:
// "DL1AB  2024-05-01 14:32  20m  CW".
std::string confirmation_summary(const std::string& service, size_t fresh, const std::vector<Confirmation>& unmatched);

// One contact for the QRZ Logbook: its id and its ADIF record.
struct QrzItem {
    long long id = 0;
    std::string adif;
};

struct QrzRun {
    std::vector<std::pair<long long, QrzReply>> answered;  // in order; ok and duplicate count as uploaded
    std::string stopped;  // why the run stopped before the end ("" when it went through)
    size_t left = 0;      // contacts not tried (kept for the next run)
};

// Inserts each item in order. RESULT=AUTH or a wrong-callsign reason stops the run at once; a
// network failure stops it too, keeping the rest for the next run. Other failures are answered
// and the run goes on.
QrzRun qrz_upload_run(const ServiceSettings& s, const std::string& api_key, const std::vector<QrzItem>& items);

// "QRZ Logbook: 5 uploaded • 1 duplicate • 2 failed", with the reasons and why the run stopped.
std::string qrz_summary(const QrzRun& run);

}  // namespace qslservices
