// The Log Contacts form on a run, in the real window: a run of saves with a real `rigctld -m 1`
// (the rig's frequency and mode at once after each save and after "Cancel Edit", never over what
// the operator typed), the station setting that keeps the frequency, the questions before a save
// (a frequency outside the bands, the same contact again), several rows deleted at once, saves
// that meet another program's lock, the messages that stay on the tab, and the country every
// contact gets from its entity.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/status_bar.h"
#include "log/log_list_view.h"
#include "log/log_tab.h"
#include "log/standing_messages.h"
#include "station/station_links.h"
#include "station/station_test_util.h"
#include "station/station_window.h"
#include "store/lookup_cache.h"
#include "store/statement.h"
#include "support/app_fixture.h"

using namespace station_test;

namespace {

std::string rig_command(int fd, const std::string& text) {
    std::string line = text + "\n";
    test_net::send_text(fd, line);
    std::atomic<bool> never{false};
    return read_line(fd, never);
}

class FormRun : public AppTest {
protected:
    std::string status() { return app->status().var().get(); }
    std::string save_button() { return app->log().save_button(); }
    void save(const std::string& call) {
        set_field("callsign", call);
        ip().call({save_button(), "invoke"});
    }
    // Text typed into a field's entry (the entry's own insert, as a key press does).
    void type_into(const std::string& key, const std::string& text) {
        const std::string entry = ip().str({"winfo", "parent", app->log().callsign_entry()});
        const std::string form = ip().str({"winfo", "parent", entry});
        const std::string e = key == "frequency" ? form + ".f2.e" : key == "mode" ? form + ".f3.e" : "";
        ip().call({e, "delete", 0, "end"});
        ip().call({e, "insert", 0, text});
    }
    Row newest() { return app->db().rows().at(0); }
};

// ---------------------------------------------------------------- a run with the rig

TEST_F(FormRun, RunOfSavesWithARealRigctldStoresEveryContactOnTheRigsFrequency) {
    DummyRig rig;
    if (!rig.available()) GTEST_SKIP() << DummyRig::missing();
    int ctl = connect_tcp(rig.port());
    ASSERT_GE(ctl, 0) << "rigctld did not start";
    EnvGuard env("HALVORAN_RIGCTLD", rig.address());
    start();
    ASSERT_EQ(rig_command(ctl, "F 14025000"), "RPRT 0");
    ASSERT_EQ(rig_command(ctl, "M CW 500"), "RPRT 0");
    ASSERT_TRUE(pump_until([&] { return field("frequency") == "14.025" && field("mode") == "CW"; }, 20000))
        << field("frequency") << " " << field("mode");

    // Every save of the run: stored on the rig's frequency, and the form shows it again at once.
    for (const char* call : {"K1AAA", "K1AAB", "K1AAC"}) {
        SCOPED_TRACE(call);
        save(call);
        EXPECT_EQ(status(), std::string("Saved contact with ") + call);
        EXPECT_EQ(newest().str("frequency"), "14.025");
        EXPECT_EQ(newest().str("band"), "20m");
        EXPECT_EQ(newest().str("mode"), "CW");
        EXPECT_EQ(field("frequency"), "14.025");  // no pumping: shown at once
        EXPECT_EQ(field("mode"), "CW");
    }

    // What the operator typed since the last save is not followed; after the save the rig is.
    type_into("frequency", "7.030");
    ASSERT_EQ(rig_command(ctl, "F 14030000"), "RPRT 0");
    ASSERT_TRUE(pump_until([&] { return app->station().rig_reading().frequency_mhz == "14.030"; }, 20000));
    EXPECT_EQ(field("frequency"), "7.030");
    save("K1AAD");
    EXPECT_EQ(newest().str("frequency"), "7.030");
    EXPECT_EQ(field("frequency"), "14.030");

    // "Cancel Edit": the form shows the rig's frequency, not the one before the edit.
    ip().call({app->log().tree(), "selection", "set", std::to_string(app->db().last_insert_id())});
    ip().call({"::lb::edit_selected"});
    ASSERT_TRUE(app->log().editing());
    EXPECT_EQ(field("frequency"), "7.030");
    ASSERT_EQ(rig_command(ctl, "F 14035000"), "RPRT 0");
    ASSERT_TRUE(pump_until([&] { return app->station().rig_reading().frequency_mhz == "14.035"; }, 20000));
    EXPECT_EQ(field("frequency"), "7.030");  // the edit is not followed
    ip().call({app->log().cancel_button(), "invoke"});
    EXPECT_EQ(field("frequency"), "14.035");

    // The rig's data modes give a data mode; a data mode the form holds stays.
    ASSERT_EQ(rig_command(ctl, "M PKTUSB 3000"), "RPRT 0");
    ASSERT_TRUE(pump_until([&] { return field("mode") == "FT8"; }, 20000)) << field("mode");
    set_field("mode", "FT4");
    ASSERT_EQ(rig_command(ctl, "F 14080000"), "RPRT 0");
    ASSERT_TRUE(pump_until([&] { return field("frequency") == "14.080"; }, 20000));
    save("K1AAE");
    EXPECT_EQ(newest().str("mode"), "FT4");
    EXPECT_EQ(field("mode"), "FT4");
    test_net::close_socket(ctl);
}

// ---------------------------------------------------------------- without a rig

TEST_F(FormRun, KeepFrequencyAndModeAfterASaveIsAStationSettingOffByDefault) {
    start();
    set_field("frequency", "");
    save("K1ABC");
    EXPECT_EQ(status(), "Saved contact with K1ABC (no frequency: band Other)");
    EXPECT_EQ(newest().str("band"), "Other");
    set_field("frequency", "7.074");
    save("K1ABD");
    EXPECT_EQ(status(), "Saved contact with K1ABD");
    EXPECT_EQ(field("frequency"), "");  // off: emptied as before

    ip().call({".tabs.log.toolbar.station", "invoke"});
    ASSERT_TRUE(app->station_window().is_open());
    EXPECT_EQ(app->station_window().var("keep_frequency").get(), "0");
    app->station_window().var("keep_frequency").set("1");
    ip().call({std::string(StationWindow::kPath) + ".f.buttons.save", "invoke"});
    EXPECT_TRUE(app->station().settings().keep_frequency);
    set_field("frequency", "7.074");
    set_field("mode", "FT8");
    save("K1ABE");
    EXPECT_EQ(field("frequency"), "7.074");
    EXPECT_EQ(field("mode"), "FT8");
    EXPECT_EQ(field("callsign"), "");
    // Stored: it holds at the next start.
    stop();
    start();
    EXPECT_TRUE(app->station().settings().keep_frequency);
}

// ---------------------------------------------------------------- questions before a save

TEST_F(FormRun, FrequencyOutsideEveryBandAsksAndKilohertzOrHertzAreOfferedInMegahertz) {
    start();
    struct Case {
        const char* typed;
        bool answer;
        const char* question;
        const char* stored_freq;  // nullptr: nothing stored
        const char* stored_band;
    } cases[] = {
        {"14074", true, "No amateur band holds 14074 MHz. Save it as 14.074 MHz (20m)?", "14.074", "20m"},
        {"14074000", true, "No amateur band holds 14074000 MHz. Save it as 14.074 MHz (20m)?", "14.074", "20m"},
        {"7030", false, "No amateur band holds 7030 MHz. Save it as 7.030 MHz (40m)?", nullptr, nullptr},
        {"30.5", false, "No amateur band holds 30.5 MHz. Save it with band Other?", nullptr, nullptr},
        {"30.5", true, "No amateur band holds 30.5 MHz. Save it with band Other?", "30.5", "Other"},
    };
    size_t stored = 0;
    char last = 'A';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs->shown.clear();
        dialogs->yes_no_answers.push_back(c.answer);
        const std::string call = std::string("K2AB") + last++;
        set_field("frequency", c.typed);
        save(call);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].kind, "yes_no");
        EXPECT_EQ(dialogs->shown[0].message, c.question);
        ASSERT_EQ(app->db().rows().size(), stored + (c.stored_freq ? 1 : 0));
        if (!c.stored_freq) {
            EXPECT_EQ(field("callsign"), call);  // the form keeps it for a correction
            EXPECT_EQ(field("frequency"), c.typed);
            continue;
        }
        ++stored;
        EXPECT_EQ(newest().str("frequency"), c.stored_freq);
        EXPECT_EQ(newest().str("band"), c.stored_band);
    }
}

