// The store's side of start-up with real SQLite files in a temp folder: the two kinds of backup
// kept apart, a damaged log never copied (and never displacing the sound copies over many days),
// the newest sound backup found past damaged ones, the copy waiting out another program's
// BEGIN EXCLUSIVE (a real second process), the look at the log file before the window opens it,
// and the entity fill in batches beside a writer on another connection.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sqlite3.h>

#include "store/backup.h"
#include "store/database.h"
#include "store/entity_fill.h"
#include "store/log_probe.h"
#include "support/child_process.h"
#include "support/damage.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::seconds;

namespace {

// 2026-03-14 09:30:05 UTC.
const std::chrono::system_clock::time_point kNow = std::chrono::system_clock::from_time_t(1773480605);
constexpr auto kDay = hours(24);

std::vector<Contact> contacts(int n, const std::string& prefix = "K") {
    std::vector<Contact> out;
    for (int i = 0; i < n; ++i) {
        Contact c;
        c.qso_utc = "2026-03-14 09:30";
        c.callsign = prefix + std::to_string(i);
        c.notes = std::string(60, 'n');  // several pages of contacts
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; ++it) out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

long long count_in(const fs::path& file) { return Database(file.string()).contact_count(); }

}  // namespace

TEST(StartupStore, DailyAndImportCopiesAreKeptApart) {
    TempDir dir;
    const fs::path log = dir / "logbook.db";
    { Database db(log.string()); db.add_contacts(contacts(3)); }
    // Twelve days of daily copies and, on the last day, eleven imports within seconds.
    for (int d = 0; d < 12; ++d) backup::backup_file(log, dir.path(), kNow + d * kDay, backup::Kind::Daily, true);
    for (int i = 0; i < 11; ++i)
        backup::backup_file(log, dir.path(), kNow + 11 * kDay + seconds(i + 1), backup::Kind::Import, true);
    const auto names = names_in(dir / "backups");
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "logbook-20260316-093005.db");  // the newest ten days
    EXPECT_EQ(names[9], "logbook-20260325-093005.db");       // the day's start-up copy stays
    EXPECT_EQ(names[10], "logbook-import-20260325-093012.db");  // the newest five imports
    EXPECT_EQ(names[14], "logbook-import-20260325-093016.db");
    EXPECT_EQ(count_in(dir / "backups" / names[14]), 3);
    // Only daily copies count for the once-a-day rule; either kind can be started from.
    EXPECT_TRUE(backup::backed_up_today(dir.path(), kNow + 11 * kDay));
    EXPECT_EQ(backup::newest_backup(dir.path()), dir / "backups" / names[14]);
}

TEST(StartupStore, ADamagedLogIsNeverCopiedAndItsSoundCopiesOutliveManyDays) {
    TempDir dir;
    const fs::path log = dir / "logbook.db";
    { Database db(log.string()); db.add_contacts(contacts(3000)); }
    const fs::path sound = backup::backup_file(log, dir.path(), kNow, backup::Kind::Daily, true);
    zero_page(log, root_page_of(log, "qsos_fips"));
    // Twelve daily starts on the damaged log: no copy is kept, so the sound one is never pruned.
    for (int d = 1; d <= 12; ++d) {
        try {
            backup::backup_file(log, dir.path(), kNow + d * kDay, backup::Kind::Daily, true);
            FAIL() << "day " << d << ": the damaged log was copied";
        } catch (const backup::DamagedLog& e) {
            EXPECT_NE(e.reason(), "ok");
            EXPECT_FALSE(e.reason().empty());
        }
    }
    EXPECT_EQ(names_in(dir / "backups"), std::vector<std::string>{sound.filename().string()});
    EXPECT_EQ(backup::check_file(sound), "ok");
    EXPECT_NE(backup::check_file(log), "ok");
}

TEST(StartupStore, TheNewestSoundBackupIsFoundPastDamagedOnes) {
    TempDir dir;
    const fs::path log = dir / "logbook.db";
    { Database db(log.string()); db.add_contacts(contacts(4000)); }
    const fs::path older = backup::backup_file(log, dir.path(), kNow, backup::Kind::Daily, true);
    const fs::path newer = backup::backup_file(log, dir.path(), kNow + kDay, backup::Kind::Daily, true);
    const fs::path newest = backup::backup_file(log, dir.path(), kNow + 2 * kDay, backup::Kind::Import, true);
    auto found = backup::newest_sound_backup(dir.path());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->file, newest);
    // Damage that came to the copies after they were made: the newest sound one is offered.
    zero_page(newest, root_page_of(newest, "qsos"));
    write_file(newer, "");  // 0 bytes: no log
    found = backup::newest_sound_backup(dir.path());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->file, older);
    EXPECT_EQ(found->contacts, 4000);
    EXPECT_EQ(found->taken, kNow);
    fs::remove(older);
    EXPECT_FALSE(backup::newest_sound_backup(dir.path()));
}

