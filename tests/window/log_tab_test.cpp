/*
 * Drives the log tab of a running window through its Tcl commands, variables and widgets, then
 * compares the form, the store's rows and the tree. Tests that need the window call start() first,
 * fill the fields and run a command such as ::lb::save_qso. Questions and warnings land in the
 * fixture's dialogs object, where a yes or no must be queued before the command that asks. The
 * normalisation and count text tests call the plain functions without a window.
 */
#include "platform/text.h"
#include <sqlite3.h>

#include "contacts/contact_form.h"
#include "support/app_fixture.h"

namespace {

class LogTabTest : public AppTest {
protected:
    std::string notes_text() { return ip().str({app->log().notes(), "get"}); }
    // Insert adds to what the widget already holds, so the old text is deleted first. The text
    // travels as one word of the call, so brackets and dollar signs in it are not run as script.
    void set_notes(const std::string& s) {
        ip().call({app->log().notes(), "delete", 0, "end"});
        ip().call({app->log().notes(), "insert", 0, s});
    }
    void press(const std::string& cmd) { ip().call({cmd}); }
    std::string count_text() { return ip().str({app->log().count_label(), "cget", "-text"}); }
};

TEST_F(LogTabTest, StartsEmptyWithDefaults) {
    start();
    EXPECT_EQ(field("qso_utc"), "2026-03-14 15:09");
    EXPECT_EQ(field("mode"), "SSB");
    EXPECT_EQ(field("rst_sent"), "59");
    EXPECT_EQ(field("country"), "United States of America");
    EXPECT_EQ(field("pota_role"), "Not POTA");
    // This is the text of a Tcl list: the braces group the two words of Not POTA into one element
    // and are not part of the value.
    EXPECT_EQ(ip().call({app->pages().log_tab + ".pota.role", "cget", "-values"}).text(),
              "{Not POTA} Activator Hunter Park-to-Park");
    EXPECT_EQ(count_text(), "0 contacts");
    EXPECT_EQ(ip().str({app->log().pota_db_status(), "cget", "-text"}), "Park database: 0 parks");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data_dir()) / "logbook.db"));
}

TEST_F(LogTabTest, SaveNormalisesStoresAndResetsTheForm) {
    start();
    set_field("callsign", "  k1abc ");
    set_field("frequency", " 14.074 ");
    set_field("mode", "ft8");
    set_field("grid", "fn31pr");
    set_field("state", "ct");
    set_field("county", " Hartford ");
    set_field("fips", "9-003");
    set_field("pota_role", "Hunter");
    set_field("my_pota_ref", " us-0001 ");
    set_field("their_pota_ref", "us-1234");
    set_notes("  first contact ");
    // The form opened at 15:09 and its time field is not touched. After the move of three minutes
    // both the stored contact and the emptied form read 15:12, so the time shown at opening is not
    // what gets logged.
    clock->set(instant + std::chrono::minutes(3));
    press("::lb::save_qso");

    EXPECT_EQ(var("::lb::status"), "Saved contact with K1ABC");
    auto rows = app->db().rows();
    ASSERT_EQ(rows.size(), 1u);
    const Row& r = rows[0];
    EXPECT_EQ(r.str("callsign"), "K1ABC");
    EXPECT_EQ(r.str("frequency"), "14.074");
    // The form is given no band; 20m follows from the frequency 14.074.
    EXPECT_EQ(r.str("band"), "20m");
    EXPECT_EQ(r.str("mode"), "FT8");
    EXPECT_EQ(r.str("grid"), "FN31PR");
    EXPECT_EQ(r.str("state"), "CT");
    EXPECT_EQ(r.str("county"), "Hartford");
    // The dash goes, leaving 9003, and a zero in front fills the code to five digits.
    EXPECT_EQ(r.str("fips"), "09003");
    EXPECT_EQ(r.str("notes"), "first contact");
    EXPECT_EQ(r.str("lookup_source"), "automatic/manual");
    EXPECT_EQ(r.str("my_pota_ref"), "US-0001");
    EXPECT_EQ(r.str("their_pota_ref"), "US-1234");

    // Kept for the next contact: mode, reports, country, role and own park.
    EXPECT_EQ(field("mode"), "ft8");
    EXPECT_EQ(field("pota_role"), "Hunter");
    // The kept fields stay as they were typed, blanks and lower case included. Normalised values
    // go into the stored contact, not back into the form.
    EXPECT_EQ(field("my_pota_ref"), " us-0001 ");
    EXPECT_EQ(field("country"), "United States of America");
    for (const char* k : {"callsign", "frequency", "grid", "state", "county", "fips", "their_pota_ref"})
        EXPECT_EQ(field(k), "") << k;
    EXPECT_EQ(notes_text(), "");
    EXPECT_EQ(field("qso_utc"), "2026-03-14 15:12");
    EXPECT_EQ(count_text(), "1 contact");
    auto items = tree_items(app->log().tree());
    ASSERT_EQ(items.size(), 1u);
    // A tree item is named after the row's id, which lets a test go from a listed line straight to
    // its contact in the store.
    EXPECT_EQ(items[0], r.str("id"));
    EXPECT_EQ(tree_values(app->log().tree(), items[0]),
              (std::vector<std::string>{"2026-03-14 15:12", "K1ABC", "14.074", "20m", "FT8", "59", "59", "FN31PR",
                                        "CT", "Hartford", "United States of America", "US-0001", "US-1234", ""}));
}