TEST_F(FormRun, SameContactWithinTwoMinutesAsksBeforeItIsSavedAgain) {
    start();
    set_field("frequency", "14.025");
    set_field("mode", "CW");
    save("K1ABC");
    ASSERT_EQ(app->db().rows().size(), 1u);
    clock->set(instant + std::chrono::seconds(70));
    set_field("frequency", "14.025");
    save("k1abc");
    ASSERT_NE(dialogs->last("yes_no"), nullptr);
    EXPECT_EQ(dialogs->last("yes_no")->message, "K1ABC was logged on 20m CW 1 min ago. Save it again?");
    EXPECT_EQ(app->db().rows().size(), 1u);  // no: nothing stored, the form keeps it
    EXPECT_EQ(field("callsign"), "k1abc");
    dialogs->yes_no_answers.push_back(true);
    ip().call({save_button(), "invoke"});
    EXPECT_EQ(app->db().rows().size(), 2u);
    // Another band, or three minutes later, is another contact: no question.
    dialogs->shown.clear();
    set_field("frequency", "7.025");
    save("K1ABC");
    clock->set(instant + std::chrono::seconds(250));
    set_field("frequency", "14.025");
    save("K1ABC");
    EXPECT_EQ(dialogs->last("yes_no"), nullptr);
    EXPECT_EQ(app->db().rows().size(), 4u);
}

