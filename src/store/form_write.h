// A contact saved from the form without the UI thread waiting on a lock: the write is tried at
// once (ContactStore::add_unless_locked), and when another program holds the log it is done again
// on a worker with a connection of its own and the store's lock wait. Store side only; the form
// decides what to show.
#pragma once

#include <string>

#include "domain/contact.h"
#include "store/connection.h"
#include "store/lock_wait.h"  // is_lock_error

// Stores c in the log file at db_path through a connection of its own, waiting up to the store's
// lock wait (5 s) for another program's lock. For a worker thread. Returns the contact's id;
// throws StoreError (a lock held beyond the wait: "the log is in use by another program ...").
long long add_on_own_connection(const std::string& db_path, const Contact& c);

