/*
 * Holds small writes in memory until a writer thread can store them, and remembers settings so
 * that reads need not wait for a lock. A put goes into the queue under m_; run() copies the queue,
 * writes the copy in one transaction without holding m_, then removes the entries that were not
 * replaced meanwhile. Writes that fail for a reason other than a lock move to failed_, and those
 * still locked out at shutdown go to a file that the next queue's constructor reads. The queues,
 * notice hooks and remembered settings are shared per log file under registry_mutex, which the
 * writer may take while holding m_.
 */
#include "store/queued_writes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "domain/settings_keys.h"
#include "store/connection.h"
#include "store/lock_wait.h"
#include "store/statement.h"

namespace store {

namespace {

// Guards the three maps below. The writer takes it with m_ held, so code holding it must not wait
// for the m_ of a running queue.
std::mutex registry_mutex;
// Weak pointers, so the registry does not keep a queue alive: it ends, and its thread stops, when
// the last owner lets go.
std::map<std::string, std::weak_ptr<WriteQueue>>& queues() {
    static std::map<std::string, std::weak_ptr<WriteQueue>> m;
    return m;
}
std::map<std::string, WriteNotices>& notice_hooks() {
    static std::map<std::string, WriteNotices> m;
    return m;
}

struct KnownSettings {
    std::map<std::string, std::string> values;
    bool whole = false;  // the whole table was read: a key not in values has no row
};
std::map<std::string, KnownSettings>& known() {
    static std::map<std::string, KnownSettings> m;
    return m;
}

// The registry's name of a log file: the same file under any spelling of its path. Remembered,
// as every read of a setting asks.
std::string file_key(const std::string& db_path) {
    // A mutex of its own, so the file system lookup never runs under registry_mutex. The callers
    // work out the key before they take that one.
    static std::mutex m;
    static std::map<std::string, std::string> seen;
    std::lock_guard lk(m);
    auto it = seen.find(db_path);
    if (it != seen.end()) return it->second;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(db_path, ec);
    // A path that cannot be resolved stands for itself, and that answer is kept for the run too.
    return seen[db_path] = ec ? db_path : p.string();
}

// The writer's lock wait: for as long as the lock is held, unless the queue is stopping.
int wait_unless_stopping(void* arg, int) {
    // SQLite calls this each time it meets the lock: 0 gives up and lets the statement fail as
    // busy, 1 tries again after the short sleep.
    if (static_cast<std::atomic<bool>*>(arg)->load()) return 0;
    sqlite3_sleep(2);
    return 1;
}

// These letters are the file format between runs. Changing one makes a file already written
// unreadable from that entry on, and a new Kind needs a letter here, or it is written as '?',
// which ends the reading.
constexpr std::pair<QueuedWrite::Kind, char> kKindLetters[] = {{QueuedWrite::Kind::Setting, 's'},
                                                                 {QueuedWrite::Kind::ManualPark, 'p'},
                                                                 {QueuedWrite::Kind::Color, 'c'},
                                                                 {QueuedWrite::Kind::ClearMap, 'm'}};

char kind_letter(QueuedWrite::Kind k) {
    for (const auto& [kind, letter] : kKindLetters)
        if (kind == k) return letter;
    return '?';
}

std::optional<QueuedWrite::Kind> kind_of_letter(char c) {
    for (const auto& [kind, letter] : kKindLetters)
        if (letter == c) return kind;
    return std::nullopt;
}

}  // namespace

// One write per entry: "<kind> <key bytes> <value bytes>\n<key><value>\n".
std::string queued_writes_text(const std::vector<QueuedWrite>& writes) {
    // The sizes let keys and values hold spaces and newlines. Setting "call" with value "AB1"
    // becomes the line "s 4 3" followed by the line "callAB1".
    std::string out;
    for (const QueuedWrite& w : writes) {
        out += kind_letter(w.kind);
        out += ' ' + std::to_string(w.key.size()) + ' ' + std::to_string(w.value.size()) + '\n';
        out += w.key + w.value + '\n';
    }
    return out;
}

std::vector<QueuedWrite> parse_queued_writes(std::string_view text) {
    std::vector<QueuedWrite> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos) break;
        const std::string head(text.substr(at, eol - at));
        char kind = 0;
        unsigned long long klen = 0, vlen = 0;
        int used = 0;
        // %n is not counted in the result, so 3 means all fields were read. Comparing it with the
        // length of the head rejects anything trailing after the second number.
        if (std::sscanf(head.c_str(), "%c %llu %llu%n", &kind, &klen, &vlen, &used) != 3 ||
            static_cast<size_t>(used) != head.size() || !kind_of_letter(kind))
            break;
        const size_t body = eol + 1;
        // Each size is checked alone first, so that the sum cannot wrap around. For "s 4 3" and
        // "callAB1", body is 6, the closing newline is at 6+4+3 = 13 and the next entry starts at
        // 14.
        if (klen > text.size() || vlen > text.size() || body + klen + vlen + 1 > text.size() ||
            text[body + klen + vlen] != '\n')
            break;
        out.push_back({*kind_of_letter(kind), std::string(text.substr(body, klen)), std::string(text.substr(body + klen, vlen))});
        at = body + klen + vlen + 1;
    }
    return out;
}

