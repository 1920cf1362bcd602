#include "store/entity_fill.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "store/database.h"
#include "store/lock_wait.h"
#include "store/statement.h"

namespace store {

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// Waits for another connection's lock in short sleeps until cancelled.
int wait_unless_cancelled(void* cancel, int) {
    if (static_cast<const std::atomic<bool>*>(cancel)->load()) return 0;
    sqlite3_sleep(5);
    return 1;
}

// How long one write transaction of the fill may hold the log (its commit comes on top), and how
// many 2 ms pauses it makes at most after one while the window waits to write.
constexpr auto kWriteBudget = std::chrono::milliseconds(4);
constexpr int kYieldSteps = 100;

void run(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw_store_error(db, rc, sql);
}

}  // namespace

long long fill_missing_entities_in_batches(const std::string& db_path, const std::function<void(Contact&)>& fill,
                                           const std::atomic<bool>& cancel, size_t batch) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK) throw StoreError("cannot open " + db_path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)), rc);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_handler(raw, wait_unless_cancelled, const_cast<std::atomic<bool>*>(&cancel));
    // The pass rewrites pages of most of a large log; a larger cache keeps each from being read
    // and written again in the next transaction.
    sqlite3_exec(raw, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);

    struct Pending {
        long long id;
        std::string callsign;
    };
    std::vector<Pending> pending;
    // "+dxcc" keeps the planner on the table's id order: through the (dxcc, band) index every
    // step would read and sort all contacts still without an entity.
    Statement next(raw,
                   "SELECT id, callsign FROM qsos WHERE id > ? AND +dxcc IS NULL AND COALESCE(entity, '')=''"
                   " ORDER BY id LIMIT ?");
    Statement up(raw, "UPDATE qsos SET dxcc=?, entity=?, continent=?, cq_zone=?, itu_zone=? WHERE id=?"
                      " AND +dxcc IS NULL AND COALESCE(entity, '')=''");
    long long after = 0, filled = 0;
    Contact c;
    while (!cancel.load()) {
        pending.clear();
        next.bind(1, after).bind(2, static_cast<long long>(batch));
        while (next.step()) {
            const unsigned char* t = sqlite3_column_text(next.raw(), 1);
            pending.push_back({next.column_int(0), t ? reinterpret_cast<const char*>(t) : ""});
        }
        next.reset();
        if (pending.empty()) break;
        after = pending.back().id;
        // The entities are worked out before the write lock is taken, so the batch holds it briefly.
        struct Change {
            long long id;
            Contact c;
        };
        std::vector<Change> changes;
        for (const Pending& p : pending) {
            c = Contact{};
            c.callsign = p.callsign;
            fill(c);
            if (c.dxcc == 0 && c.entity.empty()) continue;
            changes.push_back({p.id, c});
        }
        // Each write transaction ends after kWriteBudget (or the batch), so a save of the window
        // waits for at most that and one commit.
        size_t i = 0;
        while (i < changes.size() && !cancel.load()) {
            run(raw, "BEGIN IMMEDIATE");
            try {
                const auto until = std::chrono::steady_clock::now() + kWriteBudget;
                do {
                    const Change& ch = changes[i++];
                    up.bind(1, static_cast<long long>(ch.c.dxcc)).bind(2, ch.c.entity).bind(3, ch.c.continent);
                    up.bind(4, static_cast<long long>(ch.c.cq_zone)).bind(5, static_cast<long long>(ch.c.itu_zone));
                    up.bind(6, ch.id).run();
                    filled += sqlite3_changes(raw);
                    up.reset();
                } while (i < changes.size() && std::chrono::steady_clock::now() < until);
                run(raw, "COMMIT");
            } catch (...) {
                sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            // A save of the window that met this transaction is let in before the next one.
            for (int i = 0; i < kYieldSteps && writer_waiting(std::chrono::milliseconds(3)) && !cancel.load(); ++i)
                sqlite3_sleep(2);
        }
    }
    return filled;
}

}  // namespace store
