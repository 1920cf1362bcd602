// Start-up in the real window with real parts: another program holding the log with BEGIN
// EXCLUSIVE (a second process), a second running copy (the built program started beside this
// one, and killed), a log with one zeroed page and the sound backup of an earlier day over many
// days of a fixed clock, damage found by the daily check while running, the 0-byte log, the
// import waiting on its worker under another program's lock, and a list read under a lock.
#include "support/app_fixture.h"

#include <csignal>
#include <deque>
#include <filesystem>
#include <thread>

#include "app/startup_recovery.h"
#include "app/startup_work.h"
#include "log/log_import.h"
#include "store/backup.h"
#include "support/child_process.h"
#include "support/damage.h"

namespace fs = std::filesystem;
using std::chrono::hours;

namespace {

constexpr auto kDay = hours(24);

// Box answers that act first: a choose box that lets the other program end its lock.
class ReleasingDialogs : public FakeDialogs {
public:
    explicit ReleasingDialogs(ChildProcess& holder) : holder_(holder) {}
    size_t choose(const std::string& t, const std::string& m, const std::vector<std::string>& b,
                  const std::string& p) override {
        FakeDialogs::choose(t, m, b, p);
        holder_.write_line("release");
        EXPECT_EQ(holder_.read_line(), "released");
        return 0;  // Retry
    }

private:
    ChildProcess& holder_;
};

class StartupTest : public AppTest {
protected:
    InstanceLock lock;
    std::deque<bool> window_yes_no;  // answers of the window's own yes/no boxes

    // Start-up as the program does it, with `ask` for the boxes before the window; the window
    // gets the test's recorder and clock, as start() gives them.
    StartupResult open_through_startup(Dialogs& ask) {
        StartupSeams seams{ask, DataPaths::from_environment(), [this] { return instant; }, [this] {
                               Services s;
                               auto d = std::make_unique<FakeDialogs>();
                               d->yes_no_answers = window_yes_no;
                               auto c = std::make_unique<FixedClock>(instant);
                               dialogs = d.get();
                               clock = c.get();
                               s.dialogs = std::move(d);
                               s.clock = std::move(c);
                               s.start_timers = false;
                               return std::make_unique<LogbookApp>(std::move(s));
                           }};
        StartupResult r = open_logbook(seams, lock);
        if (r.app) {
            app = std::move(r.app);
            app->interp().pump_until([&] { return app->startup_work_done(); }, 30000);
        }
        return r;
    }

    fs::path db_file() const { return DataPaths::from_environment().DB_PATH; }
    fs::path backups_dir() const { return fs::path(app_dir_from_environment()) / "backups"; }
    std::vector<std::string> backups() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::directory_iterator it(backups_dir(), ec), end; !ec && it != end; ++it)
            out.push_back(it->path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> damaged_files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(app_dir_from_environment()))
            if (e.path().filename().string().starts_with("logbook-damaged-")) out.push_back(e.path().filename().string());
        return out;
    }

    // Day 1: the log gets `n` contacts; day 2: its start-up copy holds them. The clock ends on day 2.
    void log_with_sound_copy_of_day_two(int n) {
        start();
        std::vector<Contact> all;
        for (int i = 0; i < n; ++i) {
            Contact c;
            c.qso_utc = "2026-03-14 12:00";
            c.callsign = "K" + std::to_string(i);
            c.notes = std::string(40, 'n');
            all.push_back(c);
        }
        app->db().add_contacts(all);
        stop();
        instant += kDay;
        start();
        stop();
    }
};

}  // namespace

TEST_F(StartupTest, ALockedLogAsksRetryOrQuitAndIsNeverTakenForDamaged) {
    log_with_sound_copy_of_day_two(3);
    const std::string before = read_file(db_file());
    const auto copies = backups();
    {
        ChildProcess holder({LOCK_HOLDER_PATH, db_file().string()});
        ASSERT_EQ(holder.read_line(), "locked");
        FakeDialogs ask;
        ask.choose_answers.push_back(1);  // Quit
        StartupResult r = open_through_startup(ask);
        EXPECT_EQ(r.end, StartupEnd::Quit);
        EXPECT_EQ(app, nullptr);
        ASSERT_EQ(ask.shown.size(), 1u);
        EXPECT_EQ(ask.shown[0].kind, "choose");
        EXPECT_EQ(ask.shown[0].message, "The log is in use by another program: " + db_file().string());
        EXPECT_EQ(ask.choose_buttons[0], (std::vector<std::string>{"Retry", "Quit"}));
    }
    EXPECT_TRUE(damaged_files().empty());
    EXPECT_EQ(backups(), copies);
    EXPECT_EQ(read_file(db_file()), before);

    // Retry after the other program let go: the window opens on the same log.
    ChildProcess holder({LOCK_HOLDER_PATH, db_file().string()});
    ASSERT_EQ(holder.read_line(), "locked");
    ReleasingDialogs ask(holder);
    ASSERT_EQ(open_through_startup(ask).end, StartupEnd::Opened);
    EXPECT_EQ(ask.shown.size(), 1u);
    EXPECT_EQ(listed_count(), 3u);
    EXPECT_TRUE(damaged_files().empty());
}