// ---------------------------------------------------------------- the list and the tab

TEST_F(FormRun, DeleteSelectedDeletesEverySelectedRowAfterOneQuestion) {
    start();
    for (const char* call : {"K1AA", "K1AB", "K1AC", "K1AD"}) {
        set_field("frequency", "14.074");
        save(call);
    }
    std::vector<std::string> items = tree_items(app->log().tree());
    ASSERT_EQ(items.size(), 4u);
    ip().call({app->log().tree(), "selection", "set", tk::list({items[0], items[2], items[3]})});
    dialogs->yes_no_answers.push_back(true);
    ip().call({app->log().delete_button(), "invoke"});
    ASSERT_NE(dialogs->last("yes_no"), nullptr);
    EXPECT_EQ(dialogs->last("yes_no")->message, "Delete the 3 selected contacts?");
    ASSERT_EQ(app->db().rows().size(), 1u);
    EXPECT_EQ(app->db().rows()[0].str("callsign"), "K1AC");
    EXPECT_EQ(tree_items(app->log().tree()).size(), 1u);
    EXPECT_EQ(ip().str({app->log().count_label(), "cget", "-text"}), "1 contact");
    // One row: the question of one.
    ip().call({app->log().tree(), "selection", "set", tree_items(app->log().tree())[0]});
    ip().call({app->log().delete_button(), "invoke"});
    EXPECT_EQ(dialogs->last("yes_no")->message, "Delete the selected contact?");
    EXPECT_EQ(app->db().rows().size(), 1u);  // answered no
}

TEST_F(FormRun, UnknownSearchTermIsNamedInTheCountersPlace) {
    start();
    set_field("frequency", "14.074");
    save("K1ABC");
    const std::string entry = app->log().search_entry();
    ip().call({"focus", "-force", entry});
    for (const char* text : {"foo:bar", "dxcc:339"}) {
        ip().call({entry, "delete", 0, "end"});
        ip().call({entry, "insert", 0, text});
        ip().call({"event", "generate", entry, "<KeyRelease>", "-keysym", "a", "-when", "now"});
        pump(10);
        const std::string name = std::string(text).substr(0, std::string(text).find(':'));
        EXPECT_EQ(ip().str({app->log().count_label(), "cget", "-text"}),
                  "Unknown search term " + name +
                      ": (terms: band, mode, call, date, state, county, country, fips, grid, park, qsl)");
    }
    ip().call({"::lb::clear_search"});
    EXPECT_EQ(ip().str({app->log().count_label(), "cget", "-text"}), "1 contact");
}

TEST_F(FormRun, SelectingMyParkMakesTheContactAnActivation) {
    start();
    ASSERT_EQ(field("pota_role"), "Not POTA");
    app->log().set_park_field(ParkField::Mine, "US-1234");  // what "Select My Park…" hands the form
    EXPECT_EQ(field("pota_role"), "Activator");
    EXPECT_EQ(field("my_pota_ref"), "US-1234");
    set_field("pota_role", "Park-to-Park");
    app->log().set_park_field(ParkField::Mine, "US-5678");
    EXPECT_EQ(field("pota_role"), "Park-to-Park");
    set_field("pota_role", "Not POTA");
    app->log().set_park_field(ParkField::Theirs, "US-0001");
    EXPECT_EQ(field("pota_role"), "Not POTA");
}

