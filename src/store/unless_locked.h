// A write (or a read) of the window's connection tried without waiting on another program's lock.
// On the thread that uses the connection (the UI thread for the window's).
#pragma once

#include <functional>

struct sqlite3;

namespace store {

// Runs write over conn with no lock wait; false when the log was locked (nothing done).
// The window's wait (the store's, in marked steps) is back afterwards. Throws other StoreErrors.
bool unless_locked(sqlite3* conn, const std::function<void()>& write);

}  // namespace store
