// The import's own connection to the log: one write transaction that reads the logged contacts'
// duplicate keys and inserts the imported contacts, committed or rolled back as a whole. One
// thread at a time (the import worker); it exists so a long import never holds the UI thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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
    void commit();
    void rollback();
    long long last_insert_id() const;  // the id of the contact add() stored last

private:
    sqlite3* conn_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    bool open_ = false;
};