TEST_F(LogTabTest, ValidationStopsTheSaveAndKeepsTheForm) {
    struct Case {
        const char* call;
        const char* role;
        const char* my;
        const char* their;
        const char* title;
        const char* message;
    };
    // The first case also lacks the activator's park number, yet the warning is about the
    // callsign: that check comes first. In the second case a park number of one blank counts as
    // missing.
    const Case cases[] = {
        {"  ", "Activator", "", "", "Required", "Callsign is required."},
        {"K1A", "Activator", " ", "US-1", "POTA", "Enter your POTA number for an activation."},
        {"K1A", "Hunter", "US-1", "", "POTA", "Enter the activator's POTA number."},
        {"K1A", "Park-to-Park", "US-1", "", "POTA", "Park-to-Park contacts require both POTA numbers."},
        {"K1A", "Park-to-Park", "", "US-2", "POTA", "Park-to-Park contacts require both POTA numbers."},
    };
    start();
    for (const Case& c : cases) {
        set_field("callsign", c.call);
        set_field("pota_role", c.role);
        set_field("my_pota_ref", c.my);
        set_field("their_pota_ref", c.their);
        press("::lb::save_qso");
        const ShownDialog* d = dialogs->last("warning");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->title, c.title);
        EXPECT_EQ(d->message, c.message);
        EXPECT_EQ(field("callsign"), c.call);
        // Emptied in each round, so a case that raises no warning fails on the null check instead
        // of passing on the warning of the case before.
        dialogs->shown.clear();
    }
    EXPECT_TRUE(app->db().rows().empty());
    // A refused form is reported by the dialog alone; the status bar keeps its text from start-up.
    EXPECT_EQ(var("::lb::status"), "Ready");
}

TEST_F(LogTabTest, FipsAndModeNormalisation) {
    // Digits are kept and short codes filled with zeros on the left: 6037 becomes 06037. Six
    // digits are not cut. Blank input stays empty, but abc is not blank and has no digits, so it
    // is filled up to 00000.
    const std::pair<const char*, const char*> fips[] = {
        {"6037", "06037"}, {"06-037", "06037"}, {"123456", "123456"}, {"  ", ""}, {"abc", "00000"}};
    for (const auto& [in, want] : fips) EXPECT_EQ(normalize_fips(in), want) << in;
    // Only some of the form's fields are passed. One that is left out, such as the frequency, does
    // not stop the contact from being built.
    auto d = build_contact({{"qso_utc", "2026-03-14 15:09"}, {"callsign", "k1"}, {"mode", "  "}, {"pota_role", "Not POTA"}, {"my_pota_ref", "x"}}, "");
    ASSERT_TRUE(d.contact);
    EXPECT_EQ(d.contact->mode, "");  // no mode typed: stored empty
    EXPECT_EQ(d.contact->my_pota_ref, "X");  // saved without a check for Not POTA
}

