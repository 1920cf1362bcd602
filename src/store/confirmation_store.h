// The confirmation columns of the contacts (LoTW, eQSL, paper cards, the QRZ Logbook upload):
// what each service has still to get, marking what was sent, writing matched confirmations, and
// the schema migration that adds the columns. UI thread only, over the log's connection.
#pragma once

#include <string>
#include <vector>

#include "domain/confirmation_records.h"
#include "store/connection.h"
#include "store/row.h"

struct sqlite3;

// The migration that adds the confirmation columns (store/schema.cpp numbers it).
void add_confirmation_columns(sqlite3* db);

class ConfirmationStore {
public:
    explicit ConfirmationStore(LogConnection& connection);
    ConfirmationStore(const ConfirmationStore&) = delete;
    ConfirmationStore& operator=(const ConfirmationStore&) = delete;

    // Whole rows (as ContactStore::rows() gives them) of the contacts the service has not got:
    // LoTW and eQSL: sent is not "Y"; QRZ: status is not "Y". Oldest first, ties by id.
    std::vector<Row> unsent(QslService service);
    // The same, only contacts with ids above after_id.
    std::vector<Row> unsent_after(QslService service, long long after_id);
    long long max_id();
    // The whole row of one contact, as unsent() gives them (empty when it does not exist).
    std::vector<Row> row_of(long long id);
    // Marks these contacts sent to the service on `date` (YYYYMMDD); one transaction.
    void mark_sent(QslService service, const std::vector<long long>& ids, const std::string& date);
    // A contact uploaded to the QRZ Logbook: status "Y", the date and the log id it was given.
    void mark_qrz_uploaded(long long id, const std::string& date, const std::string& log_id);
    // After an edit: a contact the services had gets sent again ("Q" for LoTW and eQSL, "M" for
    // the QRZ Logbook, modified).
    void mark_edited(long long id);
    // Every contact for matching a report, in id order.
    std::vector<ConfirmationCandidate> candidates();
    // Writes matched confirmations in one transaction; returns how many were not confirmed by
    // that service before.
    size_t apply(QslService service, const std::vector<ConfirmationUpdate>& updates);
    ConfirmationState state(long long id);
    // The paper card columns of one contact ("Y" or "").
    void set_cards(long long id, bool sent, bool received);

private:
    sqlite3* conn_;
};
