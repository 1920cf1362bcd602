#include "store/unless_locked.h"

#include <sqlite3.h>

#include "store/lock_wait.h"

namespace store {

bool unless_locked(sqlite3* conn, const std::function<void()>& write) {
    constexpr int kLockWaitMs = 5000;  // the store's lock wait (Database's busy timeout)
    sqlite3_busy_timeout(conn, 0);
    try {
        write();
    } catch (const StoreError& e) {
        wait_for_locks_in_steps(conn, kLockWaitMs);
        if (is_lock_error(e)) return false;
        throw;
    }
    wait_for_locks_in_steps(conn, kLockWaitMs);
    return true;
}

}  // namespace store