void remember_settings(const std::string& db_path, const std::map<std::string, std::string>& all) {
    const std::string key = file_key(db_path);
    std::lock_guard lk(registry_mutex);
    // Replaces all that was known, so a key missing from the new map now counts as absent.
    known()[key] = {all, true};
}

void remember_setting(const std::string& db_path, const std::string& key, const std::optional<std::string>& value) {
    const std::string file = file_key(db_path);
    std::lock_guard lk(registry_mutex);
    KnownSettings& k = known()[file];
    // Absence is expressed by a key missing from a whole table. Without the whole table there is
    // no way to record it, and nullopt changes nothing.
    if (value)
        k.values[key] = *value;
    else if (k.whole)
        k.values.erase(key);
}

bool settings_remembered(const std::string& db_path) {
    const std::string file = file_key(db_path);
    std::lock_guard lk(registry_mutex);
    auto it = known().find(file);
    return it != known().end() && it->second.whole;
}

std::optional<std::optional<std::string>> known_setting(const std::string& db_path, const std::string& key) {
    const std::string file = file_key(db_path);
    std::lock_guard lk(registry_mutex);
    auto it = known().find(file);
    // The outer nullopt sends the caller to the database; an inner one says that the row does not
    // exist. A key remembered singly is answered even when the table was never read whole.
    if (it == known().end()) return std::nullopt;
    auto v = it->second.values.find(key);
    if (v != it->second.values.end()) return std::optional<std::string>(v->second);
    if (it->second.whole) return std::optional<std::string>();
    return std::nullopt;
}

std::string labels_text(const std::vector<std::string>& labels) {
    std::string out;
    for (size_t i = 0; i < labels.size(); ++i) {
        // Three labels a, b, c give "a, b and c", and two give "a and b".
        if (i > 0) out += i + 1 == labels.size() ? " and " : ", ";
        out += labels[i];
    }
    return out;
}

std::string queued_writes_path(const std::string& db_path) { return db_path + ".write-queue"; }

void write_setting(sqlite3* conn, const std::string& key, const std::string& value) {
    Statement st(conn,
                 "INSERT INTO settings (key, value) VALUES (?, ?)"
                 " ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    st.bind(1, key).bind(2, value).run();
}

void write_manual_park(sqlite3* conn, const std::string& reference, const std::string& name) {
    // Only the name and source of an existing park change; its location and grid stay. With the
    // source 'Manual' the park is outside the delete of ParkListReplace::finish().
    Statement st(conn,
                 "INSERT INTO pota_parks (reference, name, source) VALUES (?, ?, 'Manual')"
                 " ON CONFLICT(reference) DO UPDATE SET name=excluded.name, source='Manual'");
    st.bind(1, reference).bind(2, name).run();
}

void write_one(sqlite3* conn, const QueuedWrite& w) {
    switch (w.kind) {
        case QueuedWrite::Kind::Setting:
            write_setting(conn, w.key, w.value);
            break;
        case QueuedWrite::Kind::ManualPark:
            write_manual_park(conn, w.key, w.value);
            break;
        case QueuedWrite::Kind::Color: {
            Statement st(conn,
                         "INSERT INTO county_colors (fips, color) VALUES (?, ?)"
                         " ON CONFLICT(fips) DO UPDATE SET color=excluded.color");
            st.bind(1, w.key).bind(2, w.value).run();
            break;
        }
        // Several statements that belong together, so the caller must supply the transaction, as
        // write_all() does. The highest id is read when the write is stored, not when it was
        // queued; a log without contacts gives 0.
        case QueuedWrite::Kind::ClearMap: {
            long long top = 0;
            {
                Statement st(conn, "SELECT COALESCE(MAX(id), 0) FROM qsos");
                if (st.step()) top = st.column_int(0);
            }
            write_setting(conn, settings_keys::map_after_id, std::to_string(top));
            Statement(conn, "DELETE FROM county_colors").run();
            break;
        }
    }
}

std::shared_ptr<WriteQueue> WriteQueue::of(const std::string& db_path) {
    const std::string key = file_key(db_path);
    // Held while the queue is constructed, so two callers cannot each make one for the same file.
    // The constructor's puts take m_ under it, before the writer thread exists to take the two the
    // other way round.
    std::lock_guard lk(registry_mutex);
    std::weak_ptr<WriteQueue>& slot = queues()[key];
    std::shared_ptr<WriteQueue> q = slot.lock();
    if (!q) {
        q = std::make_shared<WriteQueue>(key);
        slot = q;
    }
    return q;
}

std::shared_ptr<WriteQueue> WriteQueue::live(const std::string& db_path) {
    if (db_path.empty()) return nullptr;
    const std::string key = file_key(db_path);
    std::lock_guard lk(registry_mutex);
    auto it = queues().find(key);
    // An entry whose queue has ended is still in the map; lock() then gives null as well.
    return it == queues().end() ? nullptr : it->second.lock();
}

void WriteQueue::notify(const std::string& db_path, WriteNotices notices) {
    const std::string key = file_key(db_path);
    std::lock_guard lk(registry_mutex);
    // Kept by path and not in the queue, so hooks may be set before a queue exists and outlast it.
    notice_hooks()[key] = std::move(notices);
}

// Returns a copy, so that run() can call the hooks with no mutex held.
WriteNotices WriteQueue::notices() const {
    std::lock_guard rl(registry_mutex);
    auto it = notice_hooks().find(db_path_);
    return it == notice_hooks().end() ? WriteNotices{} : it->second;
}

WriteQueue::WriteQueue(std::string db_path) : db_path_(std::move(db_path)) {
    std::ifstream in(queued_writes_path(db_path_), std::ios::binary);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        // Put before the thread starts, so the writes of the earlier run come ahead of new ones.
        // They carry no label and are therefore stored without a notice.
        for (QueuedWrite& w : parse_queued_writes(text.str())) put(std::move(w));
        from_file_ = true;
    }
    // Started last, because run() uses the members set up above.
    thread_ = std::thread([this] { run(); });
}

