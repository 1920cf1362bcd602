// Editing a logged contact, the log search and the virtual log list in the real window: the real
// handlers, buttons and key bindings, checked against the store and the tree view.
#include <fstream>
#include <sstream>

#include <sqlite3.h>

#include "log/log_list_view.h"
#include "support/app_fixture.h"

namespace {

class LogEditTest : public AppTest {
protected:
    std::string notes_text() { return ip().str({app->log().notes(), "get"}); }
    void set_notes(const std::string& s) {
        ip().call({app->log().notes(), "delete", 0, "end"});
        ip().call({app->log().notes(), "insert", 0, s});
    }
    std::string count_text() { return ip().str({app->log().count_label(), "cget", "-text"}); }
    long long save(const std::string& call, const std::string& freq, const std::string& mode = "SSB") {
        set_field("callsign", call);
        set_field("frequency", freq);
        set_field("mode", mode);
        ip().call({"::lb::save_qso"});
        return app->db().last_insert_id();
    }
    void select(long long id) { ip().call({app->log().tree(), "selection", "set", std::to_string(id)}); }
    std::string title() { return ip().str({app->log().form_frame(), "cget", "-text"}); }
    std::string save_text() { return ip().str({app->log().save_button(), "cget", "-text"}); }
    bool cancel_shown() { return ip().call({"winfo", "manager", app->log().cancel_button()}).text() == "grid"; }
    void search(const std::string& text) {
        ip().call({"focus", "-force", app->log().search_entry()});
        ip().call({app->log().search_entry(), "delete", 0, "end"});
        ip().call({app->log().search_entry(), "insert", 0, text});
        ip().call({"event", "generate", app->log().search_entry(), "<KeyRelease>", "-keysym", "a", "-when", "now"});
        pump(10);
    }
    std::vector<std::string> listed_calls() {
        std::vector<std::string> out;
        for (const std::string& item : tree_items(app->log().tree())) out.push_back(tree_values(app->log().tree(), item)[1]);
        return out;
    }
};

TEST_F(LogEditTest, EditSelectedLoadsUpdatesTheSameRowAndReturnsToNewQso) {
    start();
    set_field("pota_role", "Hunter");
    set_field("their_pota_ref", "us-1234");
    set_notes("first");
    const long long id = save("k1abc", "14.074", "FT8");
    set_field("pota_role", "Not POTA");
    save("w1aw", "7.030", "CW");
    const std::string created = app->db().get_qso(id)->str("created_at");
    set_field("callsign", "K9TYPED");  // what the form held before the edit

    select(id);
    ip().call({"::lb::edit_selected"});
    EXPECT_TRUE(app->log().editing());
    EXPECT_EQ(title(), "Edit QSO");
    EXPECT_EQ(save_text(), "Update Contact");
    EXPECT_TRUE(cancel_shown());
    EXPECT_EQ(var("::lb::status"), "Editing contact with K1ABC from 2026-03-14 15:09");
    EXPECT_EQ(field("callsign"), "K1ABC");
    EXPECT_EQ(field("frequency"), "14.074");
    EXPECT_EQ(field("mode"), "FT8");
    EXPECT_EQ(field("pota_role"), "Hunter");
    EXPECT_EQ(field("their_pota_ref"), "US-1234");
    EXPECT_EQ(notes_text(), "first");

    // The same validation and normalisation as a save.
    set_field("callsign", "  ja1xyz ");
    set_field("frequency", "21.074");
    set_field("fips", "09-003");
    set_notes("[exec rm -rf] $x {y} '; DROP TABLE qsos; --");
    ip().call({app->log().save_button(), "invoke"});
    EXPECT_EQ(var("::lb::status"), "Updated contact with JA1XYZ");
    EXPECT_FALSE(app->log().editing());
    EXPECT_EQ(title(), "New QSO");
    EXPECT_EQ(save_text(), "Save Contact");
    EXPECT_FALSE(cancel_shown());
    // The form holds again what it held before the edit.
    EXPECT_EQ(field("callsign"), "K9TYPED");
    EXPECT_EQ(field("mode"), "CW");
    auto r = app->db().get_qso(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->str("callsign"), "JA1XYZ");
    EXPECT_EQ(r->str("band"), "15m");
    EXPECT_EQ(r->str("fips"), "09003");
    EXPECT_EQ(r->str("notes"), "[exec rm -rf] $x {y} '; DROP TABLE qsos; --");
    EXPECT_EQ(r->str("lookup_source"), "automatic/manual");
    EXPECT_EQ(r->str("created_at"), created);
    EXPECT_EQ(app->db().rows().size(), 2u);
    EXPECT_EQ(tree_values(app->log().tree(), std::to_string(id))[1], "JA1XYZ");
    EXPECT_EQ(tree_values(app->log().tree(), std::to_string(id))[3], "15m");
    EXPECT_EQ(count_text(), "2 contacts");
}

TEST_F(LogEditTest, CancelAndEscapeRestoreTheFormWithoutWriting) {
    start();
    const long long id = save("K1ABC", "14.074");
    set_field("callsign", "K9TYPED");
    set_field("frequency", "3.5");
    set_notes("half typed");
    for (const char* how : {"button", "escape"}) {
        SCOPED_TRACE(how);
        // A double-click on the row.
        pump(20);
        auto box = ip().call({app->log().tree(), "bbox", std::to_string(id)}).elements();
        ASSERT_EQ(box.size(), 4u);
        const long long x = box[0].as_int() + 20, y = box[1].as_int() + box[3].as_int() / 2;
        for (int click = 0; click < 2; ++click) {
            ip().call({"event", "generate", app->log().tree(), "<ButtonPress-1>", "-x", x, "-y", y, "-time", 1000 + click});
            ip().call({"event", "generate", app->log().tree(), "<ButtonRelease-1>", "-x", x, "-y", y, "-time", 1001 + click});
        }
        pump(10);
        ASSERT_TRUE(app->log().editing());
        EXPECT_EQ(field("callsign"), "K1ABC");
        set_field("callsign", "CHANGED");
        if (std::string(how) == "button") {
            ip().call({app->log().cancel_button(), "invoke"});
        } else {
            const std::string entry = app->log().callsign_entry();
            ip().call({"focus", "-force", entry});
            ip().call({"event", "generate", entry, "<Escape>", "-when", "now"});
        }
        EXPECT_FALSE(app->log().editing());
        EXPECT_EQ(title(), "New QSO");
        EXPECT_EQ(field("callsign"), "K9TYPED");
        EXPECT_EQ(field("frequency"), "3.5");
        EXPECT_EQ(notes_text(), "half typed");
        EXPECT_EQ(app->db().get_qso(id)->str("callsign"), "K1ABC");
    }
}

TEST_F(LogEditTest, RefusedVanishedAndFailedUpdatesKeepTheForm) {
    start();
    const long long id = save("K1ABC", "14.074");
    select(id);
    ip().call({"::lb::edit_selected"});

    // A form problem: the warning of a save, still editing, nothing written.
    set_field("callsign", "  ");
    ip().call({"::lb::save_qso"});
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_EQ(dialogs->shown.back().kind, "warning");
    EXPECT_TRUE(app->log().editing());
    EXPECT_EQ(app->db().get_qso(id)->str("callsign"), "K1ABC");

    // The store refuses the update.
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(app->db().conn(),
                           "CREATE TRIGGER refuse BEFORE UPDATE ON qsos BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;",
                           nullptr, nullptr, &err),
              SQLITE_OK);
    set_field("callsign", "W1AW");
    ip().call({"::lb::save_qso"});
    EXPECT_EQ(var("::lb::status").rfind("Contact with W1AW was NOT updated: ", 0), 0u) << var("::lb::status");
    EXPECT_NE(var("::lb::status").find("disk I/O error"), std::string::npos);
    EXPECT_TRUE(app->log().editing());
    EXPECT_EQ(field("callsign"), "W1AW");
    EXPECT_EQ(app->db().get_qso(id)->str("callsign"), "K1ABC");
    ASSERT_EQ(sqlite3_exec(app->db().conn(), "DROP TRIGGER refuse", nullptr, nullptr, &err), SQLITE_OK);

