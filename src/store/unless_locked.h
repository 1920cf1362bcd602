// A write (or a read) of the window's connection tried without waiting on another program's lock.
// On the thread that uses the connection (the UI thread for the window's).
#pragma once

#include <chrono>
#include <functional>

struct sqlite3;

namespace store {

// Runs write over conn with no lock wait; false when the log was locked (nothing done).
// The window's wait (the store's, in marked steps) is back afterwards. Throws other StoreErrors.
bool unless_locked(sqlite3* conn, const std::function<void()>& write);

// The same waiting at most `wait` on the lock, in marked steps (so a writer on a worker lets the
// window in before its next transaction; a wait of 0 gives up at once but still marks it).
bool unless_locked_within(sqlite3* conn, std::chrono::milliseconds wait, const std::function<void()>& work);

}  // namespace store
