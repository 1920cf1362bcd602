// The log's write queue against a real log file and a second connection holding BEGIN EXCLUSIVE:
// writes wait in order with the latest value per key, reads see them meanwhile, they are stored
// once the lock frees, and a shutdown under the lock keeps them for the next run.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "store/database.h"
#include "store/queued_writes.h"
#include "support/temp_dir.h"

namespace {

using store::QueuedWrite;
using Kind = QueuedWrite::Kind;

// Another program's connection holding the log until release().
class OtherProgram {
public:
    explicit OtherProgram(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherProgram() {
        release();
        sqlite3_close(db_);
    }
    bool held() const { return held_; }
    void release() {
        if (held_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        held_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

// What the file holds, read over a fresh connection (not the queue's reads).
std::string stored_setting(const std::string& path, const std::string& key) {
    Database db(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.conn(), "SELECT value FROM settings WHERE key=?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    std::string out = "(none)";
    if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
}

// The writer's drain is the event; the deadline only ends a test that would hang.
bool drained(const store::WriteQueue& q) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (q.waiting()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class QueuedWrites : public ::testing::Test {
protected:
    void SetUp() override { Database create(path); }
    TempDir dir;
    std::string path = (dir / "logbook.db").string();
};

TEST(QueuedWritesText, ReadsBackWhatItWroteAndStopsAtABadTail) {
    const std::vector<QueuedWrite> writes = {{Kind::Setting, "station_call", "W1AW"},
                                             {Kind::ManualPark, "US-0001", "Line\nbreak \xC3\xA9 park"},
                                             {Kind::Setting, "empty", ""}};
    const std::string text = store::queued_writes_text(writes);
    EXPECT_EQ(store::parse_queued_writes(text), writes);
    struct Case {
        const char* what;
        std::string text;
        size_t kept;
    } cases[] = {
        {"cut inside the last value", text.substr(0, text.size() - 2), 2},
        {"cut inside a head", text + "s 4", 3},
        {"a length beyond the end", "s 99 1\nab\n" + text, 0},
        {"an unknown kind", text.substr(0, text.find("p ")) + "x 1 1\nab\n", 1},
        {"no newline after the value", "s 1 1\nabX", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(store::parse_queued_writes(c.text).size(), c.kept) << c.what;
}

TEST_F(QueuedWrites, SettingsUnderALockWaitWithTheLatestValueAndAreStoredWhenItFrees) {
    Database db(path);
    OtherProgram other(path);
    ASSERT_TRUE(other.held());
    const auto before = std::chrono::steady_clock::now();
    db.set_setting("station_call", "K1ABC");
    EXPECT_TRUE(db.add_manual_pota_park("US-0001", "First Park") == false);
    db.set_setting("station_grid", "FN31");
    db.set_setting("station_call", "W1AW");  // replaces the waiting value, keeps its place
    // None of it waited on the lock (the store's own wait is 5 s).
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_TRUE(db.writes_waiting());
    EXPECT_EQ(db.get_setting("station_call"), "W1AW");  // reads see the queue, not the locked file
    EXPECT_EQ(db.get_setting("station_grid"), "FN31");

    other.release();
    auto q = store::WriteQueue::live(path);
    ASSERT_TRUE(q);
    ASSERT_TRUE(drained(*q));
    EXPECT_EQ(stored_setting(path, "station_call"), "W1AW");
    EXPECT_EQ(stored_setting(path, "station_grid"), "FN31");
    EXPECT_EQ(db.search_pota_parks("US-0001").size(), 1u);
    // With nothing waiting, writes go straight to the file again.
    db.set_setting("station_call", "N0CALL");
    EXPECT_FALSE(db.writes_waiting());
    EXPECT_EQ(stored_setting(path, "station_call"), "N0CALL");
}

TEST_F(QueuedWrites, ShutdownUnderTheLockKeepsTheWritesInOrderForTheNextRun) {
    {
        auto db = std::make_unique<Database>(path);
        OtherProgram other(path);
        db->set_setting("a", "1");
        db->add_manual_pota_park("US-0002", "Park");
        db->set_setting("b", "2");
        db->set_setting("a", "3");
        db.reset();  // the program quits while the other program still holds the log
    }
    const std::string kept = store::queued_writes_path(path);
    ASSERT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(store::parse_queued_writes(file_text(kept)),
              (std::vector<QueuedWrite>{{Kind::Setting, "a", "3"}, {Kind::ManualPark, "US-0002", "Park"},
                                         {Kind::Setting, "b", "2"}}));

    // The next run reads them at once and stores them; the file goes once all is stored.
    Database db(path);
    EXPECT_EQ(db.get_setting("a"), "3");
    auto q = store::WriteQueue::live(path);
    ASSERT_TRUE(q);
    ASSERT_TRUE(drained(*q));
    EXPECT_EQ(stored_setting(path, "a"), "3");
    EXPECT_EQ(stored_setting(path, "b"), "2");
    EXPECT_EQ(db.search_pota_parks("US-0002").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST_F(QueuedWrites, ShutdownAfterTheLockFreesFlushesAndAFailureIsReportedNotLost) {
    {
        Database db(path);
        OtherProgram other(path);
        db.set_setting("a", "1");
        other.release();
    }  // quits at once: the last try stores it
    EXPECT_EQ(stored_setting(path, "a"), "1");
    EXPECT_FALSE(std::filesystem::exists(store::queued_writes_path(path)));

    // A write refused for another reason than a lock: the reason reaches the hook, reads keep
    // the value for the run, and the other writes of the queue are stored.
    Database db(path);
    sqlite3_exec(db.conn(),
                 "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key='bad'"
                 " BEGIN SELECT RAISE(ABORT, 'refused here'); END",
                 nullptr, nullptr, nullptr);
    std::mutex m;
    std::condition_variable told;
    std::string why;
    db.notify_writes({{}, [&](const std::vector<std::string>&, const std::string& w) {
                          std::lock_guard lk(m);
                          why = w;
                          told.notify_all();
                      }});
    {
        OtherProgram other(path);
        db.set_setting("bad", "x");
        other.release();
        auto q = store::WriteQueue::live(path);
        ASSERT_TRUE(q);
        ASSERT_TRUE(drained(*q));
    }
    {
        // The hook is told after the write leaves the queue, on the writer's thread.
        std::unique_lock lk(m);
        told.wait_for(lk, std::chrono::seconds(30), [&] { return !why.empty(); });
        EXPECT_NE(why.find("refused here"), std::string::npos) << why;
    }
    EXPECT_EQ(db.get_setting("bad"), "x");
    EXPECT_EQ(stored_setting(path, "bad"), "(none)");
    db.notify_writes({});
}

// Map colours and "Clear Map" under the lock: a clear drops the colours set before it (and the
// map shows none of them meanwhile), a colour set after it stays; once the lock frees the file
// holds the same, and reads of settings under a later lock answer at once from what this run knew.
TEST_F(QueuedWrites, ClearMapUnderTheLockKeepsOnlyTheColoursSetAfterIt) {
    Database db(path);
    db.set_setting("station_call", "W1AW");
    db.set_color("09003", "#111111");
    ASSERT_EQ(db.custom_colors().size(), 1u);  // the map drawn before the lock
    struct Step {
        const char* what;
        std::function<bool()> act;
        std::map<std::string, std::string> colours;  // what the map shows afterwards
    };
    OtherProgram other(path);
    const Step steps[] = {
        {"a colour", [&] { return db.set_color("25017", "#222222"); }, {{"09003", "#111111"}, {"25017", "#222222"}}},
        {"Clear Map", [&] { return db.clear_map_progress(); }, {}},
        {"a colour after it", [&] { return db.set_color("25017", "#333333"); }, {{"25017", "#333333"}}},
    };
    const auto before = std::chrono::steady_clock::now();
    for (const Step& s : steps) {
        EXPECT_FALSE(s.act()) << s.what;  // queued, not stored
        EXPECT_EQ(db.custom_colors(), s.colours) << s.what;
    }
    EXPECT_TRUE(db.worked().empty());
    EXPECT_EQ(db.get_setting("station_call"), "W1AW");  // known from before the lock
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));

    other.release();
    auto q = store::WriteQueue::live(path);
    ASSERT_TRUE(q);
    ASSERT_TRUE(drained(*q));
    Database fresh(path);
    EXPECT_EQ(fresh.custom_colors(), (std::map<std::string, std::string>{{"25017", "#333333"}}));
    EXPECT_EQ(stored_setting(path, "map_after_id"), "0");
}

}  // namespace
