// The form's writes on a worker when another program holds the log: the program's end waits for
// one under way, so a contact saved while the log was busy is stored, not lost with the process.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <thread>

#include "store/database.h"
#include "store/form_write.h"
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