TEST_F(StartupTest, ASecondRunningCopyEndsAndTheLockGoesWithACrash) {
    // The first copy: the built program on this data folder, in the virtual display.
    ChildProcess first({PROGRAM_PATH}, {{"LOCALAPPDATA", home.str()}});
    // It holds the lock before it builds its window; its daily copy comes after.
    bool running = false;
    for (int i = 0; i < 3000 && !running; ++i) {
        running = !backups().empty();
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(running) << first.stderr_text();

    FakeDialogs ask;
    EXPECT_EQ(open_through_startup(ask).end, StartupEnd::AlreadyRunning);
    EXPECT_EQ(app, nullptr);
    ASSERT_EQ(ask.shown.size(), 1u);
    EXPECT_EQ(ask.shown[0].message, "Halvoran Amateur Radio Logbook is already running with this log.");

    // A second real copy (no display, so the text goes to standard error) ends at once.
    ChildProcess second({PROGRAM_PATH}, {{"LOCALAPPDATA", home.str()}, {"DISPLAY", std::nullopt}});
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.stderr_text().find("Halvoran Amateur Radio Logbook is already running with this log."),
              std::string::npos);

    // The first copy crashes: the system releases its lock, and this copy opens the log.
    first.kill_now();
    EXPECT_EQ(first.wait(), -SIGKILL);
    FakeDialogs after;
    EXPECT_EQ(open_through_startup(after).end, StartupEnd::Opened);
    EXPECT_TRUE(after.shown.empty());
}

TEST_F(StartupTest, AZeroedPageOffersTheSoundBackupOfAnEarlierDayEveryDayUntilTaken) {
    log_with_sound_copy_of_day_two(3000);  // copies: day 1 (empty log), day 2 (3,000 contacts)
    const auto copies = backups();
    ASSERT_EQ(copies.size(), 2u);
    zero_page(db_file(), root_page_of(db_file(), "qsos"));
    const std::string damaged = read_file(db_file());
    // Twelve daily starts, each declined: the offer names the day-2 copy, nothing is copied,
    // renamed or pruned.
    for (int d = 3; d <= 14; ++d) {
        instant += kDay;
        FakeDialogs ask;
        EXPECT_EQ(open_through_startup(ask).end, StartupEnd::Quit) << "day " << d;
        ASSERT_EQ(ask.shown.size(), 1u);
        const std::string& q = ask.shown[0].message;
        EXPECT_EQ(ask.shown[0].kind, "yes_no");
        EXPECT_NE(q.find("malformed"), std::string::npos) << q;
        EXPECT_NE(q.find("Start from the newest sound backup, " + copies[1] + "?"), std::string::npos) << q;
        const std::string age = d == 3 ? "24 hours old" : std::to_string(d - 2) + " days old";
        EXPECT_NE(q.find("made 2026-03-15 15:09 UTC (" + age + ")"), std::string::npos) << q;
        EXPECT_NE(q.find("holds 3,000 contacts"), std::string::npos) << q;
        EXPECT_EQ(backups(), copies);
        EXPECT_TRUE(damaged_files().empty());
    }
    EXPECT_EQ(read_file(db_file()), damaged);

    FakeDialogs yes;
    yes.yes_no_answers.push_back(true);
    ASSERT_EQ(open_through_startup(yes).end, StartupEnd::Opened);
    EXPECT_EQ(listed_count(), 3000u);
    ASSERT_EQ(damaged_files().size(), 1u);
    EXPECT_EQ(read_file(fs::path(app_dir_from_environment()) / damaged_files()[0]), damaged);
}