// ---------------------------------------------------------------- another program holds the log

class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    ~LockHolder() { release(); sqlite3_close(db_); }
    void release() {
        if (held_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        held_ = false;
    }
private:
    sqlite3* db_ = nullptr;
    bool held_ = true;
};

// While the start-up work writes the log (here the countries of 20,000 older contacts, then held
// up by a reader), a save is stored on a worker at once: the window does not wait behind that
// work, the status says only that it saves, and the contact is stored once the work lets it in.
TEST_F(FormRun, SaveDuringTheStartUpWorkIsStoredOnAWorker) {
    {
        std::filesystem::create_directories(data_dir());
        Database db(data_dir() + "/logbook.db");
        Transaction tx(db.conn());
        for (int i = 0; i < 20000; ++i) {
            Contact older;
            older.qso_utc = "2025-05-05 05:05";
            older.callsign = "JA1A" + std::to_string(i);
            older.dxcc = 339;
            older.entity = "Japan";
            db.add(older);
        }
        tx.commit();
        LookupCache made(db.connection());  // as any earlier run leaves the log
    }
    // A reader holds the work's writes back from the start, so the work is under way, whatever
    // the machine's pace, until the reader ends.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((data_dir() + "/logbook.db").c_str(), &reader), SQLITE_OK);
    sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM qsos;", nullptr, nullptr, nullptr);
    wait_for_startup_work = false;
    start();
    ASSERT_FALSE(app->startup_work_done());
    set_field("frequency", "14.074");
    const auto before = std::chrono::steady_clock::now();
    save("K1ABC");
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(status(), "Saving K1ABC\u2026");
    EXPECT_TRUE(app->log().save_pending());
    EXPECT_EQ(field("callsign"), "K1ABC");
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    ASSERT_TRUE(pump_until([&] { return !app->log().save_pending() && app->startup_work_done(); }, 20000)) << status();
    EXPECT_EQ(app->log().messages().text_of("save"), "");
    EXPECT_EQ(status(), "Saved contact with K1ABC");
    EXPECT_EQ(field("callsign"), "");
    size_t saved = 0, japan = 0;
    for (const Row& r : app->db().rows()) {
        saved += r.str("callsign") == "K1ABC";
        japan += r.str("country") == "Japan";
    }
    EXPECT_EQ(saved, 1u);
    EXPECT_EQ(japan, 20000u) << "the start-up work went on after the save";
}

TEST_F(FormRun, SaveUnderAnotherProgramsLockWaitsOnAWorkerAndAFailureStays) {
    start();
    const std::string db_path = data_dir() + "/logbook.db";
    {
        LockHolder other(db_path);
        set_field("frequency", "14.074");
        const auto before = std::chrono::steady_clock::now();
        save("K1ABC");
        // The window did not wait: the form keeps the contact and says what it waits for.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
        EXPECT_EQ(status(), "Saving K1ABC: the log is in use by another program\u2026");
        EXPECT_TRUE(app->log().save_pending());
        EXPECT_EQ(field("callsign"), "K1ABC");
        EXPECT_EQ(ip().str({save_button(), "instate", "disabled"}), "1");
        other.release();
        ASSERT_TRUE(pump_until([&] { return !app->log().save_pending(); }, 10000)) << status();
    }
    EXPECT_EQ(status(), "Saved contact with K1ABC");
    EXPECT_EQ(app->db().rows().size(), 1u);
    EXPECT_EQ(tree_items(app->log().tree()).size(), 1u);
    EXPECT_EQ(field("callsign"), "");
    EXPECT_EQ(ip().str({save_button(), "instate", "disabled"}), "0");

    // Held beyond the store's wait: "NOT saved" with the reason stays on the tab until the next save.
    {
        LockHolder other(db_path);
        set_field("frequency", "14.074");
        save("K1ABD");
        ASSERT_TRUE(pump_until([&] { return !app->log().save_pending(); }, 15000)) << status();
    }
    const std::string line = app->log().messages().text_of("save");
    EXPECT_EQ(line.rfind("Contact with K1ABD was NOT saved: the log is in use by another program", 0), 0u) << line;
    EXPECT_NE(line.find("(15:09 UTC)"), std::string::npos) << line;
    EXPECT_EQ(field("callsign"), "K1ABD");  // nothing typed is lost
    app->status().show("Rig: 14.074 MHz USB");  // the status line moves on; the line stays
    EXPECT_EQ(app->log().messages().text_of("save"), line);
    EXPECT_EQ(ip().str({"winfo", "manager", app->log().messages().frame()}), "pack");
    ip().call({save_button(), "invoke"});
    EXPECT_EQ(status(), "Saved contact with K1ABD");
    EXPECT_EQ(app->log().messages().text_of("save"), "");
    EXPECT_EQ(ip().str({"winfo", "manager", app->log().messages().frame()}), "");
}