TEST_F(LogTabTest, WorkedBeforeTexts) {
    start();
    // With false the result goes only to the text under the form; with true a dialog reports it as
    // well.
    app->log().check_worked_before(false);
    EXPECT_EQ(var("::lb::worked_before"), "Enter a callsign to check previous contacts.");
    app->log().check_worked_before(true);
    ASSERT_NE(dialogs->last("info"), nullptr);
    EXPECT_EQ(dialogs->last("info")->message, "Enter a callsign first.");

    set_field("callsign", " w1aw ");
    // The callsign is trimmed and put in upper case before the lookup, so the field's " w1aw " is
    // reported as W1AW.
    app->log().check_worked_before(true);
    // The entity note follows the first part (tests/window/dxcc_window_test.cpp).
    EXPECT_EQ(var("::lb::worked_before").rfind("NEW STATION: No previous contacts with W1AW.", 0), 0u);
    EXPECT_EQ(ip().str({app->log().worked_label(), "cget", "-foreground"}), "#9a5a00");
    EXPECT_EQ(dialogs->last("info")->title, "Worked Before?");

    Contact c;
    c.qso_utc = "2026-01-01 10:00";
    c.callsign = "W1AW";
    c.band = "20m";
    c.mode = "";
    // Added straight to the store, without a save in the form. The next check finds it, so the
    // answer is read from the store and not from the list in the window.
    app->db().add(c);
    app->log().check_worked_before(false);
    EXPECT_EQ(var("::lb::worked_before")
                  .rfind("WORKED BEFORE: 1 QSO \u2022 Last: 2026-01-01 10:00 \u2022 Bands: 20m \u2022 Modes: \u2014", 0),
              0u);
    EXPECT_EQ(ip().str({app->log().worked_label(), "cget", "-foreground"}), "#16713a");
    // The same struct is changed and added as a second row. The last contact is now the one of
    // February, and the empty mode of the first shows as nothing before the comma in ",CW"; when
    // it was the only mode, a dash stood for it.
    c.qso_utc = "2026-02-01 10:00";
    c.band = "40m";
    c.mode = "CW";
    app->db().add(c);
    app->log().check_worked_before(false);
    EXPECT_EQ(var("::lb::worked_before")
                  .rfind("WORKED BEFORE: 2 QSOs \u2022 Last: 2026-02-01 10:00 \u2022 Bands: 20m,40m \u2022 Modes: ,CW", 0),
              0u);
}

TEST_F(LogTabTest, FocusOutChecksWithoutDialog) {
    start();
    ip().call({"focus", "-force", app->log().callsign_entry()});
    ip().update();
    set_field("callsign", "N0CALL");
    // Moving the focus away from the callsign entry is what starts the check. The update after it
    // lets Tk deliver the focus events before the text is read.
    ip().call({"focus", "-force", app->log().notes()});
    ip().update();
    EXPECT_EQ(var("::lb::worked_before").rfind("NEW STATION: No previous contacts with N0CALL.", 0), 0u);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(LogTabTest, CounterAndDelete) {
    start();
    for (const char* call : {"A1", "B2", "C3"}) {
        set_field("callsign", call);
        // Set again for each contact because a save resets the time field. With three equal times
        // the order falls to the later save, so the list reads C3, B2, A1 and items[1] is B2.
        set_field("qso_utc", "2026-01-01 00:00");
        press("::lb::save_qso");
    }
    EXPECT_EQ(count_text(), "3 contacts");
    auto items = tree_items(app->log().tree());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(tree_values(app->log().tree(), items[0])[1], "C3");  // equal times: later save first

    press("::lb::delete_selected");  // nothing selected: nothing happens
    EXPECT_TRUE(dialogs->shown.empty());

    ip().call({app->log().tree(), "selection", "set", items[1]});
    // The answer must be queued before the command runs, since the question is asked inside it. A
    // no leaves all three rows in place.
    dialogs->yes_no_answers.push_back(false);
    press("::lb::delete_selected");
    EXPECT_EQ(dialogs->last("yes_no")->message, "Delete the selected contact?");
    EXPECT_EQ(app->db().rows().size(), 3u);

    ip().call({app->log().tree(), "selection", "set", items[1]});
    dialogs->yes_no_answers.push_back(true);
    press("::lb::delete_selected");
    EXPECT_EQ(app->db().rows().size(), 2u);
    EXPECT_EQ(count_text(), "2 contacts");
    EXPECT_FALSE(app->db().get_qso(std::stoll(items[1])).has_value());
}

TEST_F(LogTabTest, HostileTextIsStoredAndShownExactly) {
    start();
    // A marker: if any of the text below were run as Tcl, its set command would change this
    // variable. The open brace and the quotes in the text would also break a command or list put
    // together by plain joining.
    ip().set_var("::x", "untouched");
    const std::string evil = "[set ::x pwned] $x {a\\b \"q\" 'r'; ";
    const std::string call = "K1ABC";
    // A callsign of Tcl text is refused (it cannot be a callsign); nothing of it runs.
    set_field("callsign", evil);
    press("::lb::save_qso");
    EXPECT_EQ(ip().get_var("::x"), "untouched");
    ASSERT_NE(dialogs->last("warning"), nullptr);
    EXPECT_EQ(dialogs->last("warning")->title, "Callsign");
    EXPECT_TRUE(app->db().rows().empty());
    set_field("callsign", "k1abc");
    set_field("county", evil);
    set_field("country", evil);
    set_notes(evil + "\nline two");
    press("::lb::save_qso");
    EXPECT_EQ(ip().get_var("::x"), "untouched");
    auto rows = app->db().rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].str("callsign"), call);
    // Stored character for character, apart from the blank at the end, which is trimmed as in any
    // other field of the form.
    EXPECT_EQ(rows[0].str("county"), "[set ::x pwned] $x {a\\b \"q\" 'r';");
    EXPECT_EQ(var("::lb::status"), "Saved contact with " + call + " (no frequency: band Other)");
    auto values = tree_values(app->log().tree(), tree_items(app->log().tree()).at(0));
    EXPECT_EQ(values[1], call);
    // Column 10, counted from 0, is the country; column 1 is the callsign.
    EXPECT_EQ(values[10], "[set ::x pwned] $x {a\\b \"q\" 'r';");
    // Unlike a save, the worked-before check does not refuse this text. It looks it up as it would
    // a callsign and reports a new station.
    set_field("callsign", evil);
    app->log().check_worked_before(false);
    EXPECT_EQ(ip().get_var("::x"), "untouched");
    EXPECT_NE(var("::lb::worked_before").find("NEW STATION"), std::string::npos);
    set_field("callsign", " k1abc");
    app->log().check_worked_before(false);
    EXPECT_NE(var("::lb::worked_before").find("WORKED BEFORE: 1 QSO"), std::string::npos);
}

