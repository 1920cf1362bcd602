#include "store/lock_wait.h"

#include <sqlite3.h>

bool is_lock_error(const StoreError& e) {
    const int primary = e.code() & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void set_lock_wait(Database& db, std::chrono::milliseconds wait) {
    sqlite3_busy_timeout(db.conn(), static_cast<int>(wait.count()));
}

#include <atomic>
#include <cstdint>


namespace store {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> last_wait_ns{0};  // when a marked connection last waited (steady clock)

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The wait's start, per thread: a thread waits on one connection at a time.
thread_local Clock::time_point wait_began;

int wait_in_steps(void* arg, int count) {
    const auto wait_ms = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    const auto now = Clock::now();
    if (count == 0) wait_began = now;
    last_wait_ns.store(now_ns());  // also when giving up at once: the lock was met
    if (now - wait_began >= std::chrono::milliseconds(wait_ms)) return 0;
    sqlite3_sleep(1);
    return 1;
}

}  // namespace

void wait_for_locks_in_steps(sqlite3* conn, int wait_ms) {
    sqlite3_busy_handler(conn, wait_in_steps, reinterpret_cast<void*>(static_cast<intptr_t>(wait_ms)));
}

bool writer_waiting(std::chrono::milliseconds within) {
    const int64_t last = last_wait_ns.load();
    return last != 0 && now_ns() - last <= std::chrono::duration_cast<std::chrono::nanoseconds>(within).count();
}

}  // namespace store
