// The import's own connection to the log: one write transaction that reads the logged contacts'
// duplicate keys and inserts the imported contacts, committed or rolled back as a whole. One
// thread at a time (the import worker); it exists so a long import never holds the UI thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/contact.h"

struct sqlite3;
struct sqlite3_stmt;

class ContactImportWriter {
public:
    // Opens db_path (which must exist) with its own connection and the store's lock wait.
    // Throws StoreError.
    explicit ContactImportWriter(const std::string& db_path);
    ~ContactImportWriter();  // rolls back an open transaction
    ContactImportWriter(const ContactImportWriter&) = delete;
    ContactImportWriter& operator=(const ContactImportWriter&) = delete;

    void begin();  // BEGIN IMMEDIATE: no other writer until commit or rollback
    // Calls fn(callsign, band, mode, qso_utc) for every logged contact (null reads as "").
    void each_logged_key(const std::function<void(std::string_view, std::string_view, std::string_view,
                                                  std::string_view)>& fn);
    void add(const Contact& c);  // inside the transaction
    // The logged contacts with this callsign (letter case and blanks aside): id, callsign, band,
    // mode and qso_utc of each (store/confirmation_merge.cpp).
    struct LoggedKey {
        long long id = 0;
        std::string callsign, band, mode, qso_utc;
    };
    std::vector<LoggedKey> logged_with_call(const std::string& callsign);
    // Writes the confirmation fields c carries into the contact `id`: a flag only where the
    // contact's is not "Y" yet, a date only where it has none. Inside the transaction.
    void merge_confirmations(long long id, const Contact& c);
    void commit();
    void rollback();
    long long last_insert_id() const;  // the id of the contact add() stored last

private:
    sqlite3* conn_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    bool open_ = false;
};