TEST_F(LogTabTest, StoreFailureKeepsTheFormAndSaysSo) {
    start();
    // A trigger refuses the insert the way a full or damaged file would.
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(app->db().conn(),
                           "CREATE TRIGGER refuse BEFORE INSERT ON qsos BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;",
                           nullptr, nullptr, &err),
              SQLITE_OK);
    // After the refused insert the form must still hold the contact, as it is the only copy of
    // what was typed. The status names the callsign and carries SQLite's own message.
    set_field("callsign", "K9LOST");
    set_notes("keep me");
    press("::lb::save_qso");
    EXPECT_NE(var("::lb::status").find("K9LOST was NOT saved"), std::string::npos) << var("::lb::status");
    EXPECT_NE(var("::lb::status").find("disk I/O error"), std::string::npos);
    EXPECT_EQ(field("callsign"), "K9LOST");
    EXPECT_EQ(notes_text(), "keep me");

    // Any other store failure in an action reaches the status bar through the background-error path.
    ASSERT_EQ(sqlite3_exec(app->db().conn(), "DROP TABLE qsos", nullptr, nullptr, &err), SQLITE_OK);
    // Run from the event loop, the failing command has no caller to take its error, so Tcl hands
    // it to the background-error handler. The lookup fails because its table has just been
    // dropped.
    ip().call({"after", "0", "::lb::worked_before"});
    EXPECT_TRUE(pump_until([&] { return var("::lb::status").rfind("Action failed:", 0) == 0; }));
    EXPECT_NE(var("::lb::status").find("no such table: qsos"), std::string::npos) << var("::lb::status");
}

TEST_F(LogTabTest, CountTexts) {
    // Only a count of one takes the singular; zero is plural.
    EXPECT_EQ(contact_count_text(0), "0 contacts");
    EXPECT_EQ(contact_count_text(1), "1 contact");
    EXPECT_EQ(contact_count_text(2), "2 contacts");
    EXPECT_EQ(text::thousands(0), "0");
    EXPECT_EQ(text::thousands(999), "999");
    // The first comma appears at 1,000. Groups of three are counted from the right, so 81234567
    // begins with a group of two.
    EXPECT_EQ(text::thousands(1000), "1,000");
    EXPECT_EQ(text::thousands(81234567), "81,234,567");
}

}  // namespace
