#include "store/settings_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>

#include "store/queued_writes.h"
#include "store/statement.h"
#include "store/unless_locked.h"

SettingsStore::SettingsStore(LogConnection& connection) : conn_(connection.conn()) {
    const char* file = sqlite3_db_filename(conn_, "main");
    if (file) path_ = file;
    // Writes an earlier run could not store are taken up (and stored by the writer) at once.
    std::error_code ec;
    if (!path_.empty() && std::filesystem::exists(store::queued_writes_path(path_), ec))
        queue_ = store::WriteQueue::of(path_);
    // The table as it is now, for reads while another program holds the log. With the
    // connection's own wait, as its opening had (and its busy handler left as its owner set it).
    // Once per log file and run: the other stores over it share what was read.
    if (path_.empty() || store::settings_remembered(path_)) return;
    std::map<std::string, std::string> all;
    try {
        Statement st(conn_, "SELECT key, value FROM settings");
        while (st.step()) all[st.column_text(0).value_or("")] = st.column_text(1).value_or("");
        store::remember_settings(path_, all);
    } catch (const StoreError&) {
        // Locked or unreadable: reads go to the file until they have seen a key.
    }
}

SettingsStore::~SettingsStore() = default;

std::shared_ptr<store::WriteQueue> SettingsStore::_queue() const {
    return queue_ ? queue_ : store::WriteQueue::live(path_);
}

std::string SettingsStore::get_setting(const std::string& key, const std::string& fallback) {
    if (const auto q = _queue())
        if (auto v = q->pending(store::QueuedWrite::Kind::Setting, key)) return *v;
    std::optional<std::string> row;
    const auto read = [&] {
        Statement st(conn_, "SELECT value FROM settings WHERE key=?");
        st.bind(1, key);
        if (st.step()) row = st.column_text(0).value_or("");
    };
    // Under another program's lock the value this run last read or wrote, without waiting;
    // only a key never seen waits for the lock.
    if (!store::unless_locked(conn_, read)) {
        if (auto known = store::known_setting(path_, key)) return known->value_or(fallback);
        read();
    }
    if (!path_.empty()) store::remember_setting(path_, key, row);
    return row.value_or(fallback);
}

void SettingsStore::set_setting(const std::string& key, const std::string& value) {
    save_settings({{key, value}}, "");
}

bool SettingsStore::save_settings(const std::vector<std::pair<std::string, std::string>>& values,
                                  const std::string& label) {
    std::vector<store::QueuedWrite> writes;
    for (const auto& [key, value] : values) writes.push_back({store::QueuedWrite::Kind::Setting, key, value});
    return queue_or_write(writes, label);
}

bool SettingsStore::queue_or_write(const std::vector<store::QueuedWrite>& writes, const std::string& label) {
    // Behind writes already queued, so they stay in order.
    if (!queue_) queue_ = store::WriteQueue::live(path_);
    if (!queue_ || !queue_->waiting()) {
        const bool done = store::unless_locked(conn_, [&] {
            if (writes.size() == 1) return store::write_one(conn_, writes.front());
            Transaction tx(conn_);
            for (const store::QueuedWrite& w : writes) store::write_one(conn_, w);
            tx.commit();
        });
        if (done) {
            for (const store::QueuedWrite& w : writes)
                if (w.kind == store::QueuedWrite::Kind::Setting && !path_.empty())
                    store::remember_setting(path_, w.key, w.value);
            return true;
        }
        if (path_.empty()) throw StoreError("the log is in use by another program", SQLITE_BUSY);
        if (!queue_) queue_ = store::WriteQueue::of(path_);
    }
    queue_->put_all(writes, label);
    return false;
}

std::vector<store::QueuedWrite> SettingsStore::queued_writes() const {
    const auto q = _queue();
    return q ? q->waiting_writes() : std::vector<store::QueuedWrite>{};
}

bool SettingsStore::writes_waiting() const {
    const auto q = _queue();
    return q && q->waiting();
}

void SettingsStore::notify_writes(store::WriteNotices notices) {
    if (!path_.empty()) store::WriteQueue::notify(path_, std::move(notices));
}