    // Deleted meanwhile (as by a second running copy): nothing written, the form kept.
    app->db().remove(id);
    ip().call({"::lb::save_qso"});
    EXPECT_EQ(var("::lb::status"), "Contact with W1AW was NOT updated: the contact no longer exists");
    EXPECT_TRUE(app->log().editing());
    EXPECT_EQ(field("callsign"), "W1AW");
    EXPECT_TRUE(app->db().rows().empty());
    EXPECT_TRUE(tree_items(app->log().tree()).empty());
    EXPECT_EQ(count_text(), "0 contacts");
}

TEST_F(LogEditTest, SearchNarrowsTheListAndStaysAcrossSavesEditsAndDeletes) {
    start();
    save("K1ABC", "14.074", "FT8");
    const long long w1 = save("W1AW", "7.030", "CW");
    save("W1XYZ", "14.200", "SSB");
    // Metacharacters of SQL patterns in the notes: a callsign cannot hold them.
    ip().call({app->log().notes(), "insert", 0, "50%_OFF"});
    save("K3OFF", "14.200", "SSB");
    EXPECT_EQ(count_text(), "4 contacts");

    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"band:20m", {"K3OFF", "W1XYZ", "K1ABC"}},
        {"call:W1*", {"W1XYZ", "W1AW"}},
        {"mode:cw", {"W1AW"}},
        {"w1 band:20m", {"W1XYZ"}},
        {"%_", {"K3OFF"}},
        {"date:2026-03", {"K3OFF", "W1XYZ", "W1AW", "K1ABC"}},
        {"[exec]", {}},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        search(text);
        EXPECT_EQ(listed_calls(), want);
        EXPECT_EQ(count_text(), std::to_string(want.size()) + " of 4 contacts");
    }

    search("call:W1*");
    save("K2NEW", "14.074");
    EXPECT_EQ(var("::lb::status"), "Saved contact with K2NEW (hidden by the search)");
    EXPECT_EQ(count_text(), "2 of 5 contacts");
    save("W1NEW", "14.074");
    EXPECT_EQ(var("::lb::status"), "Saved contact with W1NEW");
    EXPECT_EQ(listed_calls(), (std::vector<std::string>{"W1NEW", "W1XYZ", "W1AW"}));

    // An edit that leaves the search's reach leaves the list; a delete leaves the counter.
    select(w1);
    ip().call({"::lb::edit_selected"});
    set_field("callsign", "K3MOVED");
    ip().call({"::lb::save_qso"});
    EXPECT_EQ(listed_calls(), (std::vector<std::string>{"W1NEW", "W1XYZ"}));
    EXPECT_EQ(count_text(), "2 of 6 contacts");
    select(app->db().last_insert_id());
    dialogs->yes_no_answers.push_back(true);
    ip().call({"::lb::delete_selected"});
    EXPECT_EQ(listed_calls(), (std::vector<std::string>{"W1XYZ"}));
    EXPECT_EQ(count_text(), "1 of 5 contacts");

    // Export Shown writes the shown contacts; Export ADIF still the whole log.
    const std::string shown_path = data_dir() + "/shown.adi", all_path = data_dir() + "/all.adi";
    dialogs->file_answers.push_back(shown_path);
    ip().call({"::lb::export_shown"});
    dialogs->file_answers.push_back(all_path);
    ip().call({"::lb::export_adif"});
    ASSERT_TRUE(ip().pump_until([&] { return !app->log().exporting(); }, 20000));  // the export worker
    auto slurp = [](const std::string& p) { std::ifstream in(p); std::stringstream s; s << in.rdbuf(); return s.str(); };
    const std::string shown = slurp(shown_path), all = slurp(all_path);
    EXPECT_NE(shown.find("<CALL:5>W1XYZ"), std::string::npos);
    EXPECT_EQ(shown.find("K1ABC"), std::string::npos);
    EXPECT_NE(all.find("K1ABC"), std::string::npos);
    EXPECT_NE(all.find("K3MOVED"), std::string::npos);

    ip().call({"::lb::clear_search"});
    EXPECT_EQ(count_text(), "5 contacts");
    EXPECT_EQ(listed_calls().size(), 5u);

    // Ctrl+F puts the cursor in the search entry from another tab.
    ip().call({app->pages().tabs, "select", app->pages().map_tab});
    ip().call({"focus", "-force", "."});
    // The server's focus events for the forced focus arrive before the key, so none of them
    // moves the focus after the key put it in the search entry.
    ASSERT_TRUE(pump_until([&] { return ip().str({"focus"}) == "."; }));
    pump(30);
    ip().call({"event", "generate", ".", "<Control-f>", "-when", "now"});
    // The focus moves once the display has told the window it holds the input focus.
    EXPECT_TRUE(pump_until([&] { return ip().str({"focus"}) == app->log().search_entry(); }, 5000)) << ip().str({"focus"});
    EXPECT_EQ(ip().str({app->pages().tabs, "select"}), app->pages().log_tab);
}

