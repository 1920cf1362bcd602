// Backups of a real log file in a temp folder: the copy, the pruning to ten, a folder that cannot
// be written, and the restore of a damaged log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "store/backup.h"
#include "store/contact_import.h"
#include "store/database.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// 2026-03-14 09:30:05 UTC.
const std::chrono::system_clock::time_point kNow = std::chrono::system_clock::from_time_t(1773480605);

Contact contact(const std::string& call) {
    Contact c;
    c.qso_utc = "2026-03-14 09:30";
    c.callsign = call;
    return c;
}

std::vector<std::string> calls_in(const fs::path& db_file) {
    Database db(db_file.string());
    std::vector<std::string> out;
    for (const auto& r : db.rows()) out.push_back(r.str("callsign"));
    return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(Backup, CopiesTheOpenLogAndKeepsTheNewestTen) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    db.add(contact("W1AW"));
    EXPECT_FALSE(backup::newest_backup(dir.path()));
    EXPECT_FALSE(backup::backed_up_today(dir.path(), kNow));

    fs::path first = backup::backup_log(db.conn(), dir.path(), kNow);
    EXPECT_EQ(first, dir / "backups" / "logbook-20260314-093005.db");
    EXPECT_EQ(calls_in(first), std::vector<std::string>{"W1AW"});
    EXPECT_TRUE(backup::backed_up_today(dir.path(), kNow + seconds(3600)));
    EXPECT_FALSE(backup::backed_up_today(dir.path(), kNow + seconds(86400)));

    // Files of other names in the folder are never touched by the pruning.
    write_file(dir / "backups" / "logbook-damaged-20200101-000000.db", "x");
    write_file(dir / "backups" / "notes.txt", "x");
    db.add(contact("K1ABC"));
    for (int i = 1; i <= 11; ++i) backup::backup_log(db.conn(), dir.path(), kNow + seconds(86400L * i));
    auto names = names_in(dir / "backups");
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "logbook-20260316-093005.db");  // days 0 and 1 pruned
    EXPECT_EQ(names[9], "logbook-20260325-093005.db");
    EXPECT_EQ(names[10], "logbook-damaged-20200101-000000.db");
    EXPECT_EQ(names[11], "notes.txt");
    EXPECT_EQ(backup::newest_backup(dir.path()), dir / "backups" / "logbook-20260325-093005.db");
    EXPECT_EQ(calls_in(*backup::newest_backup(dir.path())), (std::vector<std::string>{"K1ABC", "W1AW"}));
}

// Another connection's write between two steps of the copy starts it over; saves coming one after
// another (a contest, or the form while the daily backup runs at start-up) must not keep it from
// ending: the copy ends while they go on, and holds every contact stored before it began.
TEST(Backup, TheCopyEndsWhileAnotherConnectionWritesWithoutPause) {
    TempDir dir;
    const fs::path log = dir / "logbook.db";
    { Database create(log.string()); }
    {
        ContactImportWriter fill(log.string());  // a log of many pages, so the copy takes steps
        fill.begin();
        for (int i = 0; i < 8000; ++i) fill.add(contact("K" + std::to_string(i) + "ABC"));
        fill.commit();
    }
    std::atomic<bool> copied{false};
    std::atomic<int> writes{0};
    constexpr int kMostWrites = 2000;
    std::thread writer([&] {
        ContactImportWriter w(log.string());
        while (!copied && writes < kMostWrites) {
            w.begin();
            w.add(contact("N" + std::to_string(writes) + "X"));
            w.commit();
            ++writes;
        }
    });
    const fs::path copy = backup::backup_file(log, dir.path(), kNow, backup::Kind::Daily, false);
    const bool ended_while_writing = writes < kMostWrites;
    copied = true;
    writer.join();
    EXPECT_TRUE(ended_while_writing) << "the copy waited for the writes to stop";
    Database db(copy.string());
    EXPECT_GE(db.contact_count(), 8000);
}

TEST(Backup, AFolderThatCannotBeWrittenThrowsAReadableReason) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    db.add(contact("W1AW"));
    // "backups" is a file: the folder cannot be made.
    write_file(dir / "backups", "not a folder");
    try {
        backup::backup_log(db.conn(), dir.path(), kNow);
        FAIL() << "no error";
    } catch (const backup::BackupError& e) {
        EXPECT_NE(std::string(e.what()).find("backups"), std::string::npos) << e.what();
    }
    fs::remove(dir / "backups");
    if (geteuid() != 0) {  // root writes into read-only folders anyway
        fs::create_directory(dir / "backups");
        fs::permissions(dir / "backups", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(backup::backup_log(db.conn(), dir.path(), kNow), backup::BackupError);
        fs::permissions(dir / "backups", fs::perms::owner_all);
        EXPECT_TRUE(names_in(dir / "backups").empty());
    }
    EXPECT_THROW(backup::backup_log(nullptr, dir.path(), kNow), backup::BackupError);
    EXPECT_EQ(calls_in(dir / "logbook.db"), std::vector<std::string>{"W1AW"});  // the log itself untouched
}

TEST(Backup, RestoreMovesTheDamagedLogAsideAndNeverDeletesIt) {
    TempDir dir;
    fs::path log = dir / "logbook.db";
    fs::path copy;
    {
        Database db(log.string());
        db.add(contact("W1AW"));
        copy = backup::backup_log(db.conn(), dir.path(), kNow);
    }
    write_file(log, std::string(4096, '\x5a'));  // damaged: no SQLite file any more
    write_file(dir / "logbook.db-journal", "stale journal");
    fs::path aside = backup::restore_backup(log, copy, kNow + seconds(60));
    EXPECT_EQ(aside, dir / "logbook-damaged-20260314-093105.db");
    EXPECT_EQ(read_file(aside), std::string(4096, '\x5a'));
    EXPECT_EQ(read_file(dir / "logbook-damaged-20260314-093105.db-journal"), "stale journal");
    EXPECT_FALSE(fs::exists(dir / "logbook.db-journal"));
    EXPECT_EQ(calls_in(log), std::vector<std::string>{"W1AW"});
    EXPECT_TRUE(fs::exists(copy));

    // A second restore in the same second keeps both damaged files.
    write_file(log, "damaged again");
    fs::path second = backup::restore_backup(log, copy, kNow + seconds(60));
    EXPECT_EQ(second, dir / "logbook-damaged-20260314-093105-2.db");
    EXPECT_TRUE(fs::exists(aside));
}

TEST(Backup, ADamagedBackupIsRefusedBeforeAnythingMoves) {
    TempDir dir;
    fs::path log = dir / "logbook.db";
    write_file(log, "damaged log");
    fs::create_directory(dir / "backups");
    fs::path bad = dir / "backups" / "logbook-20260314-093005.db";
    write_file(bad, std::string(8192, '\x01'));
    EXPECT_THROW(backup::restore_backup(log, bad, kNow), backup::BackupError);
    EXPECT_THROW(backup::restore_backup(log, dir / "backups" / "missing.db", kNow), backup::BackupError);
    EXPECT_EQ(read_file(log), "damaged log");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"backups", "logbook.db"}));
}