WriteQueue::~WriteQueue() {
    {
        std::lock_guard lk(m_);
        stop_ = true;
        // An atomic beside stop_, since the lock wait reads it without m_. It makes a wait in
        // progress give up, which lets the join below return.
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    // Only after the join, as the writer thread uses this connection until it ends.
    sqlite3_close(own_);
}

void WriteQueue::put(QueuedWrite w, std::string label) { put_all({std::move(w)}, label); }

void WriteQueue::put_all(const std::vector<QueuedWrite>& writes, const std::string& label) {
    {
        // One hold of m_ for all of them: the writer copies the queue under the same mutex, so it
        // cannot take only some into its transaction.
        std::lock_guard lk(m_);
        for (const QueuedWrite& w : writes) put_locked(w, label);
    }
    cv_.notify_all();
}

void WriteQueue::put_locked(QueuedWrite w, std::string label) {
    {
        // The new value takes the place of one that failed, which pending() would otherwise return
        // again once this one is stored.
        failed_.erase({w.kind, w.key});
        if (w.kind == QueuedWrite::Kind::ClearMap) {
            // What it clears need not be written first.
            std::erase_if(queue_, [](const Entry& e) {
                return e.write.kind == QueuedWrite::Kind::Color ||
                       (e.write.kind == QueuedWrite::Kind::Setting && e.write.key == settings_keys::map_after_id);
            });
            std::erase_if(failed_, [](const auto& f) { return f.first.first == QueuedWrite::Kind::Color; });
        }
        auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Entry& e) {
            return e.write.kind == w.kind && e.write.key == w.key;
        });
        // The entry keeps its place but gets a new serial. If red (serial 1) is being written when
        // blue (serial 2) replaces it, the finished batch holds only serial 1, so blue stays
        // queued for the next round.
        if (it != queue_.end()) {
            it->write.value = std::move(w.value);
            it->serial = next_serial_++;
            if (!label.empty()) it->label = std::move(label);
        } else {
            queue_.push_back({std::move(w), next_serial_++, std::move(label)});
        }
    }
}

std::vector<QueuedWrite> WriteQueue::waiting_writes() const {
    std::lock_guard lk(m_);
    std::vector<QueuedWrite> out;
    for (const Entry& e : queue_) out.push_back(e.write);
    return out;
}

std::optional<std::string> WriteQueue::pending(QueuedWrite::Kind kind, const std::string& key) const {
    std::lock_guard lk(m_);
    // The queue comes before failed_, as a value put later is the newer one.
    for (const Entry& e : queue_)
        if (e.write.kind == kind && e.write.key == key) return e.write.value;
    auto it = failed_.find({kind, key});
    if (it != failed_.end()) return it->second;
    return std::nullopt;
}

bool WriteQueue::waiting() const {
    std::lock_guard lk(m_);
    return !queue_.empty();
}