// "Update Contact" and "Delete Selected" under the lock: the window goes on (its loop answers
// while the worker waits), the rows and the edit stay until the outcome, and a lock held beyond
// the store's wait leaves the log and the form as they were, with the reason on the tab.
TEST_F(FormRun, UpdateAndDeleteUnderAnotherProgramsLockWaitOnAWorker) {
    start();
    const std::string db_path = data_dir() + "/logbook.db";
    for (const char* call : {"K1AA", "K1AB", "K1AC"}) {
        set_field("frequency", "14.074");
        save(call);
    }
    std::map<std::string, std::string> item_of;  // callsign -> tree item
    for (const Row& r : app->db().rows()) item_of[r.str("callsign")] = std::to_string(r.integer("id"));
    auto edit = [&](const std::string& call) {
        ip().call({app->log().tree(), "selection", "set", item_of.at(call)});
        ip().call({"::lb::edit_selected"});
        ASSERT_TRUE(app->log().editing());
        set_field("frequency", "7.030");
    };
    auto loop_answers = [&] {
        bool answered = false;
        ip().after(0, [&] { answered = true; });
        return pump_until([&] { return answered; }, 1000);
    };
    auto frequency_of = [&](const std::string& call) {
        for (const Row& r : app->db().rows())
            if (r.str("callsign") == call) return r.str("frequency");
        return std::string("(gone)");
    };
    auto pending = [&] { return app->log().save_pending(); };

    // Released once the window shows what waits: each write is stored then.
    edit("K1AA");  // the edit reads the contact: before the lock
    {
        LockHolder other(db_path);
        ip().call({save_button(), "invoke"});
        EXPECT_EQ(status(), "Updating K1AA: the log is in use by another program\u2026");
        EXPECT_TRUE(pending());
        EXPECT_TRUE(loop_answers());
        EXPECT_TRUE(app->log().editing());  // the edit stays until the outcome
        for (const std::string& b : {save_button(), app->log().cancel_button(), app->log().delete_button()})
            EXPECT_EQ(ip().str({b, "instate", "disabled"}), "1") << b;
        ip().call({"::lb::cancel_edit"});  // waits for the update, as every other write does
        EXPECT_TRUE(app->log().editing());
        EXPECT_EQ(status(), "Updating K1AA: the log is in use by another program\u2026");
        other.release();
        ASSERT_TRUE(pump_until([&] { return !pending(); }, 10000)) << status();
    }
    EXPECT_EQ(status(), "Updated contact with K1AA");
    EXPECT_EQ(frequency_of("K1AA"), "7.030");
    EXPECT_FALSE(app->log().editing());
    EXPECT_EQ(ip().str({save_button(), "instate", "disabled"}), "0");
    {
        LockHolder other(db_path);
        // Opening a contact for editing reads it: under the lock the window says so at once.
        ip().call({app->log().tree(), "selection", "set", item_of.at("K1AB")});
        ip().call({"::lb::edit_selected"});
        EXPECT_FALSE(app->log().editing());
        EXPECT_EQ(status(), "The log is in use by another program \u2014 try Edit Selected again in a moment");
        ip().call({app->log().tree(), "selection", "set", tk::list({item_of.at("K1AA"), item_of.at("K1AB")})});
        dialogs->yes_no_answers.push_back(true);
        ip().call({app->log().delete_button(), "invoke"});
        EXPECT_EQ(status(), "Deleting 2 contacts: the log is in use by another program\u2026");
        EXPECT_TRUE(loop_answers());
        EXPECT_EQ(tree_items(app->log().tree()).size(), 3u);  // listed until they are deleted
        other.release();
        ASSERT_TRUE(pump_until([&] { return !pending(); }, 10000)) << status();
    }
    EXPECT_EQ(status(), "Deleted 2 contacts");
    EXPECT_EQ(app->db().rows().size(), 1u);
    EXPECT_EQ(tree_items(app->log().tree()), std::vector<std::string>{item_of.at("K1AC")});
    EXPECT_EQ(ip().str({app->log().count_label(), "cget", "-text"}), "1 contact");

    // Held beyond the store's wait: nothing changes, the form keeps the edit, the reason stays.
    edit("K1AC");
    {
        LockHolder other(db_path);
        ip().call({app->log().tree(), "selection", "set", item_of.at("K1AC")});
        dialogs->yes_no_answers.push_back(true);
        ip().call({app->log().delete_button(), "invoke"});
        ASSERT_TRUE(pending());
        ASSERT_TRUE(pump_until([&] { return !pending(); }, 15000)) << status();
        ip().call({save_button(), "invoke"});
        ASSERT_TRUE(pending());
        ASSERT_TRUE(pump_until([&] { return !pending(); }, 15000)) << status();
    }
    const std::string deleted_line = app->log().messages().text_of("delete");
    EXPECT_EQ(deleted_line.rfind("The selected contact was NOT deleted: the log is in use by another program", 0), 0u)
        << deleted_line;
    const std::string updated_line = app->log().messages().text_of("save");
    EXPECT_EQ(updated_line.rfind("Contact with K1AC was NOT updated: the log is in use by another program", 0), 0u)
        << updated_line;
    EXPECT_EQ(tree_items(app->log().tree()).size(), 1u);
    EXPECT_EQ(frequency_of("K1AC"), "14.074");
    EXPECT_TRUE(app->log().editing());
    EXPECT_EQ(field("frequency"), "7.030");
    ip().call({save_button(), "invoke"});  // the log free again: the same edit is stored
    EXPECT_EQ(status(), "Updated contact with K1AC");
    EXPECT_EQ(frequency_of("K1AC"), "7.030");
    EXPECT_EQ(app->log().messages().text_of("save"), "");
}

