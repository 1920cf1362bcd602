// The window's small writes (Station Settings, QSL services, a park by hand) while another
// program holds the log (BEGIN EXCLUSIVE from a sqlite3 shell): the window does not wait, says
// what waits, reads back what was saved, and the writes are stored in order once the lock ends,
// or kept beside the log when the program quits first.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/status_bar.h"
#include "log/log_tab.h"
#include "log/standing_messages.h"
#include "maps/map_view.h"
#include "parks/park_directory.h"
#include "qslservices/qsl_services_window.h"
#include "station/station_links.h"
#include "station/station_window.h"
#include "store/queued_writes.h"
#include "support/app_fixture.h"
#include "support/lock_holder.h"

namespace {

const std::string kStationButton = ".tabs.log.toolbar.station";
const std::string kStationSave = std::string(StationWindow::kPath) + ".f.buttons.save";
const std::string kQslButton = ".tabs.log.toolbar.qsl_services";
const std::string kWaits = ": the log is in use by another program\u2026";

// What the file holds, read over a connection of its own once the lock is gone.
std::string stored(const std::string& db_path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string out = "(none)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string stored_setting(const std::string& db_path, const std::string& key) {
    return stored(db_path, "SELECT value FROM settings WHERE key='" + key + "'");
}

class LockWrites : public AppTest {
protected:
    std::string db_path() const { return data_dir() + "/logbook.db"; }
    std::string status() { return app->status().var().get(); }
    // The event loop runs a turn: the window is not held by a write.
    bool loop_answers() {
        bool answered = false;
        ip().after(0, [&] { answered = true; });
        return pump_until([&] { return answered; }, 1000);
    }
    // Station Settings, my callsign changed and "Save", timed.
    std::chrono::steady_clock::duration save_station_call(const std::string& call) {
        ip().call({kStationButton, "invoke"});
        app->station_window().var("my_call").set(call);
        const auto before = std::chrono::steady_clock::now();
        ip().call({kStationSave, "invoke"});
        return std::chrono::steady_clock::now() - before;
    }
    bool stored_all() {
        return pump_until([&] { return !app->db().writes_waiting() && status().rfind("Saved ", 0) == 0; }, 15000);
    }
};

}  // namespace

// Each write the window makes: under the lock it returns at once (the store's own wait is 5 s)
// with the reason on the status line, the window reads back the value, and once the lock ends the
// value is in the file and the status says it was saved.
TEST_F(LockWrites, EachWindowWriteUnderTheLockIsStoredWhenItEnds) {
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string waiting;                         // the status line meanwhile
        std::function<std::string()> read;  // what the window sees meanwhile
        std::string sql;                             // what the file holds afterwards
        std::string value;
    } cases[] = {
        {"Station Settings", [this] { save_station_call("W1AW"); }, "Saving station settings" + kWaits,
         [this] { return app->db().get_setting("station_call"); },
         "SELECT value FROM settings WHERE key='station_call'", "W1AW"},
        {"QSL services",
         [this] {
             ip().call({kQslButton, "invoke"});
             app->qsl_services().var("lotw_user").set("te1st");
             app->qsl_services().close();
         },
         "Saving QSL service settings" + kWaits, [this] { return app->db().get_setting("lotw_user"); },
         "SELECT value FROM settings WHERE key='lotw_user'", "te1st"},
        {"a park by hand",
         [this] {
             dialogs->prompt_answers = {std::string("US-9999"), std::string("Hidden Lake")};
             app->parks().add_manual_pota_park();
         },
         "Saving POTA park US-9999" + kWaits, nullptr,
         "SELECT name || '/' || source FROM pota_parks WHERE reference='US-9999'", "Hidden Lake/Manual"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            LockHolder other(db_path());
            const auto before = std::chrono::steady_clock::now();
            c.act();
            EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
            EXPECT_EQ(status(), c.waiting);
            EXPECT_TRUE(loop_answers());
            EXPECT_TRUE(app->db().writes_waiting());
            if (c.read) {
                EXPECT_EQ(c.read(), c.value);
            }
        }
        ASSERT_TRUE(stored_all()) << status();
        EXPECT_EQ(stored(db_path(), c.sql), c.value);
        EXPECT_EQ(app->log().messages().text_of("queued_write"), "");
    }
    // The log free again: a save is stored at once.
    EXPECT_LT(save_station_call("K1FREE"), std::chrono::seconds(2));
    EXPECT_EQ(status(), "Station settings saved");
    EXPECT_EQ(stored_setting(db_path(), "station_call"), "K1FREE");
}

// Saves of the same settings and a park in between, all under the lock: the window applies each
// save at once, and the file ends with the latest value (never an earlier save over a later one).
TEST_F(LockWrites, LaterSavesUnderTheLockAreNeverOvertakenByEarlierOnes) {
    start();
    {
        LockHolder other(db_path());
        save_station_call("W1AAA");
        dialogs->prompt_answers = {std::string("US-9998"), std::string("First Name")};
        app->parks().add_manual_pota_park();
        save_station_call("W1BBB");
        dialogs->prompt_answers = {std::string("US-9998"), std::string("Second Name")};
        app->parks().add_manual_pota_park();
        EXPECT_LT(save_station_call("W1CCC"), std::chrono::seconds(2));
        EXPECT_TRUE(loop_answers());
        EXPECT_EQ(app->station().settings().my_call, "W1CCC");  // applied while it waits
        EXPECT_EQ(app->db().get_setting("station_call"), "W1CCC");
    }
    ASSERT_TRUE(stored_all()) << status();
    EXPECT_EQ(stored_setting(db_path(), "station_call"), "W1CCC");
    EXPECT_EQ(stored(db_path(), "SELECT name FROM pota_parks WHERE reference='US-9998'"), "Second Name");
}

// The program quits while the other program still holds the log: it quits at once, the saves wait
// in a file beside the log, and the next run stores them and shows them.
TEST_F(LockWrites, QuitUnderTheLockKeepsTheSavesForTheNextRun) {
    start();
    const std::string kept = store::queued_writes_path(db_path());
    {
        LockHolder other(db_path());
        save_station_call("W1QRT");
        const auto before = std::chrono::steady_clock::now();
        stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
        EXPECT_TRUE(std::filesystem::exists(kept));
    }
    EXPECT_EQ(stored_setting(db_path(), "station_call"), "(none)");
    start();
    EXPECT_EQ(app->station().settings().my_call, "W1QRT");
    ASSERT_TRUE(pump_until([&] { return !app->db().writes_waiting(); }, 15000));
    EXPECT_EQ(stored_setting(db_path(), "station_call"), "W1QRT");
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// A save that waited and is then refused for another reason than the lock: a line that stays
// says what was NOT saved and why; the window keeps the values for this run.
TEST_F(LockWrites, ASaveRefusedAfterTheWaitLeavesALineThatStays) {
    start();
    {
        sqlite3* db = nullptr;
        sqlite3_open(db_path().c_str(), &db);
        sqlite3_exec(db,
                     "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key='station_call'"
                     " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    {
        LockHolder other(db_path());
        save_station_call("W1BAD");
    }
    ASSERT_TRUE(pump_until([&] { return !app->log().messages().text_of("queued_write").empty(); }, 15000))
        << status();
    const std::string line = app->log().messages().text_of("queued_write");
    EXPECT_EQ(line.rfind("Station settings NOT saved: ", 0), 0u) << line;
    EXPECT_NE(line.find("refused by the test"), std::string::npos) << line;
    EXPECT_EQ(app->db().get_setting("station_call"), "W1BAD");
    EXPECT_EQ(app->station().settings().my_call, "W1BAD");
}