// The tree holds one screenful; scrolling reaches every contact, and selection, delete and the
// card maker's selected contact work on a contact far down the list.
TEST_F(LogEditTest, VirtualListReachesEveryContact) {
    start();
    for (int i = 0; i < 300; ++i) {
        Contact c;
        c.qso_utc = "2026-01-01 00:00";
        c.callsign = "K" + std::to_string(i) + "AA";
        app->db().add(c);
    }
    app->log().refresh_log();
    pump(50);
    EXPECT_EQ(count_text(), "300 contacts");
    const size_t page = tree_items(app->log().tree()).size();
    EXPECT_LT(page, 300u);
    EXPECT_GT(page, 0u);
    EXPECT_EQ(listed_calls().front(), "K299AA");  // equal times: higher id first
    ip().call({"::lb::log_list_yview", "moveto", 1.0});
    EXPECT_EQ(listed_calls().back(), "K0AA");
    // The last row lies inside the tree's window.
    const std::string last = tree_items(app->log().tree()).back();
    EXPECT_EQ(ip().call({app->log().tree(), "bbox", last}).elements().size(), 4u);
    select(1);
    ip().call({"::lb::log_list_yview", "moveto", 0.0});
    ASSERT_TRUE(app->log().selected_contact());
    EXPECT_EQ(app->log().selected_contact()->callsign, "K0AA");
    dialogs->yes_no_answers.push_back(true);
    ip().call({"::lb::delete_selected"});
    EXPECT_FALSE(app->db().get_qso(1));
    EXPECT_EQ(count_text(), "299 contacts");
    // Keys move the selection past the screenful.
    ip().call({"focus", "-force", app->log().tree()});
    select(300);
    for (size_t i = 0; i < page + 3; ++i) ip().call({"event", "generate", app->log().tree(), "<Down>", "-when", "now"});
    EXPECT_EQ(app->log().selected_contact()->callsign, "K" + std::to_string(299 - (page + 3)) + "AA");
}

