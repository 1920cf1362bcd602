#include "store/form_write.h"
#include "store/lock_wait.h"

#include <sqlite3.h>

#include "store/contact_import.h"
#include "store/contact_store.h"

namespace {
constexpr int kLockWaitMs = 5000;  // the store's lock wait (Database's busy timeout)
}

std::optional<long long> ContactStore::add_unless_locked(const Contact& c) {
    sqlite3_busy_timeout(conn_, 0);
    try {
        add(c);
    } catch (const StoreError& e) {
        sqlite3_busy_timeout(conn_, kLockWaitMs);
        if (is_lock_error(e)) return std::nullopt;
        throw;
    }
    sqlite3_busy_timeout(conn_, kLockWaitMs);
    return last_insert_id();
}

long long add_on_own_connection(const std::string& db_path, const Contact& c) {
    try {
        ContactImportWriter writer(db_path);
        writer.begin();
        writer.add(c);
        const long long id = writer.last_insert_id();
        writer.commit();
        return id;
    } catch (const StoreError& e) {
        if (is_lock_error(e))
            throw StoreError(std::string("the log is in use by another program (") + e.what() + ")", e.code());
        throw;
    }
}