TEST_F(StartupTest, DamageTheDailyCheckFindsWhileRunningOffersTheSoundBackup) {
    log_with_sound_copy_of_day_two(3000);
    const auto copies = backups();
    zero_page(db_file(), root_page_of(db_file(), "qsos_fips"));  // the list reads past this page

    instant += kDay;
    FakeDialogs ask;
    ASSERT_EQ(open_through_startup(ask).end, StartupEnd::Opened);  // the window answers first
    EXPECT_EQ(listed_count(), 3000u);
    const ShownDialog* offer = dialogs->last("yes_no");
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->message.rfind("The log " + db_file().string() + " is damaged (", 0), 0u) << offer->message;
    EXPECT_NE(offer->message.find(copies[1]), std::string::npos) << offer->message;
    EXPECT_NE(offer->message.find("holds 3,000 contacts"), std::string::npos) << offer->message;
    EXPECT_EQ(app->status().text(), "The log is damaged: no backup was made.");
    EXPECT_EQ(backups(), copies);
    stop();

    // Taken the next day: the window closes, the entry point puts the copy in place.
    instant += kDay;
    window_yes_no = {true};
    ASSERT_EQ(open_through_startup(ask).end, StartupEnd::Opened);
    ASSERT_TRUE(app->restore_requested());
    EXPECT_EQ(app->restore_requested()->filename().string(), copies[1]);
    EXPECT_FALSE(ip().main_window_alive());
    const fs::path chosen = *app->restore_requested();
    stop();
    ASSERT_TRUE(apply_requested_restore(ask, db_file().string(), chosen, instant));
    window_yes_no.clear();
    ASSERT_EQ(open_through_startup(ask).end, StartupEnd::Opened);
    EXPECT_EQ(listed_count(), 3000u);
    EXPECT_EQ(backup::check_file(db_file()), "ok");
    EXPECT_EQ(damaged_files().size(), 1u);
    EXPECT_EQ(backups().size(), copies.size() + 1);  // today's copy, of the sound log
}

TEST_F(StartupTest, AnEmptyLogFileWithBackupsIsTreatedAsDamaged) {
    // Without backups a 0-byte file is a first start: an empty log, no box.
    fs::create_directories(app_dir_from_environment());
    write_file(db_file(), "");
    FakeDialogs first;
    ASSERT_EQ(open_through_startup(first).end, StartupEnd::Opened);
    EXPECT_TRUE(first.shown.empty());
    stop();
    fs::remove_all(app_dir_from_environment());

    log_with_sound_copy_of_day_two(4000);
    write_file(db_file(), "");
    instant += kDay;
    FakeDialogs ask;
    ask.yes_no_answers.push_back(true);
    ASSERT_EQ(open_through_startup(ask).end, StartupEnd::Opened);
    ASSERT_EQ(ask.shown.size(), 1u);
    EXPECT_NE(ask.shown[0].message.find("is damaged: the file is empty (0 bytes)."), std::string::npos)
        << ask.shown[0].message;
    EXPECT_NE(ask.shown[0].message.find("holds 4,000 contacts"), std::string::npos) << ask.shown[0].message;
    EXPECT_EQ(listed_count(), 4000u);
    // The next save goes into the restored log.
    Contact c;
    c.qso_utc = "2026-03-16 16:00";
    c.callsign = "K1NEW";
    app->db().add(c);
    EXPECT_EQ(app->db().contact_count(), 4001);
}

TEST_F(StartupTest, ImportUnderAnotherProgramsLockWaitsOnItsWorkerAndCanBeCancelled) {
    start();
    const std::string file = (fs::path(LOGBOOK_TEST_DATA_DIR) / "adif" / "our_export.adi").string();
    auto import_copies = [&] {
        size_t n = 0;
        for (const auto& b : backups()) n += b.starts_with("logbook-import-");
        return n;
    };
    for (bool cancel : {true, false}) {
        ChildProcess holder({LOCK_HOLDER_PATH, db_file().string()});
        ASSERT_EQ(holder.read_line(), "locked");
        dialogs->file_answers.push_back(file);
        ip().call({app->log_import().import_button(), "invoke"});
        ASSERT_TRUE(pump_until([&] { return var("::lb::status") == "Waiting for the log (in use by another program)\u2026"; }));
        // The window answers while the import waits.
        bool answered = false;
        ip().after(0, [&] { answered = true; });
        EXPECT_TRUE(pump_until([&] { return answered; }, 100));
        EXPECT_TRUE(pump_until([&] { return ip().str({"winfo", "ismapped", app->log_import().cancel_button()}) == "1"; }));
        if (cancel) {
            ip().call({app->log_import().cancel_button(), "invoke"});
            ASSERT_TRUE(pump_until([&] { return !app->log_import().running(); }));
            EXPECT_EQ(var("::lb::status"), "Import of our_export.adi cancelled \u2022 the log is unchanged");
            EXPECT_EQ(import_copies(), 0u);
        } else {
            holder.write_line("release");
            ASSERT_TRUE(pump_until([&] { return !app->log_import().running(); }, 20000));
            EXPECT_EQ(var("::lb::status").rfind("Imported ", 0), 0u) << var("::lb::status");
            EXPECT_GT(app->db().contact_count(), 0);
            EXPECT_EQ(import_copies(), 1u);
        }
    }
    // An import that writes nothing (all duplicates; a file that is no ADIF) leaves no copy;
    // the newest five of those that wrote are kept, and the day's start-up copy stays.
    const auto before = backups();
    write_file(home / "note.adi", "call,date\nK1ABC,20240501\n");
    for (const std::string& f : {file, (home / "note.adi").string()}) {
        dialogs->file_answers.push_back(f);
        ip().call({app->log_import().import_button(), "invoke"});
        ASSERT_TRUE(pump_until([&] { return !app->log_import().running(); }));
        clock->set(clock->now() + std::chrono::seconds(1));
    }
    EXPECT_EQ(backups(), before);
    for (int i = 0; i < 6; ++i) {
        const fs::path one = home / ("one" + std::to_string(i) + ".adi");
        write_file(one, "<EOH><CALL:4>K" + std::to_string(i) + "AB<QSO_DATE:8>20240501<TIME_ON:4>1432<MODE:2>CW<EOR>");
        dialogs->file_answers.push_back(one.string());
        ip().call({app->log_import().import_button(), "invoke"});
        ASSERT_TRUE(pump_until([&] { return !app->log_import().running(); }));
        clock->set(clock->now() + std::chrono::seconds(1));
    }
    EXPECT_EQ(import_copies(), 5u);
    EXPECT_TRUE(backup::backed_up_today(app_dir_from_environment(), instant));
}