// A save while the map tab is hidden leaves the map stale; showing the tab redraws it.
TEST_F(LogEditTest, MapRedrawWaitsForItsTab) {
    start();
    show_page(app->pages().map_tab);  // built once, then hidden again
    show_page(app->pages().log_tab);
    pump(20);
    set_field("fips", "09003");
    save("K1ABC", "14.074");
    EXPECT_TRUE(app->map().stale());
    ip().call({app->pages().tabs, "select", app->pages().map_tab});
    EXPECT_TRUE(pump_until([&] { return !app->map().stale(); }));
}

}  // namespace

namespace {

// While a large log is read the list holds only its newest rows: the same contact saved again is
// still asked about when the one logged before is among the rows not read yet.
TEST_F(LogEditTest, SameContactDuringTheReadIsAskedAboutWhereverItIsInTheLog) {
    {
        Database db((std::filesystem::path(data_dir()) / "logbook.db").string());
        std::vector<Contact> log(20300);
        for (size_t i = 0; i < log.size(); ++i) {
            log[i].qso_utc = "2030-01-01 00:00";  // all newer than the clock's day: listed first
            log[i].callsign = "K" + std::to_string(i) + "AB";
            log[i].band = "20m";
            log[i].mode = "FT8";
        }
        log.back().qso_utc = "2026-03-14 15:08";  // the oldest: read last
        log.back().callsign = "W1DUP";
        log.back().band = "20m";
        log.back().mode = "SSB";
        db.add_contacts(log);
    }
    start();
    app->log().refresh_log();  // a read from the start, as at start-up
    ASSERT_TRUE(app->log().list().loading());
    ASSERT_FALSE(app->log().list().model().contains(20300));
    dialogs->yes_no_answers.push_back(false);
    save("w1dup", "14.200");
    ASSERT_NE(dialogs->last("yes_no"), nullptr);
    EXPECT_EQ(dialogs->last("yes_no")->message, "W1DUP was logged on 20m SSB 1 min ago. Save it again?");
    EXPECT_EQ(app->db().contact_count(), 20300);  // no: nothing stored
    ASSERT_TRUE(pump_until([&] { return !app->log().list().loading(); }, 30000));
}

TEST_F(LogEditTest, LargeLogShowsItsNewestContactsAtOnceAndReadsTheRestInSlices) {
    const size_t n = 30000;
    {
        Database db((std::filesystem::path(data_dir()) / "logbook.db").string());
        std::vector<Contact> log(n);
        for (size_t i = 0; i < n; ++i) {
            // Times out of id order, and ties, as a real log has after imports.
            const size_t minute = (i * 7919) % 20000;
            char utc[32];
            std::snprintf(utc, sizeof utc, "2025-%02zu-%02zu %02zu:%02zu", 1 + minute / 1600 % 12, 1 + minute / 60 % 28,
                          minute / 60 % 24, minute % 60);
            log[i].qso_utc = utc;
            log[i].callsign = "K" + std::to_string(i) + "AB";
            log[i].band = "20m";
            log[i].mode = "FT8";
        }
        db.add_contacts(log);
    }
    start();
    // More than the list reads in one go: the newest contacts first, the rest in slices.
    const LogListing all = app->db().log_listing();
    ASSERT_EQ(all.size(), n);
    const std::vector<std::string> first = tree_items(app->log().tree());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), std::string(all.cell(0, 0)));
    // The window answers meanwhile; then every contact is listed in the store's order.
    ASSERT_TRUE(pump_until([&] { return !app->log().list().loading(); }, 30000));
    EXPECT_EQ(listed_count(), n);
    const std::vector<long long> ids = app->log().list().model().shown_ids();
    ASSERT_EQ(ids.size(), n);
    for (size_t i = 0; i < n; i += 997) EXPECT_EQ(std::to_string(ids[i]), std::string(all.cell(i, 0))) << i;
    EXPECT_EQ(std::to_string(ids.back()), std::string(all.cell(n - 1, 0)));
    EXPECT_EQ(ip().str({app->log().count_label(), "cget", "-text"}), std::to_string(n) + " contacts");

    // A contact saved while the list is read, and a read begun again over one under way (whose
    // answer then counts for nothing): the list ends whole, the new contact first.
    app->log().refresh_log();
    ASSERT_TRUE(app->log().list().loading());
    const long long fresh = save("N1NEW", "14.074");
    ip().update();
    app->log().refresh_log();
    ASSERT_TRUE(pump_until([&] { return !app->log().list().loading(); }, 30000));
    EXPECT_EQ(listed_count(), n + 1);
    EXPECT_EQ(app->log().list().model().shown_ids().front(), fresh);

    // Edits and deletes during a read, of contacts the read has passed and of ones still ahead of
    // it, a contact saved and deleted again and a contact edited twice: the list ends exactly as the
    // store has it, in order, each contact once, under a search too.
    for (const char* term : {"", "K1"}) {
        SCOPED_TRACE(term);
        search(term);
        app->log().refresh_log();
        ASSERT_TRUE(app->log().list().loading());
        auto edit = [&](long long id, const char* utc) {
            Contact c = *app->db().contact(id);
            c.qso_utc = utc;
            c.callsign += "X";
            ASSERT_TRUE(app->db().update(id, c));
            app->log().list().contact_changed(id);
        };
        auto remove = [&](long long id) {
            app->db().remove(id);
            app->log().list().contact_removed(id);
        };
        edit(20, "2030-01-01 00:00");  // to the top
        remove(static_cast<long long>(n) - 5);
        for (int turns = 0; turns < 8 && app->log().list().loading(); ++turns) ip().do_one_event(true);
        edit(10, "2000-01-01 00:00");  // to the bottom
        edit(static_cast<long long>(n) - 10, "2030-01-02 00:00");
        remove(30);
        const long long passing = save("N2GONE", "7.074");
        remove(passing);
        edit(20, "2030-01-03 00:00");  // again: the last edit counts
        save("N3LATE", "21.074");
        ASSERT_TRUE(pump_until([&] { return !app->log().list().loading(); }, 30000));
        LogListModel want;
        want.set_search(term);
        want.reset(app->db().log_listing());
        EXPECT_EQ(app->log().list().model().shown_ids(), want.shown_ids());
        EXPECT_EQ(app->log().list().model().total(), want.total());
        for (size_t i = 0; i < want.shown(); i += 1009)
            for (size_t c = 0; c < LogListing::kColumns; ++c)
                EXPECT_EQ(app->log().list().model().cell(i, c), want.cell(i, c)) << i << " " << c;
        EXPECT_EQ(count_text(), want.count_text());
    }
    search("");
}

}  // namespace
