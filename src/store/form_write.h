// The form's writes (a new contact, "Update Contact", "Delete Selected") without the UI thread
// waiting on a lock: each is tried at once (ContactStore::add_unless_locked and its kin), and when
// another program holds the log it is done again on a worker with a connection of its own and
// the store's lock wait. Store side only; the form decides what to show.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "domain/contact.h"
#include "store/connection.h"
#include "store/lock_wait.h"  // is_lock_error

// Stores c in the log file at db_path through a connection of its own, waiting up to the store's
// lock wait (5 s) for another program's lock. For a worker thread. Returns the contact's id;
// throws StoreError (a lock held beyond the wait: "the log is in use by another program ...").
long long add_on_own_connection(const std::string& db_path, const Contact& c);

// The same for an edited contact: writes c into the contact `id` as ContactStore::update does;
// false when no contact has that id. For a worker thread; throws StoreError as above.
bool update_on_own_connection(const std::string& db_path, long long id, const Contact& c);

// Deletes these contacts in one transaction (missing ids are no error). For a worker thread;
// throws StoreError as above.
void remove_on_own_connection(const std::string& db_path, const std::vector<long long>& ids);

// Counts a form write as under way while alive: made on the UI thread when the worker is
// started (and held by it), so the program's end cannot slip in before the worker begins.
class FormWriteUnderWay {
public:
    FormWriteUnderWay();
    ~FormWriteUnderWay();
    FormWriteUnderWay(const FormWriteUnderWay&) = delete;
    FormWriteUnderWay& operator=(const FormWriteUnderWay&) = delete;
};

// Waits until no write of these three is under way on a worker, at most `limit`; true when none
// is. The program calls it as it ends, so a contact saved while the log was busy is not lost to
// the process ending before its worker stored it.
bool wait_for_form_writes(std::chrono::milliseconds limit);
