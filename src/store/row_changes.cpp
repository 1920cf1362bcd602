// The store's notice of rows of qsos written through the program's connection: one SQLite update
// hook per connection, fanned out to the listeners. UI thread only, like every store;
// it lets a cached reading of the log be patched rather than read again after a few writes.
#include <cstring>

#include <sqlite3.h>

#include "store/contact_store.h"
#include "store/statement.h"

void ContactStore::row_changed(void* self, int op, const char* db, const char* table, long long rowid) {
    if (std::strcmp(db, "main") != 0 || std::strcmp(table, "qsos") != 0) return;
    for (auto& [token, listener] : static_cast<ContactStore*>(self)->row_listeners_) listener(op, rowid);
}

size_t ContactStore::on_row_change(std::function<void(int op, long long rowid)> listener) {
    if (row_listeners_.empty())
        sqlite3_update_hook(
            conn_,
            [](void* self, int op, const char* db, const char* table, sqlite3_int64 rowid) {
                row_changed(self, op, db, table, static_cast<long long>(rowid));
            },
            this);
    const size_t token = next_row_listener_++;
    row_listeners_.emplace(token, std::move(listener));
    return token;
}

void ContactStore::remove_row_listener(size_t token) {
    row_listeners_.erase(token);
    if (row_listeners_.empty()) sqlite3_update_hook(conn_, nullptr, nullptr);
}

uint64_t ContactStore::data_version() {
    Statement st(conn_, "PRAGMA data_version");
    return st.step() ? static_cast<uint64_t>(sqlite3_column_int64(st.raw(), 0)) : 0;
}
