// Telling a lock held by another connection from other store failures, so a caller that can
// wait (a queue of contacts) keeps its data and tries again later. Any thread.
#pragma once

#include "store/database.h"

// Whether the failure is another connection holding the log (SQLITE_BUSY or SQLITE_LOCKED).
bool is_lock_error(const StoreError& e);

#include <chrono>

// How long the connection waits on another connection's lock before a write fails with a lock
// error (5 s as opened). For a writer on a worker that would rather report and retry.
void set_lock_wait(Database& db, std::chrono::milliseconds wait);


#include <chrono>

struct sqlite3;

namespace store {

// Replaces the connection's busy wait: up to wait_ms in 1 ms steps, each marked as above.
void wait_for_locks_in_steps(sqlite3* conn, int wait_ms);

// Whether a connection so set up waited for a lock within the last `within`.
bool writer_waiting(std::chrono::milliseconds within);

}  // namespace store