TEST(StartupStore, TheCopyWaitsOutAnotherProgramsLockAndCanBeCancelled) {
    TempDir dir;
    const fs::path log = dir / "logbook.db";
    { Database db(log.string()); db.add_contacts(contacts(10)); }
    for (bool cancel_it : {true, false}) {
        ChildProcess holder({LOCK_HOLDER_PATH, log.string()});
        ASSERT_EQ(holder.read_line(), "locked");
        std::atomic<bool> cancel{false};
        std::atomic<int> told{0};
        backup::CopyControl control;
        control.cancel = &cancel;
        control.on_waiting = [&] {
            ++told;
            if (cancel_it) cancel = true;
            else holder.write_line("release");  // the other program ends its transaction
        };
        if (cancel_it) {
            EXPECT_THROW(backup::backup_file(log, dir.path(), kNow, backup::Kind::Import, true, control),
                         backup::Cancelled);
            EXPECT_TRUE(names_in(dir / "backups").empty());  // no partial copy left
        } else {
            const fs::path copy = backup::backup_file(log, dir.path(), kNow, backup::Kind::Import, true, control);
            EXPECT_EQ(count_in(copy), 10);
            EXPECT_EQ(holder.read_line(), "released");
        }
        EXPECT_EQ(told, 1);
    }
}

TEST(StartupStore, TheLookBeforeOpeningTellsLockedFromDamagedFromEmpty) {
    TempDir dir;
    const fs::path sound = dir / "sound.db";
    { Database db(sound.string()); db.add_contacts(contacts(3000)); }
    const fs::path damaged_root = dir / "damaged.db";
    fs::copy_file(sound, damaged_root);
    zero_page(damaged_root, 1);
    const fs::path other_db = dir / "other.db";
    {
        sqlite3* db = nullptr;
        sqlite3_open(other_db.string().c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    write_file(dir / "empty.db", "");
    write_file(dir / "garbage.db", std::string(4096, 'G'));
    const struct {
        fs::path file;
        store::LogFileState want;
    } cases[] = {
        {dir / "absent.db", store::LogFileState::Absent},      {dir / "empty.db", store::LogFileState::NoDatabase},
        {other_db, store::LogFileState::NoDatabase},           {dir / "garbage.db", store::LogFileState::Damaged},
        {damaged_root, store::LogFileState::Damaged},           {sound, store::LogFileState::Openable},
    };
    for (const auto& c : cases) {
        const store::LogProbe p = store::probe_log(c.file.string());
        EXPECT_EQ(static_cast<int>(p.state), static_cast<int>(c.want)) << c.file << ": " << p.reason;
    }
    ChildProcess holder({LOCK_HOLDER_PATH, sound.string()});
    ASSERT_EQ(holder.read_line(), "locked");
    EXPECT_EQ(static_cast<int>(store::probe_log(sound.string()).state), static_cast<int>(store::LogFileState::Locked));
    holder.write_line("release");
    ASSERT_EQ(holder.read_line(), "released");
    EXPECT_EQ(static_cast<int>(store::probe_log(sound.string()).state), static_cast<int>(store::LogFileState::Openable));
    EXPECT_EQ(read_file(dir / "empty.db"), "");  // looked at, never changed
}

TEST(StartupStore, TheEntityFillGoesInBatchesBesideAWriterAndStopsWhenCancelled) {
    TempDir dir;
    const fs::path log = dir / "logbook.db";
    { Database db(log.string()); db.add_contacts(contacts(5000, "JA")); }
    auto fill = [](Contact& c) {
        if (c.callsign.rfind("JA", 0) != 0) return;
        c.dxcc = 339;
        c.entity = "Japan";
        c.continent = "AS";
        c.cq_zone = 25;
        c.itu_zone = 45;
    };
    // A writer on its own connection saves contacts all through the fill; none is lost, and
    // those saved with an entity keep it.
    std::atomic<bool> cancel{false}, stop_writer{false};
    std::atomic<int> saved{0};
    std::thread writer([&] {
        Database db(log.string());
        while (!stop_writer) {
            Contact c;
            c.qso_utc = "2026-03-14 10:00";
            c.callsign = "W" + std::to_string(saved.load());
            c.dxcc = 291;
            c.entity = "United States";
            db.add(c);
            ++saved;
        }
    });
    const long long filled = store::fill_missing_entities_in_batches(log.string(), fill, cancel, 200);
    stop_writer = true;
    writer.join();
    EXPECT_EQ(filled, 5000);
    EXPECT_GT(saved.load(), 0);
    Database db(log.string());
    EXPECT_EQ(db.contact_count(), 5000 + saved.load());
    EXPECT_EQ(db.entity_worked(339, "").contacts, 5000);
    EXPECT_EQ(db.entity_worked(291, "").contacts, saved.load());

    // Cancelled before it starts: nothing is written; the next run fills what is left.
    const fs::path second = dir / "second.db";
    { Database d2(second.string()); d2.add_contacts(contacts(300, "JA")); }
    std::atomic<bool> stopped{true};
    EXPECT_EQ(store::fill_missing_entities_in_batches(second.string(), fill, stopped, 100), 0);
    std::atomic<bool> go{false};
    EXPECT_EQ(store::fill_missing_entities_in_batches(second.string(), fill, go, 100), 300);
    EXPECT_EQ(store::fill_missing_entities_in_batches(second.string(), fill, go, 100), 0);
}
