// Small store writes the window makes (a setting, a park added by hand, a map colour, "Clear
// Map") that met another program's lock: queued in memory and written by one writer thread with a
// connection of its own, which waits for as long as the lock is held. In the order first queued,
// the latest value per key winning (keys are independent; "Clear Map" drops the colours queued
// before it). Until stored, the queued value is what reads of that key see. At shutdown the
// writer makes one last try without waiting and keeps what is still unwritten in a small file
// beside the log, which the next run's queue takes up first. One queue per log file, shared by
// its stores.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;

namespace store {

struct QueuedWrite {
    enum class Kind { Setting, ManualPark, Color, ClearMap };
    Kind kind = Kind::Setting;
    std::string key;    // a setting's key, a park's reference, an area's key ("" for ClearMap)
    std::string value;  // its value, the park's name, the colour
    bool operator==(const QueuedWrite&) const = default;
};

// The file's text of these writes and the writes of such a text, in order. A tail cut short or
// anything that does not read ends the reading (everything before it is kept). Pure.
std::string queued_writes_text(const std::vector<QueuedWrite>& writes);
std::vector<QueuedWrite> parse_queued_writes(std::string_view text);

// Where the unwritten writes of the log at db_path wait between runs.
std::string queued_writes_path(const std::string& db_path);

// Writes one setting / one park by hand over conn (no transaction of its own). Throws StoreError.
void write_setting(sqlite3* conn, const std::string& key, const std::string& value);
void write_manual_park(sqlite3* conn, const std::string& reference, const std::string& name);
// Any queued write over conn (no transaction of its own). Throws StoreError.
void write_one(sqlite3* conn, const QueuedWrite& w);

// What the writer tells the window (on the writer thread): the labels of writes stored after a
// wait, and those of writes that failed for a reason other than a lock, with the reason. A write
// queued without a label is stored silently; a failure is told even then (with no labels).
struct WriteNotices {
    std::function<void(const std::vector<std::string>& labels)> stored;
    std::function<void(const std::vector<std::string>& labels, const std::string& why)> failed;
};

// The settings of the log at db_path as this run last read or wrote them, so a read under another
// program's lock need not wait: remember_settings(all) after reading the whole table,
// remember_setting after a read or a write of one key (nullopt: no such row). known_setting is
// the value remembered (nullopt inside: known to be absent), nullopt when nothing is known.
// Any thread.
void remember_settings(const std::string& db_path, const std::map<std::string, std::string>& all);
void remember_setting(const std::string& db_path, const std::string& key, const std::optional<std::string>& value);
std::optional<std::optional<std::string>> known_setting(const std::string& db_path, const std::string& key);
// Whether the whole table of db_path was read this run.
bool settings_remembered(const std::string& db_path);

// The labels of a notice as one phrase: "station settings and POTA park US-0001". Pure.
std::string labels_text(const std::vector<std::string>& labels);

class WriteQueue {
public:
    // The queue of the log at db_path, made (taking up the file of an earlier run) when none is
    // alive. Any thread.
    static std::shared_ptr<WriteQueue> of(const std::string& db_path);
    // The live queue of db_path, if any (no file is read).
    static std::shared_ptr<WriteQueue> live(const std::string& db_path);

    explicit WriteQueue(std::string db_path);
    // Stops the writer: one last try without waiting, the rest kept in the file.
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // label names the write for the window's notices ("station settings"), "" for none.
    void put(QueuedWrite w, std::string label = {});
    // These writes at once, so the writer takes them up together.
    void put_all(const std::vector<QueuedWrite>& writes, const std::string& label);
    // The value queued (or kept after a failure) for this key, if any.
    std::optional<std::string> pending(QueuedWrite::Kind kind, const std::string& key) const;
    // The writes waiting, in the order they will be written.
    std::vector<QueuedWrite> waiting_writes() const;
    // Whether writes wait to be stored.
    bool waiting() const;
    // Where the writer's notices for the log at db_path go (replacing earlier ones); values that
    // failed stay what reads see for this run. Any thread.
    static void notify(const std::string& db_path, WriteNotices notices);

private:
    struct Entry {
        QueuedWrite write;
        unsigned long long serial = 0;
        std::string label;
    };
    void put_locked(QueuedWrite w, std::string label);  // with m_ held
    void run();
    void write_all(const std::vector<Entry>& batch);
    void keep_in_file(const std::vector<Entry>& rest);
    WriteNotices notices() const;

    const std::string db_path_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<Entry> queue_;  // in order of first put
    std::map<std::pair<QueuedWrite::Kind, std::string>, std::string> failed_;
    unsigned long long next_serial_ = 1;
    bool stop_ = false;
    std::atomic<bool> stopping_{false};  // read by the writer's lock wait
    bool from_file_ = false;  // the file of an earlier run was taken up; emptied once all is stored
    sqlite3* own_ = nullptr;  // the writer's connection (writer thread only)
    std::thread thread_;
};

}  // namespace store
