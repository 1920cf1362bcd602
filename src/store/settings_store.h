// The log's settings (table settings): one text value per key, the keys named in
// domain/settings_keys.h. UI thread only, over the log's connection.
//
// A write never waits on another program's lock: it is tried at once, and when the log is locked
// it goes to the log's write queue (store/queued_writes.h), whose writer stores it once the lock
// frees; until then reads of that key see the queued value. A read under the lock answers from
// what this run last read or wrote of the table (store/queued_writes.h), and waits only for a key
// never seen.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store/connection.h"

struct sqlite3;

namespace store {
class WriteQueue;
struct QueuedWrite;
struct WriteNotices;
}

class SettingsStore {
public:
    explicit SettingsStore(LogConnection& connection);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::string get_setting(const std::string& key, const std::string& fallback = "");
    void set_setting(const std::string& key, const std::string& value);
    // These settings in one transaction; false when they were queued behind another program's
    // lock (label names them in the writer's notices: "station settings").
    bool save_settings(const std::vector<std::pair<std::string, std::string>>& values, const std::string& label);
    // These writes at once, or queued behind the lock or earlier queued writes: false then. For
    // the stores of the log (parks, map state) that share the queue. Throws other StoreErrors.
    bool queue_or_write(const std::vector<store::QueuedWrite>& writes, const std::string& label);

    // The writes waiting in the queue, in order.
    std::vector<store::QueuedWrite> queued_writes() const;
    // Whether writes (settings, parks by hand, map state) wait in the queue for another program's lock.
    bool writes_waiting() const;
    // Where the writer's notices go (store/queued_writes.h); called on the writer thread.
    void notify_writes(store::WriteNotices notices);

private:
    std::shared_ptr<store::WriteQueue> _queue() const;
    sqlite3* conn_;
    std::string path_;  // the log file, naming its write queue
    std::shared_ptr<store::WriteQueue> queue_;  // once a write has waited, or an earlier run's did
};