// A large log is read in slices; one that meets a lock does not hold the window. A lock of a
// moment is not reported and the read goes on once it ends; one held for the store's whole
// lock wait is reported as before, and the read still completes after it.
TEST_F(StartupTest, AListReadInSlicesNeverWaitsOnALock) {
    {
        Database db(db_file().string());
        std::vector<Contact> log(20300);
        for (size_t i = 0; i < log.size(); ++i) {
            log[i].qso_utc = "2026-03-14 12:00";
            log[i].callsign = "K" + std::to_string(i) + "AB";
        }
        db.add_contacts(log);
    }
    start();
    app->log().refresh_log();
    ASSERT_TRUE(app->log().list().loading());
    const std::string in_use = "The log is in use by another program: the list shows what it held before.";
    {
        ChildProcess holder({LOCK_HOLDER_PATH, db_file().string()});
        ASSERT_EQ(holder.read_line(), "locked");
        // Due after the next slices (each a millisecond after the last): they meet the lock first.
        bool answered = false;
        ip().after(50, [&] { answered = true; });
        ASSERT_TRUE(pump_until([&] { return answered; }));
        EXPECT_NE(app->status().text(), in_use);
        EXPECT_TRUE(app->log().list().loading());
        holder.write_line("release");
        ASSERT_EQ(holder.read_line(), "released");
    }
    ASSERT_TRUE(pump_until([&] { return !app->log().list().loading(); }, 30000));
    EXPECT_EQ(listed_count(), 20300u);
    EXPECT_NE(app->status().text(), in_use);

    app->log().refresh_log();
    ChildProcess holder({LOCK_HOLDER_PATH, db_file().string()});
    ASSERT_EQ(holder.read_line(), "locked");
    ASSERT_TRUE(pump_until([&] { return app->status().text() == in_use; }, 30000));
    EXPECT_TRUE(app->log().list().loading());
    holder.write_line("release");
    ASSERT_EQ(holder.read_line(), "released");
    ASSERT_TRUE(pump_until([&] { return !app->log().list().loading(); }, 30000));
    EXPECT_EQ(listed_count(), 20300u);
}

TEST_F(StartupTest, AListReadThatMeetsALockKeepsTheListAndSaysSo) {
    start();
    for (const char* call : {"K1AAA", "K2BBB", "K3CCC"}) {
        Contact c;
        c.qso_utc = "2026-03-14 12:00";
        c.callsign = call;
        app->db().add(c);
    }
    app->log().refresh_log();
    ChildProcess holder({LOCK_HOLDER_PATH, db_file().string()});
    ASSERT_EQ(holder.read_line(), "locked");
    app->log().refresh_log();  // waits the store's wait, then gives up
    EXPECT_EQ(app->status().text(), "The log is in use by another program: the list shows what it held before.");
    EXPECT_EQ(listed_count(), 3u);
    holder.write_line("release");
    ASSERT_EQ(holder.read_line(), "released");
    app->log().refresh_log();
    EXPECT_EQ(listed_count(), 3u);
}
