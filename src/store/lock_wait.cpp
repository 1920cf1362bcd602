#include "store/lock_wait.h"

#include <sqlite3.h>

namespace {
constexpr int kUsualWaitMs = 5000;  // as the connection is opened
}

NoLockWait::NoLockWait(Database& db) : db_(db) { sqlite3_busy_timeout(db_.conn(), 0); }

NoLockWait::~NoLockWait() { sqlite3_busy_timeout(db_.conn(), kUsualWaitMs); }

bool is_lock_error(const StoreError& e) {
    const int primary = e.code() & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}
