/*
 * Matches a downloaded report to logged contacts, uploads contacts to the QRZ Logbook one by one,
 * and words the outcome of both for the user. match_report and qrz_upload_run return plain results
 * and write nothing to the log. confirmation_summary gets its count of new confirmations from the
 * caller, because matching alone does not tell whether a contact was confirmed before.
 */
#include "qslservices/service_jobs.h"

#include <unordered_set>

#include "platform/http.h"

namespace qslservices {

MatchOutcome match_report(const ConfirmationReport& report, const std::vector<ConfirmationCandidate>& log) {
    std::vector<LoggedContact> logged;
    logged.reserve(log.size());
    for (const auto& c : log) logged.push_back({c.id, c.callsign, c.band, c.mode, utc_seconds(c.qso_utc)});
    // One id per confirmation, in the report's order, with 0 for no match; the loop below relies
    // on both.
    const auto ids = match_confirmations(logged, report.confirmations);
    MatchOutcome out;
    // Ids that already have an update. A repeat lands in neither list: ten confirmations with one
    // repeat and two misses give seven updates and two unmatched.
    std::unordered_set<long long> taken;
    for (size_t i = 0; i < ids.size(); ++i) {
        const Confirmation& q = report.confirmations[i];
        if (ids[i] == 0) {
            out.unmatched.push_back(q);
            continue;
        }
        if (!taken.insert(ids[i]).second) continue;  // a second confirmation of the same contact
        out.updates.push_back({ids[i], q.received_date, q.grid, q.state, q.county, q.cq_zone, q.itu_zone});
    }
    return out;
}

std::string confirmation_summary(const std::string& service, size_t fresh, const std::vector<Confirmation>& unmatched) {
    std::string out = service + ": " + std::to_string(fresh) + (fresh == 1 ? " new confirmation" : " new confirmations") +
                      " \u2022 " + std::to_string(unmatched.size()) + " not matched";
    // A huge report's list would hold the window's text box for seconds: the first ones stand
    // for the rest.
    for (size_t i = 0; i < unmatched.size(); ++i) {
        // With 1003 unmatched the loop gets to i = 1000 and writes "3 more"; with exactly 1000 it
        // ends before this line applies.
        if (i == kUnmatchedListed) {
            out += "\n\u2026 and " + std::to_string(unmatched.size() - i) + " more not matched";
            break;
        }
        const Confirmation& q = unmatched[i];
        // 20240501 becomes 2024-05-01; a date of any other length is shown as received, which
        // keeps substr in range.
        std::string date = q.qso_date.size() == 8
                               ? q.qso_date.substr(0, 4) + "-" + q.qso_date.substr(4, 2) + "-" + q.qso_date.substr(6, 2)
                               : q.qso_date;
        if (q.time_on.size() >= 4) date += " " + q.time_on.substr(0, 2) + ":" + q.time_on.substr(2, 2);
        std::string mode = q.submode.empty() ? q.mode : q.mode + "/" + q.submode;
        out += "\n" + q.callsign + "  " + date + "  " + q.band + "  " + mode;
    }
    return out;
}

QrzRun qrz_upload_run(const ServiceSettings& s, const std::string& api_key, const std::vector<QrzItem>& items) {
    QrzRun run;
    for (size_t i = 0; i < items.size(); ++i) {
        QrzReply reply;
        try {
            reply = qrz_insert(s, api_key, items[i].adif);
        } catch (const HttpError& e) {
            run.stopped = std::string("the connection failed (") + e.what() + ")";
            // The item that failed counts as left: with 5 items and a failure at i = 2, two are
            // answered and three left.
            run.left = items.size() - i;
            return run;
        }
        // Recorded before the stop test, so a refusal is in answered and also counted in left.
        run.answered.emplace_back(items[i].id, reply);
        if (reply.stops_run()) {
            run.stopped = "QRZ Logbook refused the upload: " + reply.reason;
            run.left = items.size() - i;  // the refused one stays queued too
            return run;
        }
    }
    return run;
}

std::string qrz_summary(const QrzRun& run) {
    // A refusal that stops the run is in none of these counts; its reason appears in the "Stopped"
    // line instead.
    size_t ok = 0, dup = 0, failed = 0;
    std::string reasons;
    for (const auto& [id, r] : run.answered) {
        if (r.kind == QrzReply::ok) ++ok;
        else if (r.kind == QrzReply::duplicate) ++dup;
        else if (!r.stops_run()) {
            ++failed;
            reasons += "\n" + r.reason;
        }
    }
    std::string out = "QRZ Logbook: " + std::to_string(ok) + " uploaded \u2022 " + std::to_string(dup) +
                      (dup == 1 ? " duplicate" : " duplicates") + " \u2022 " + std::to_string(failed) + " failed";
    if (!run.stopped.empty())
        out += "\nStopped: " + run.stopped + "; " + std::to_string(run.left) + " left for the next run";
    return out + reasons;
}

}  // namespace qslservices
