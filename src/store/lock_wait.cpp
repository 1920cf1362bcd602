#include "store/lock_wait.h"

#include <sqlite3.h>

bool is_lock_error(const StoreError& e) {
    const int primary = e.code() & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void set_lock_wait(Database& db, std::chrono::milliseconds wait) {
    sqlite3_busy_timeout(db.conn(), static_cast<int>(wait.count()));
}
