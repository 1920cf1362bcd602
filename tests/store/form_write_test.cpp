// The form's writes on a worker when another program holds the log: the program's end waits for
// one under way, so a contact saved while the log was busy is stored, not lost with the process.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "store/database.h"
#include "store/form_write.h"
#include "store/lock_wait.h"
#include "support/temp_dir.h"

TEST(FormWrite, TheEndWaitsForAWriteUnderWayUntilTheLockFrees) {
    TempDir dir;
    const std::string path = (dir / "logbook.db").string();
    { Database create(path); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(wait_for_form_writes(std::chrono::milliseconds(0))) << "nothing under way yet";

    Contact c;
    c.callsign = "K1ABC";
    c.qso_utc = "2026-12-21 12:00";
    c.band = "20m";
    c.mode = "SSB";
    long long id = 0;
    // Counted from the moment the worker is started, as the form does.
    std::thread worker([path, c, &id, counted = std::make_shared<const FormWriteUnderWay>()] {
        id = add_on_own_connection(path, c);
    });
    EXPECT_FALSE(wait_for_form_writes(std::chrono::milliseconds(50))) << "the lock holds the write back";
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(wait_for_form_writes(std::chrono::seconds(30)));
    worker.join();
    Database db(path);
    ASSERT_EQ(db.rows().size(), 1u);
    EXPECT_EQ(db.rows().at(0).str("callsign"), "K1ABC");
    EXPECT_GT(id, 0);
}

// A read of the window's connection that meets another connection's write lock (the start-up
// fill's commit) waits in marked steps, so the fill sees it waiting and lets it in, and it goes
// on with the log as committed once the lock ends.
TEST(FormWrite, TheWindowsReadMeetingALockIsMarkedAsWaitingAndGoesOnWhenItEnds) {
    TempDir dir;
    const std::string path = (dir / "logbook.db").string();
    Database db(path);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A mark left by an earlier test of this process has to have aged first.
    while (store::writer_waiting(std::chrono::milliseconds(50)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_FALSE(store::writer_waiting(std::chrono::milliseconds(50)));
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO qsos (callsign, qso_utc, band, mode) "
                                  "VALUES ('K1ABC', '2026-12-21 12:00', '20m', 'SSB')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    long long counted = -1;
    std::string failure;
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        try {
            counted = db.contact_count();
        } catch (const StoreError& e) {
            failure = e.what();
        }
        ended = true;
    });
    while (!store::writer_waiting(std::chrono::milliseconds(50)) && !ended && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(store::writer_waiting(std::chrono::milliseconds(50))) << "the read waits, marked";
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    reader.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(counted, 1);
}
