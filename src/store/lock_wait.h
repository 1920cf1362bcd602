// How the window's connection waits for a lock, so background writers let it in: it retries in
// 1 ms steps (SQLite's own wait backs off to 100 ms steps and can miss the short gap between two
// transactions of a worker) and marks that it waits; a worker's writer (the entity fill) checks
// the mark after each transaction and holds off while a save waits. Any thread.
#pragma once

#include <chrono>

struct sqlite3;

namespace store {

// Replaces the connection's busy wait: up to wait_ms in 1 ms steps, each marked as above.
void wait_for_locks_in_steps(sqlite3* conn, int wait_ms);

// Whether a connection so set up waited for a lock within the last `within`.
bool writer_waiting(std::chrono::milliseconds within);

}  // namespace store
