// A look at the log file before the window opens it: whether it is absent, holds no database
// (0 bytes, or an SQLite file without the contacts table), is locked by another program, is
// damaged (SQLite calls it corrupt or not a database), or can be opened. Reads only, with a short
// wait for a lock, so start-up can say what stands in the way before anything is changed.
#pragma once

#include <string>

namespace store {

enum class LogFileState { Absent, NoDatabase, Locked, Damaged, Openable };

struct LogProbe {
    LogFileState state = LogFileState::Absent;
    std::string reason;  // SQLite's message, or what the file holds, for NoDatabase and Damaged
};

LogProbe probe_log(const std::string& db_path);

// Whether another connection holds the log so that a read would wait, asked without waiting (a
// connection of its own reads the file's first page). For retrying a read that met a lock
// without waiting the store's full wait each time. Any thread.
bool log_locked_now(const std::string& db_path);

// Result codes (extended or primary) of a StoreError: a lock held by another connection, and a
// file that is damaged or no database.
bool is_lock_code(int code);
bool is_damage_code(int code);

}  // namespace store