// All queued writes in one transaction over the writer's own connection, waiting for another
// program's lock for as long as it is held (or until stop). Throws StoreError.
void WriteQueue::write_all(const std::vector<Entry>& batch) {
    if (!own_) {
        // Without SQLITE_OPEN_CREATE a missing log is an error and not a new empty file. NOMUTEX
        // relies on the connection being used by one thread at a time.
        if (sqlite3_open_v2(db_path_.c_str(), &own_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle. Its message is copied before the close
            // frees it, and the null lets the next batch try to open again.
            const std::string why = own_ ? sqlite3_errmsg(own_) : "cannot open the log";
            sqlite3_close(own_);
            own_ = nullptr;
            throw StoreError(why, SQLITE_CANTOPEN);
        }
        sqlite3_extended_result_codes(own_, 1);
        sqlite3_busy_handler(own_, wait_unless_stopping, &stopping_);
    }
    Transaction tx(own_);
    for (const Entry& e : batch) write_one(own_, e.write);
    tx.commit();
    // run() remembers Setting entries by their own values, but a ClearMap entry does not carry the
    // baseline, so it is read back.
    for (const Entry& e : batch) {
        if (e.write.kind != QueuedWrite::Kind::ClearMap) continue;
        // The baseline it chose, for reads under a later lock.
        Statement st(own_, "SELECT value FROM settings WHERE key=?");
        st.bind(1, std::string(settings_keys::map_after_id));
        if (st.step()) remember_setting(db_path_, settings_keys::map_after_id, st.column_text(0));
    }
}

void WriteQueue::run() {
    std::unique_lock lk(m_);
    for (;;) {
        cv_.wait(lk, [&] { return stop_ || !queue_.empty(); });
        // An empty queue gets past the wait only when stopping. With writes left, the loop goes on
        // to its last try.
        if (queue_.empty()) return;  // stopped with nothing left
        // A copy, so that puts and reads need not wait for the database. The entries stay in
        // queue_ meanwhile, where pending() still finds them.
        const std::vector<Entry> batch = queue_;
        const bool stopping = stop_;
        lk.unlock();
        std::string failure;
        bool locked = false;
        try {
            write_all(batch);
        } catch (const StoreError& e) {
            locked = is_lock_error(e);
            failure = e.what();
        }
        lk.lock();
        // What a later put replaced stays queued for the next round.
        const auto written = [&](const Entry& e) {
            return std::any_of(batch.begin(), batch.end(), [&](const Entry& b) { return b.serial == e.serial; });
        };
        // Each label once, in the order of the batch, however many writes share it.
        std::vector<std::string> labels;
        for (const Entry& e : batch)
            if (!e.label.empty() && std::find(labels.begin(), labels.end(), e.label) == labels.end())
                labels.push_back(e.label);
        if (failure.empty()) {
            // Done before the entries leave the queue, so a reader that no longer finds a value
            // pending finds it remembered.
            for (const Entry& e : batch)
                if (e.write.kind == QueuedWrite::Kind::Setting) remember_setting(db_path_, e.write.key, e.write.value);
            std::erase_if(queue_, written);
            // The file stays until everything is stored, so an end of the program before that does
            // not lose its writes.
            if (queue_.empty() && from_file_) {
                std::error_code ec;
                std::filesystem::remove(queued_writes_path(db_path_), ec);
                from_file_ = false;
            }
            // A batch begun after the stop is stored without a notice.
            if (stopping || labels.empty()) continue;
            const WriteNotices hooks = notices();
            // The hooks run without m_, so they may call back into the queue. What they put is
            // seen when the wait checks the queue again.
            lk.unlock();
            if (hooks.stored) hooks.stored(labels);
            lk.lock();
        } else if (locked) {
            // Uses queue_ and not batch, so writes put during the attempt are kept too.
            if (stop_) {
                keep_in_file(queue_);
                return;
            }
            // A lock the wait could not sit out (another writer's deadlock): again shortly.
            cv_.wait_for(lk, std::chrono::milliseconds(20), [&] { return stop_; });
        } else {
            // The batch is one transaction, so it failed as a whole and is not tried again. Its
            // values stay readable through pending(), except those a later put has replaced.
            for (const Entry& e : queue_)
                if (written(e)) failed_[{e.write.kind, e.write.key}] = e.write.value;
            std::erase_if(queue_, written);
            const WriteNotices hooks = notices();
            lk.unlock();
            if (hooks.failed) hooks.failed(labels, failure);
            lk.lock();
        }
    }
}

// At shutdown under a lock: the writes still unwritten, appended to the file the next run reads.
void WriteQueue::keep_in_file(const std::vector<Entry>& rest) {
    // Labels are not kept in the file.
    std::vector<QueuedWrite> writes;
    for (const Entry& e : rest) writes.push_back(e.write);
    // The queue holds whatever of an earlier run's file is still unwritten, so it replaces it.
    std::ofstream out(queued_writes_path(db_path_), std::ios::binary | std::ios::trunc);
    out << queued_writes_text(writes);
}

}  // namespace store