TEST_F(FormRun, MessageThatStaysIsDismissedByItsButton) {
    start();
    app->ui().keep("test", "Daily backup of the log failed: disk full");
    EXPECT_EQ(status(), "Daily backup of the log failed: disk full");
    ASSERT_EQ(app->log().messages().lines().size(), 1u);
    const StandingMessages::Line shown = app->log().messages().lines()[0];
    EXPECT_EQ(ip().str({shown.widget, "cget", "-text"}), "Daily backup of the log failed: disk full (15:09 UTC)");
    app->ui().keep("test", "Daily backup of the log failed: disk still full");  // the same failure again: one line
    ASSERT_EQ(app->log().messages().lines().size(), 1u);
    const std::string row = ip().str({"winfo", "parent", app->log().messages().lines()[0].widget});
    ip().call({row + ".dismiss", "invoke"});
    EXPECT_TRUE(app->log().messages().lines().empty());
}

// ---------------------------------------------------------------- the country from the entity

TEST_F(FormRun, ContactsStoredWithAnEntityButNoCountryGetTheirCountryOnce) {
    start();
    Contact c;
    c.qso_utc = "2026-03-14 12:00";
    c.callsign = "JA1ABC";
    c.dxcc = 339;
    c.entity = "Japan";
    app->db().add(c);
    c.callsign = "K1ABC";
    c.dxcc = 291;
    c.entity = "United States";
    app->db().add(c);
    c.callsign = "VE3ABC";
    c.dxcc = 1;
    c.entity = "Canada";
    c.country = "Kanada";  // one the operator gave stays
    app->db().add(c);
    stop();
    start();
    std::map<std::string, std::string> country;
    for (const Row& r : app->db().rows()) country[r.str("callsign")] = r.str("country");
    EXPECT_EQ(country["JA1ABC"], "Japan");
    EXPECT_EQ(country["K1ABC"], "United States of America");
    EXPECT_EQ(country["VE3ABC"], "Kanada");
    // The world map counts them.
    std::vector<std::string> worked;
    for (const WorkedArea& a : app->db().countries_worked()) worked.push_back(a.key);
    EXPECT_NE(std::find(worked.begin(), worked.end(), "Japan"), worked.end());
}

}  // namespace
