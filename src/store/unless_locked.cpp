/*
 * Runs work under a chosen lock wait and sorts its outcome: true when it finished, false on a lock
 * error, and a rethrow for other StoreErrors.
 */
#include "store/unless_locked.h"

#include <sqlite3.h>

#include "store/lock_wait.h"

namespace store {

namespace {

constexpr int kLockWaitMs = 5000;  // the store's lock wait (Database's busy timeout)

bool run_unless_locked(sqlite3* conn, const std::function<void()>& work) {
    try {
        work();
    } catch (const StoreError& e) {
        // The usual wait is set again before the error is sorted, so both the false return and the
        // rethrow leave it in place.
        wait_for_locks_in_steps(conn, kLockWaitMs);
        if (is_lock_error(e)) return false;
        throw;
    }
    wait_for_locks_in_steps(conn, kLockWaitMs);
    return true;
}

}  // namespace

bool unless_locked(sqlite3* conn, const std::function<void()>& write) {
    sqlite3_busy_timeout(conn, 0);
    return run_unless_locked(conn, write);
}

bool unless_locked_within(sqlite3* conn, std::chrono::milliseconds wait, const std::function<void()>& work) {
    wait_for_locks_in_steps(conn, static_cast<int>(wait.count()));
    return run_unless_locked(conn, work);
}

}  // namespace store
