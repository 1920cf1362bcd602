#include "store/settings_store.h"

#include <sqlite3.h>

#include <filesystem>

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
}

SettingsStore::~SettingsStore() = default;

std::shared_ptr<store::WriteQueue> SettingsStore::_queue() const {
    return queue_ ? queue_ : store::WriteQueue::live(path_);
}

std::string SettingsStore::get_setting(const std::string& key, const std::string& fallback) {
    if (const auto q = _queue())
        if (auto v = q->pending(store::QueuedWrite::Kind::Setting, key)) return *v;
    Statement st(conn_, "SELECT value FROM settings WHERE key=?");
    st.bind(1, key);
    if (st.step()) return st.column_text(0).value_or("");
    return fallback;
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
        if (done) return true;
        if (path_.empty()) throw StoreError("the log is in use by another program", SQLITE_BUSY);
        if (!queue_) queue_ = store::WriteQueue::of(path_);
    }
    for (const store::QueuedWrite& w : writes) queue_->put(w, label);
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
