// Writes on the UI thread that must not wait on another program's lock: within a NoLockWait
// scope the connection gives up at once on a busy or locked log (instead of the usual wait of
// 5 s), so the caller keeps its data and tries again later. UI thread (the connection's owner).
#pragma once

#include "store/database.h"

class NoLockWait {
public:
    explicit NoLockWait(Database& db);
    ~NoLockWait();  // the usual wait again
    NoLockWait(const NoLockWait&) = delete;
    NoLockWait& operator=(const NoLockWait&) = delete;

private:
    Database& db_;
};

// Whether the failure is another connection holding the log (SQLITE_BUSY or SQLITE_LOCKED).
bool is_lock_error(const StoreError& e);
