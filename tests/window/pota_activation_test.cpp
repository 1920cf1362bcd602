// Park activations in the window: several parks per reference field through the form's save,
// Shift on "Use Selected Park", the activation lines and their refreshes, and the upload files of
// "Export for POTA…" read back field by field.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sqlite3.h>

#include "../../fuzz/adif_reader.h"
#include "adif/adif_reader.h"
#include "parks/activation_view.h"
#include "platform/text.h"
#include "store/statement.h"
#include "support/app_fixture.h"

namespace fs = std::filesystem;

namespace {

// 2026-03-14 00:00:00 UTC.
constexpr std::time_t kMarch14 = 1773446400;

// `day_start` must be a midnight in UTC, as `kMarch14` is; adding 86400 moves to the next day.
// `at(kMarch14, 23, 59, 30)` is 86370 seconds into the 14th.
std::chrono::system_clock::time_point at(std::time_t day_start, int h, int m, int s = 0) {
    return std::chrono::system_clock::from_time_t(day_start + h * 3600 + m * 60 + s);
}

// Drives the running window through Tk and checks it against the database, the dialogs and the
// written files. Queue dialog answers before the click that needs them: the click runs the whole
// action, questions included, before it returns. The tests without a clock of their own rely on
// the fixture's time lying on 2026-03-14.
class PotaTest : public AppTest {
protected:
    void press(const std::string& cmd) { ip().call({cmd}); }
    std::string toolbar() { return app->pages().log_tab + ".toolbar"; }
    // What the activation view holds, as opposed to `shown_lines()`, which asks the label widgets.
    // Tests compare the two so that a recount which did not reach the screen is noticed.
    std::vector<std::string> lines() { return app->log().activation().lines(); }
    // The texts of the labels the operator sees, top to bottom.
    std::vector<std::string> shown_lines() {
        // Walks all children of the frame. One whose pack information is empty adds an empty
        // string instead of being skipped, so a stale label left in the frame breaks the
        // comparison with `lines()`.
        std::vector<std::string> out;
        const std::string frame = app->log().activation().frame();
        for (const tk::Obj& child : ip().call({"winfo", "children", frame}).elements())
            out.push_back(ip().str({"pack", "info", child}).empty() ? "" : ip().str({child, "cget", "-text"}));
        return out;
    }
    // `grid info` gives an empty result for a window that grid does not manage, which is how a
    // hidden frame is told from a placed one.
    bool frame_gridded() { return !ip().str({"grid", "info", app->log().activation().frame()}).empty(); }
    // Fills the form and presses "Save Contact".
    void save(const std::string& call, const std::string& freq, const std::string& mode) {
        // Role, park references and time are left alone. Tests set these once and then save
        // several contacts in a row, relying on the form keeping them from one save to the next.
        set_field("callsign", call);
        set_field("frequency", freq);
        set_field("mode", mode);
        press("::lb::save_qso");
    }
    // Builds a row for `app->db().add()`, which goes round the form: no reference check, and no
    // refresh of the window until the test emits `contacts_changed`. `utc` is "YYYY-MM-DD HH:MM";
    // the band is passed by hand and has to agree with the frequency.
    Contact contact(std::string utc, std::string call, std::string freq, std::string band, std::string mode,
                    std::string role, std::string my, std::string their = "") {
        Contact c;
        c.qso_utc = std::move(utc);
        c.callsign = std::move(call);
        c.frequency = std::move(freq);
        c.band = std::move(band);
        c.mode = std::move(mode);
        c.pota_role = std::move(role);
        c.my_pota_ref = std::move(my);
        c.their_pota_ref = std::move(their);
        return c;
    }
    // Sorted because a directory iterator promises no order. Folders and leftover temporary files
    // are listed as well, so comparing the whole list also proves that nothing unexpected was
    // created. Throws if `dir` does not exist.
    std::vector<std::string> folder_entries(const fs::path& dir) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// ---- Reference fields through the form's save ----

TEST_F(PotaTest, ReferenceFieldsAreSplitCheckedAndStoredJoined) {
    // One save through the form. `stored_my` picks the branch: set, the row must hold both stored
    // texts; null, the save must stop with `warning` and `stored_their` is not looked at.
    struct Case {
        const char* role;
        const char* my;
        const char* their;
        const char* stored_my;  // nullptr: the save stops with `warning`
        const char* stored_their;
        const char* warning;
    };
    // Fields are split at commas, each piece trimmed and upper-cased, and empty pieces dropped: "
    // us-1234 ,\tus-5678 , " becomes "US-1234,US-5678". A blank is no separator, so "US-1234
    // US-5678" is one unrecognised piece. The cases accept four and five digits and refuse two and
    // six. One bad piece stops the whole save, and the own field is checked for a Hunter too.
    const Case cases[] = {
        {"Activator", "us-1234, US-5678", "", "US-1234,US-5678", "", nullptr},
        {"Activator", " us-1234 ,\tus-5678 , ", "", "US-1234,US-5678", "", nullptr},
        {"Park-to-Park", "US-1234", " ve-12345 ,  9a-0001", "US-1234", "VE-12345,9A-0001", nullptr},
        {"Hunter", "", "us-1234,,us-1234", "", "US-1234", nullptr},  // a repeated park counts once
        {"Hunter", "us-0001", "k-0001", "US-0001", "K-0001", nullptr},
        {"Activator", "US-1234, US-12", "", nullptr, nullptr, "Park reference not recognised: US-12"},
        {"Activator", "US-1234 US-5678", "", nullptr, nullptr, "Park reference not recognised: US-1234 US-5678"},
        {"Activator", "ABCDE-1234", "", nullptr, nullptr, "Park reference not recognised: ABCDE-1234"},
        {"Activator", "US-123456", "", nullptr, nullptr, "Park reference not recognised: US-123456"},
        {"Hunter", "", "US-1234;DROP TABLE qsos", nullptr, nullptr,
         "Park reference not recognised: US-1234;DROP TABLE QSOS"},
        {"Park-to-Park", "[exec rm]", "US-1234", nullptr, nullptr, "Park reference not recognised: [EXEC RM]"},
        {"Hunter", "../x", "US-1234", nullptr, nullptr, "Park reference not recognised: ../X"},
        {"Activator", " , , ", "", nullptr, nullptr, "Enter your POTA number for an activation."},
        // Not a park contact: stored as before, trimmed and upper-cased, unchecked.
        {"Not POTA", "us-1, x y", " [x] ", "US-1, X Y", "[X]", nullptr},
    };
    start();
    // Rows expected so far. Refused cases leave it unchanged, so a refused save that stored
    // something anyway shows up as a wrong row count.
    size_t saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " / " + c.my + " / " + c.their);
        // Without this, `last("warning")` could return the dialog of an earlier case.
        dialogs->shown.clear();
        // All three fields are set for each case because a refused save leaves its text in the
        // form, and the next case would inherit it.
        set_field("pota_role", c.role);
        set_field("my_pota_ref", c.my);
        set_field("their_pota_ref", c.their);
        // The index comes from the address of `c` within `cases`, so the loop must bind by
        // reference; a copy would give a meaningless offset. Index 0 gives K1AA, index 1 K1AB.
        // Beyond 26 cases the suffix would leave the letters.
        const std::string call = "K1A" + std::string(1, static_cast<char>('A' + (&c - cases)));  // a new contact each
        save(call, "14.074", "FT8");
        const std::vector<Row> rows = app->db().rows();
        if (c.stored_my) {
            EXPECT_EQ(dialogs->last("warning"), nullptr);
            // Has to stop the test on a mismatch, since `rows.front()` needs a row. The lines
            // after it rely on `rows()` putting the newest contact first.
            ASSERT_EQ(rows.size(), ++saved);
            EXPECT_EQ(rows.front().str("my_pota_ref"), c.stored_my);
            EXPECT_EQ(rows.front().str("their_pota_ref"), c.stored_their);
        } else {
            const ShownDialog* d = dialogs->last("warning");
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->title, "POTA");
            EXPECT_EQ(d->message, c.warning);
            EXPECT_EQ(rows.size(), saved);         // nothing stored
            EXPECT_EQ(field("callsign"), call);     // the form keeps what was typed
            // Compared with the raw text: the warning quotes the reference in upper case, but the
            // field is not rewritten by a refused save.
            EXPECT_EQ(field("my_pota_ref"), c.my);
        }
    }
}

// ---- Shift on "Use Selected Park" ----

TEST_F(PotaTest, ShiftOnUseSelectedParkAppendsElseReplaces) {
    start();
    // The row numbers used below follow this order: 0 is US-0001, 1 is US-0005, 2 is US-1234.
    app->db().replace_pota_parks({ParkRecord{"US-0001", "Acadia National Park", "US-ME", "FN54vh", "1", "2", "1"},
                                 ParkRecord{"US-0005", "Big Bend National Park", "US-TX", "DL89pf", "1", "2", "1"},
                                 ParkRecord{"US-1234", "Example Trail", "US-CT", "FN31ov", "1", "2", "1"}});
    const std::string use = ".pota.body.bottom.use";
    // Emits the signal that asks for a park for `target`, then selects a row in the window that
    // opens. The first `update()` lets the window come up before its tree is read, the second lets
    // the selection take effect. The window closes when a park is used, so this is called anew
    // before each choice.
    auto open_and_select = [&](ParkField target, size_t row) {
        app->log().select_park_asked.emit(target);
        ip().update();
        const std::string tree = app->parks().pota_tree();
        const auto items = tree_items(tree);
        EXPECT_EQ(items.size(), 3u);
        ip().call({tree, "selection", "set", items.at(row)});
        ip().update();
    };
    // A click on the button, with the modifier state of the release (1: Shift).
    auto click_use = [&](int state) {
        // Tk's button binding invokes the command on release if the pointer is inside the button
        // and the press happened there, hence the Enter and the press first. The release state
        // also carries the bit for button 1 still being held (256), so a Shift click arrives as
        // 257.
        ip().call({"event", "generate", use, "<Enter>"});
        ip().call({"event", "generate", use, "<ButtonPress-1>", "-x", 5, "-y", 5});
        ip().call({"event", "generate", use, "<ButtonRelease-1>", "-x", 5, "-y", 5, "-state", state | 256});
        ip().update();
    };
    // Presses, releases and presses again at one spot, which Tk turns into a double click on the
    // second press. No second release is sent, as the choice is made by then.
    auto double_click_row = [&](size_t row, int state) {
        const std::string tree = app->parks().pota_tree();
        const auto items = tree_items(tree);
        auto box = ip().call({tree, "bbox", items.at(row), "name"}).elements();
        // `bbox` is empty for a row that is not visible. The assertion leaves just this lambda,
        // not the test, so the field check after the call will fail as well.
        ASSERT_EQ(box.size(), 4u);
        // Five pixels into the name cell and halfway down the row, to land on the row itself and
        // not on its border.
        const long long x = box[0].as_int() + 5, y = box[1].as_int() + box[3].as_int() / 2;
        ip().call({"event", "generate", tree, "<ButtonPress-1>", "-x", x, "-y", y, "-state", state});
        ip().call({"event", "generate", tree, "<ButtonRelease-1>", "-x", x, "-y", y, "-state", state | 256});
        ip().call({"event", "generate", tree, "<ButtonPress-1>", "-x", x, "-y", y, "-state", state});
        ip().update();
    };

    // Shift with an empty field: the park alone.
    open_and_select(ParkField::Mine, 0);
    click_use(1);
    EXPECT_EQ(field("my_pota_ref"), "US-0001");
    // Shift with a park there: appended.
    open_and_select(ParkField::Mine, 1);
    click_use(1);
    EXPECT_EQ(field("my_pota_ref"), "US-0001,US-0005");
    // Appending a park the field holds already changes nothing.
    open_and_select(ParkField::Mine, 0);
    click_use(1);
    EXPECT_EQ(field("my_pota_ref"), "US-0001,US-0005");
    // Without Shift: replaced.
    open_and_select(ParkField::Mine, 2);
    click_use(0);
    EXPECT_EQ(field("my_pota_ref"), "US-1234");
    EXPECT_FALSE(ip().call({"winfo", "exists", ".pota"}).as_bool());

    // The same on a double click in the list, for the other station's field.
    set_field("their_pota_ref", "ve-0001");
    open_and_select(ParkField::Theirs, 0);
    double_click_row(0, 1);
    EXPECT_EQ(field("their_pota_ref"), "VE-0001,US-0001");
    open_and_select(ParkField::Theirs, 0);
    // Row 0 is selected but row 1 is double-clicked: the park under the pointer is taken, not the
    // earlier selection.
    double_click_row(1, 0);
    EXPECT_EQ(field("their_pota_ref"), "US-0005");
    // Choosing for the other station must leave the own field as the plain click above set it.
    EXPECT_EQ(field("my_pota_ref"), "US-1234");

    // A Shift release that invoked nothing (no park selected) is forgotten: a later plain
    // invoke replaces.
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    click_use(1);  // "Select a park first."
    ASSERT_NE(dialogs->last("info"), nullptr);
    // Gives the event loop a turn, after which the remembered Shift has to be gone.
    pump(50);
    ip().call({app->parks().pota_tree(), "selection", "set", tree_items(app->parks().pota_tree()).at(1)});
    // `invoke` comes with no mouse event and so no modifier state. The field still holds US-1234;
    // a leftover Shift would give "US-1234,US-0005" here instead of US-0005.
    ip().call({use, "invoke"});
    EXPECT_EQ(field("my_pota_ref"), "US-0005");
}

// ---- The activation lines ----

TEST_F(PotaTest, ActivationLinesFollowRoleParksSavesAndDeletes) {
    start();
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(frame_gridded());  // Not POTA: the frame looks as before

    set_field("pota_role", "Activator");
    set_field("my_pota_ref", "us-1234, US-5678");
    // The lines come from the text in the form, before anything is saved, and show the references
    // in their tidied upper-case form.
    EXPECT_EQ(lines(), (std::vector<std::string>{"US-1234 today (UTC): 0 of 10 contacts",
                                                 "US-5678 today (UTC): 0 of 10 contacts"}));
    EXPECT_EQ(shown_lines(), lines());
    EXPECT_TRUE(frame_gridded());
    // Placed under the examples of the POTA frame.
    const std::string frame = app->log().activation().frame();
    EXPECT_EQ(ip().str({"winfo", "parent", frame}), app->pages().log_tab + ".pota");
    auto info = ip().call({"grid", "info", frame}).elements();
    std::map<std::string, std::string> grid;
    // `grid info` returns a flat list of option and value in turn; collecting it by option makes
    // the checks independent of the order Tk lists them in.
    for (size_t i = 0; i + 1 < info.size(); i += 2) grid[info[i].text()] = info[i + 1].text();
    EXPECT_EQ(grid["-column"], "3");
    EXPECT_EQ(grid["-row"], "3");

    // Seven distinct contacts, saved through the form.
    for (int i = 1; i <= 7; ++i) save("K" + std::to_string(i) + "AA", "14.074", "FT8");
    EXPECT_EQ(lines(), (std::vector<std::string>{"US-1234 today (UTC): 7 of 10 contacts",
                                                 "US-5678 today (UTC): 7 of 10 contacts"}));
    EXPECT_EQ(shown_lines(), lines());
    // The same callsign, band and mode again counts once; another band or mode counts anew.
    save("k1aa", "14.070", "ft8");
    EXPECT_EQ(lines()[0], "US-1234 today (UTC): 7 of 10 contacts");
    // K1AA on 40 m, then K1AA in SSB on 20 m: two new combinations of call, band and mode, taking
    // the count from 7 to 9.
    save("K1AA", "7.074", "FT8");
    save("K1AA", "14.074", "SSB");
    EXPECT_EQ(lines()[0], "US-1234 today (UTC): 9 of 10 contacts");
    // A hunter contact does not count for the own parks.
    set_field("pota_role", "Hunter");
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(frame_gridded());
    set_field("their_pota_ref", "US-0001");
    save("K9HH", "14.074", "FT8");
    // The own parks stayed in the field while the role was Hunter, so switching back brings the
    // lines up again with a fresh count.
    set_field("pota_role", "Activator");
    EXPECT_EQ(lines()[0], "US-1234 today (UTC): 9 of 10 contacts");
    // Contacts of another day do not count today.
    app->db().add(contact("2026-03-13 23:59", "K8YY", "14.074", "20m", "FT8", "Activator", "US-1234"));
    app->db().add(contact("2026-03-15 00:00", "K8ZZ", "14.074", "20m", "FT8", "Activator", "US-1234"));
    app->log().contacts_changed.emit();  // what an import announces
    EXPECT_EQ(lines()[0], "US-1234 today (UTC): 9 of 10 contacts");
    // An import of today's contacts counts once announced.
    app->db().add(contact("2026-03-14 01:00", "K7XX", "14.074", "20m", "FT8", "Park-to-Park", "US-1234", "US-0001"));
    app->db().add(contact("2026-03-14 02:00", "K6XX", "14.074", "20m", "FT8", "Activator", "US-1234"));
    app->db().add(contact("2026-03-14 02:00", "K5XX", "14.074", "20m", "FT8", "Activator", "US-1234"));
    app->log().contacts_changed.emit();
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "US-1234 today (UTC): 12 contacts \u2022 activation valid",
                           "US-5678 today (UTC): 9 of 10 contacts"}));
    EXPECT_EQ(shown_lines(), lines());
    // The labels are named `l0`, `l1` in the order of the parks. A valid activation and one still
    // short of ten have different colours.
    EXPECT_EQ(ip().str({frame + ".l0", "cget", "-foreground"}), "#16713a");
    EXPECT_EQ(ip().str({frame + ".l1", "cget", "-foreground"}), "#9a5a00");

    // Deleting through "Delete Selected": K5XX goes, and the count with it.
    app->log().refresh_log();  // the imported rows into the list
    // The list selects by row id, which has to be looked up because the contact was added without
    // going through the form.
    Statement k5(app->db().conn(), "SELECT id FROM qsos WHERE callsign='K5XX'");
    ASSERT_TRUE(k5.step());
    app->log().list().select(k5.column_int(0));
    // Answers the question that "Delete Selected" asks; it must be queued before the button is
    // invoked.
    dialogs->yes_no_answers.push_back(true);
    ip().call({toolbar() + ".delete", "invoke"});
    EXPECT_EQ(lines()[0], "US-1234 today (UTC): 11 contacts \u2022 activation valid");

    // An edit that moves a contact to another park: its old values go, its new ones count.
    sqlite3_exec(app->db().conn(), "UPDATE qsos SET my_pota_ref='US-5678' WHERE callsign='K6XX'", nullptr, nullptr,
                 nullptr);
    app->log().contacts_changed.emit();
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "US-1234 today (UTC): 10 contacts \u2022 activation valid",
                           "US-5678 today (UTC): 10 contacts \u2022 activation valid"}));

    // Editing the own-park field follows at once; a reference not yet recognised has no line.
    set_field("my_pota_ref", "US-5678, US-99");
    EXPECT_EQ(lines(), (std::vector<std::string>{"US-5678 today (UTC): 10 contacts \u2022 activation valid"}));
    set_field("pota_role", "Park-to-Park");
    EXPECT_EQ(lines().size(), 1u);
    set_field("pota_role", "Not POTA");
    EXPECT_TRUE(lines().empty());
    // No child may remain in the frame; a label that was merely blanked would still be listed
    // here.
    EXPECT_TRUE(shown_lines().empty());
}

TEST_F(PotaTest, ActivationLineRollsOverAtMidnightUtc) {
    // Has to be set before `start()` so that the window opens half a minute before midnight; the
    // timer span checked next is 30 s, or 30000 ms.
    instant = at(kMarch14, 23, 59, 30);
    start();
    EXPECT_EQ(app->log().activation()._ms_to_midnight(), 30000);
    set_field("pota_role", "Activator");
    set_field("my_pota_ref", "US-1234");
    for (int i = 0; i < 10; ++i) save("W" + std::to_string(i) + "XYZ", "7.074", "FT8");
    // The form's time dates from the start and is not moved by the saves, so all ten contacts fall
    // on the 14th.
    EXPECT_EQ(field("qso_utc"), "2026-03-14 23:59");
    EXPECT_EQ(lines(), (std::vector<std::string>{"US-1234 today (UTC): 10 contacts \u2022 activation valid"}));

    // The clock passes midnight; the timer's turn shows the new day.
    clock->set(at(kMarch14 + 86400, 0, 0, 1));
    app->log().activation()._day_rolled();
    EXPECT_EQ(lines(), (std::vector<std::string>{"US-1234 today (UTC): 0 of 10 contacts"}));
    EXPECT_EQ(shown_lines(), lines());
    // One second into the new day, so a full day less 1000 ms remains.
    EXPECT_EQ(app->log().activation()._ms_to_midnight(), 86400000 - 1000);

    // A contact logged a minute after midnight counts for the new day only.
    set_field("qso_utc", "2026-03-15 00:01");
    dialogs->yes_no_answers.push_back(true);  // logged two minutes ago: save it again
    save("W0XYZ", "7.074", "FT8");
    EXPECT_EQ(lines(), (std::vector<std::string>{"US-1234 today (UTC): 1 of 10 contacts"}));
    // Back on the 14th, the refresh counts that day anew: still ten, without the contact of the
    // 15th.
    clock->set(at(kMarch14, 23, 59, 59));
    app->log().activation().refresh();
    EXPECT_EQ(lines(), (std::vector<std::string>{"US-1234 today (UTC): 10 contacts \u2022 activation valid"}));
}

// ---- "Export for POTA…" ----

TEST_F(PotaTest, ExportOfATwoFerWithParkToParkContactsReadsBackFieldByField) {
    start();
    ASSERT_EQ(ip().str({toolbar() + ".pota", "cget", "-text"}), "Export for POTA\u2026");
    // Lower case and portable on purpose: the files must show W1AW/P as the station, W1AW as the
    // operator and W1AW-P in their names.
    app->db().set_setting("station_call", "w1aw/p");
    // A two-fer from US-1234 and US-5678: K1AA park-to-park with two parks, K2BB with one,
    // K3CC plain, a hunter contact and one of yesterday, which stay out.
    app->db().add(contact("2026-03-14 14:05", "K3CC", "14.2860", "20m", "SSB", "Activator", "US-1234,US-5678"));
    app->db().add(contact("2026-03-14 13:02", "K1AA", "7.074", "40m", "FT8", "Park-to-Park", "US-1234,US-5678",
                         "VE-0001,VE-0002"));
    app->db().add(contact("2026-03-14 13:30", "K2BB", "14.074", "20m", "FT8", "Park-to-Park", "US-1234,US-5678",
                         "US-0001"));
    app->db().add(contact("2026-03-14 15:00", "K9HH", "14.074", "20m", "FT8", "Hunter", "", "US-0009"));
    app->db().add(contact("2026-03-13 22:00", "K8YY", "14.074", "20m", "FT8", "Activator", "US-1234"));

    const fs::path out = home / "uploads";
    fs::create_directories(out);
    // The export asks for the folder first and the days second.
    dialogs->folder_answers.push_back(out.string());
    dialogs->prompt_answers.push_back("");  // today
    ip().call({toolbar() + ".pota", "invoke"});

    // Exactly three dialogs: the folder, the days and the closing message. As a station callsign
    // is set, it is not asked for.
    ASSERT_EQ(dialogs->shown.size(), 3u);
    EXPECT_EQ(dialogs->shown[0].kind, "choose_folder");
    EXPECT_EQ(dialogs->shown[1].kind, "prompt");
    EXPECT_EQ(dialogs->shown[1].title, "Export for POTA");
    EXPECT_EQ(dialogs->shown[1].message,
              "UTC days to export: YYYY-MM-DD, or YYYY-MM-DD to YYYY-MM-DD.\nLeave empty for today (2026-03-14).");
    EXPECT_EQ(dialogs->shown[2].kind, "info");
    EXPECT_EQ(dialogs->shown[2].title, "Export for POTA");
    // Each park gets a file with three contacts, though the file has four records: K1AA was worked
    // with two parks and is written twice but counted once.
    EXPECT_EQ(dialogs->shown[2].message, "Wrote 2 files to " + out.string() +
                                             ":\nW1AW-P@US-1234-20260314.adi: 3 contacts (not yet a valid activation)"
                                             "\nW1AW-P@US-5678-20260314.adi: 3 contacts (not yet a valid activation)");
    EXPECT_EQ(folder_entries(out),
              (std::vector<std::string>{"W1AW-P@US-1234-20260314.adi", "W1AW-P@US-5678-20260314.adi"}));
    EXPECT_EQ(var("::lb::status"), "POTA export complete \u2022 2 files in " + out.string());

    for (const char* park : {"US-1234", "US-5678"}) {
        SCOPED_TRACE(park);
        // The slash of W1AW/P cannot stand in a file name and becomes a dash there; inside the
        // file the callsign keeps it.
        const std::string text = read_file(out / ("W1AW-P@" + std::string(park) + "-20260314.adi"));
        // One record per contact and per other park, oldest first.
        const std::vector<adif_test::Fields> want = {
            {{"STATION_CALLSIGN", "W1AW/P"}, {"OPERATOR", "W1AW"}, {"CALL", "K1AA"}, {"QSO_DATE", "20260314"},
             {"TIME_ON", "1302"}, {"BAND", "40m"}, {"MODE", "FT8"}, {"FREQ", "7.074"}, {"MY_SIG", "POTA"},
             {"MY_SIG_INFO", park}, {"MY_POTA_REF", park}, {"SIG", "POTA"}, {"SIG_INFO", "VE-0001"},
             {"POTA_REF", "VE-0001"}},
            {{"STATION_CALLSIGN", "W1AW/P"}, {"OPERATOR", "W1AW"}, {"CALL", "K1AA"}, {"QSO_DATE", "20260314"},
             {"TIME_ON", "1302"}, {"BAND", "40m"}, {"MODE", "FT8"}, {"FREQ", "7.074"}, {"MY_SIG", "POTA"},
             {"MY_SIG_INFO", park}, {"MY_POTA_REF", park}, {"SIG", "POTA"}, {"SIG_INFO", "VE-0002"},
             {"POTA_REF", "VE-0002"}},
            {{"STATION_CALLSIGN", "W1AW/P"}, {"OPERATOR", "W1AW"}, {"CALL", "K2BB"}, {"QSO_DATE", "20260314"},
             {"TIME_ON", "1330"}, {"BAND", "20m"}, {"MODE", "FT8"}, {"FREQ", "14.074"}, {"MY_SIG", "POTA"},
             {"MY_SIG_INFO", park}, {"MY_POTA_REF", park}, {"SIG", "POTA"}, {"SIG_INFO", "US-0001"},
             {"POTA_REF", "US-0001"}},
            {{"STATION_CALLSIGN", "W1AW/P"}, {"OPERATOR", "W1AW"}, {"CALL", "K3CC"}, {"QSO_DATE", "20260314"},
             {"TIME_ON", "1405"}, {"BAND", "20m"}, {"MODE", "SSB"}, {"FREQ", "14.2860"}, {"MY_SIG", "POTA"},
             {"MY_SIG_INFO", park}, {"MY_POTA_REF", park}},
        };
        // The test side's own reader.
        const std::optional<adif_test::Document> doc = adif_test::read(text);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->header.at("ADIF_VER"), "3.1.4");
        EXPECT_EQ(doc->header.at("PROGRAMID"), "Halvoran Amateur Radio Logbook");
        // Stops on a mismatch, as the loop indexes both lists by the same `i`. Whole records are
        // compared, so a field too many fails too, such as a SIG on K3CC, who gave no park.
        ASSERT_EQ(doc->records.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(doc->records[i], want[i]) << "record " << i;

        // The program's import reader reads the same fields in the same order.
        const adif::AdifLog log = adif::read_adif(text);
        ASSERT_FALSE(log.error);
        ASSERT_EQ(log.records.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            // Collecting the fields by name loses their order, which is why the first field's name
            // is checked separately below.
            adif_test::Fields got;
            for (const adif::AdifField& f : log.records[i].fields) got[f.name] = f.value;
            EXPECT_EQ(got, want[i]) << "record " << i;
            EXPECT_EQ(log.records[i].fields.front().name, "STATION_CALLSIGN");
        }
    }

    // Export again for a range holding yesterday: the US-1234 file of the 13th joins, today's
    // files are replaced in place.
    dialogs->shown.clear();
    dialogs->folder_answers.push_back(out.string());
    // The blanks at both ends are part of the test: the range is trimmed before it is read. Both
    // days are included.
    dialogs->prompt_answers.push_back(" 2026-03-13 to 2026-03-14 ");
    ip().call({toolbar() + ".pota", "invoke"});
    ASSERT_NE(dialogs->last("info"), nullptr);
    // Yesterday's contact was made from US-1234 alone, so the 13th adds one file and none for
    // US-5678.
    EXPECT_EQ(dialogs->last("info")->message,
              "Wrote 3 files to " + out.string() +
                  ":\nW1AW-P@US-1234-20260313.adi: 1 contact (not yet a valid activation)"
                  "\nW1AW-P@US-1234-20260314.adi: 3 contacts (not yet a valid activation)"
                  "\nW1AW-P@US-5678-20260314.adi: 3 contacts (not yet a valid activation)");
    // Two files from the first export plus one new one; a second copy of today's files under other
    // names would raise this.
    EXPECT_EQ(folder_entries(out).size(), 3u);
}

TEST_F(PotaTest, ExportMarksOnlyParkDaysBelowTen) {
    start();
    app->db().set_setting("station_call", "K1ABC");
    // Ten different calls, N0AA to N9AA, one a minute from 10:00 to 10:09: just enough for a valid
    // activation. The one-digit minute limits the loop to ten.
    for (int i = 0; i < 10; ++i)
        app->db().add(contact("2026-03-14 10:0" + std::to_string(i), "N" + std::to_string(i) + "AA", "14.074", "20m",
                             "FT8", "Activator", "US-1234"));
    app->db().add(contact("2026-03-14 11:00", "N0AA", "14.074", "20m", "FT8", "Activator", "US-1234"));  // a dupe
    // The same call, band and mode as a contact at US-1234, but from another park, where it counts
    // as the first.
    app->db().add(contact("2026-03-14 11:05", "N0AA", "14.074", "20m", "FT8", "Activator", "US-4321"));
    const fs::path out = home / "up";
    fs::create_directories(out);
    dialogs->folder_answers.push_back(out.string());
    dialogs->prompt_answers.push_back("2026-03-14");
    ip().call({toolbar() + ".pota", "invoke"});
    ASSERT_NE(dialogs->last("info"), nullptr);
    // Eleven rows for US-1234 are reported as ten contacts, as the repeat of N0AA is not counted.
    // Ten is enough, so that line carries no remark.
    EXPECT_EQ(dialogs->last("info")->message, "Wrote 2 files to " + out.string() +
                                                  ":\nK1ABC@US-1234-20260314.adi: 10 contacts"
                                                  "\nK1ABC@US-4321-20260314.adi: 1 contact (not yet a valid activation)");
    const auto doc = adif_test::read(read_file(out / "K1ABC@US-1234-20260314.adi"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->records.size(), 11u);  // every contact is uploaded, the dupe too
}

TEST_F(PotaTest, StationCallsignIsAskedWhenEmptyAndPortableCallsNameFilesInTheFolder) {
    start();
    app->db().add(contact("2026-03-14 12:00", "K1AA", "14.074", "20m", "FT8", "Activator", "US-1234"));
    struct Case {
        const char* station;
        const char* file;
    };
    // The callsign is trimmed and upper-cased, then each character unfit for a file name becomes
    // one dash: "../../W1AW" gives six dashes before W1AW. "[exec rm] $x" gives "-EXEC-RM---X",
    // the three dashes standing for the bracket, the blank and the dollar sign. Dots are replaced
    // too, so no name can climb out of the folder.
    const Case cases[] = {
        {"w1aw/p", "W1AW-P@US-1234-20260314.adi"},
        {" VE3/W1AW/M ", "VE3-W1AW-M@US-1234-20260314.adi"},
        {"../../W1AW", "------W1AW@US-1234-20260314.adi"},
        {"W1AW\\..\\X", "W1AW----X@US-1234-20260314.adi"},
        {"[exec rm] $x", "-EXEC-RM---X@US-1234-20260314.adi"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        // A folder per case, so that the listing below holds the file of this case and nothing
        // else.
        const fs::path out = home / ("f" + std::to_string(n++));
        fs::create_directories(out);
        dialogs->shown.clear();
        dialogs->folder_answers.push_back(out.string());
        dialogs->prompt_answers.push_back("");         // today
        // The second prompt answer goes to the callsign question, which follows the one for the
        // days because the setting is empty.
        dialogs->prompt_answers.push_back(c.station);  // the station callsign
        ip().call({toolbar() + ".pota", "invoke"});
        ASSERT_EQ(dialogs->shown.size(), 4u);
        EXPECT_EQ(dialogs->shown[2].kind, "prompt");
        EXPECT_EQ(dialogs->shown[2].title, "Station Callsign");
        EXPECT_EQ(dialogs->shown[3].kind, "info");
        EXPECT_EQ(folder_entries(out), (std::vector<std::string>{c.file}));
        const auto doc = adif_test::read(read_file(out / c.file));
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->records.size(), 1u);
        // The record keeps the callsign as entered, trimmed and upper-cased but with its slashes;
        // the dashes are for the file name alone.
        EXPECT_EQ(doc->records[0].at("STATION_CALLSIGN"), text::upper_ascii(text::trim_ascii(c.station)));
    }
    // Nothing was written beside the folders.
    std::vector<std::string> top = folder_entries(home.path());
    EXPECT_EQ(std::count_if(top.begin(), top.end(), [](const std::string& s) { return s.ends_with(".adi"); }), 0);
    EXPECT_EQ(app->db().get_setting("station_call"), "");  // only read, never written here

    // Cancelling any question writes nothing; a blank callsign or bad days are refused.
    const fs::path out = home / "cancelled";
    fs::create_directories(out);
    dialogs->shown.clear();
    // With no answer queued, the dialog counts as cancelled, and the single dialog recorded shows
    // that the export asks nothing further.
    ip().call({toolbar() + ".pota", "invoke"});  // folder cancelled
    EXPECT_EQ(dialogs->shown.size(), 1u);
    dialogs->folder_answers.push_back(out.string());
    ip().call({toolbar() + ".pota", "invoke"});  // days cancelled
    dialogs->folder_answers.push_back(out.string());
    dialogs->prompt_answers.push_back("");
    // An explicit cancel, needed to tell it from an empty answer, which the days prompt takes as
    // today.
    dialogs->prompt_answers.push_back(std::nullopt);
    ip().call({toolbar() + ".pota", "invoke"});  // station cancelled
    dialogs->folder_answers.push_back(out.string());
    dialogs->prompt_answers.push_back("");
    // Blanks were confirmed, not cancelled, so this gets a warning where the cancelled question
    // just ends the export.
    dialogs->prompt_answers.push_back("  ");
    ip().call({toolbar() + ".pota", "invoke"});
    ASSERT_NE(dialogs->last("warning"), nullptr);
    EXPECT_EQ(dialogs->last("warning")->title, "Station Callsign");
    EXPECT_EQ(dialogs->last("warning")->message, "Enter the station callsign to name the upload files.");
    // No date at all, a day that does not exist, a range running backwards and a range without its
    // end. No callsign is queued although the setting is still empty: the days are checked before
    // the callsign is asked for.
    for (const char* days : {"yesterday", "2026-02-30", "2026-03-14 to 2026-03-13", "2026-03-14 to"}) {
        dialogs->folder_answers.push_back(out.string());
        dialogs->prompt_answers.push_back(days);
        ip().call({toolbar() + ".pota", "invoke"});
        ASSERT_NE(dialogs->last("warning"), nullptr);
        EXPECT_EQ(dialogs->last("warning")->title, "Export for POTA");
        EXPECT_EQ(dialogs->last("warning")->message, "Enter the UTC days as YYYY-MM-DD or YYYY-MM-DD to YYYY-MM-DD.")
            << days;
    }
    EXPECT_TRUE(folder_entries(out).empty());

    // No activation contact on the day: said so, nothing written.
    app->db().set_setting("station_call", "W1AW");
    dialogs->folder_answers.push_back(out.string());
    dialogs->prompt_answers.push_back("2026-01-01");
    ip().call({toolbar() + ".pota", "invoke"});
    EXPECT_EQ(dialogs->last("info")->message, "No activation contacts on the chosen days.");
    EXPECT_TRUE(folder_entries(out).empty());
}

TEST_F(PotaTest, UnwritableFolderWarnsWithPathAndSystemErrorAndLeavesNoPartialFile) {
    start();
    app->db().set_setting("station_call", "W1AW");
    // One contact from two parks means two files, tried in the order US-1234, US-5678; the
    // messages below depend on that order.
    app->db().add(contact("2026-03-14 12:00", "K1AA", "14.074", "20m", "FT8", "Activator", "US-1234,US-5678"));

    // A "folder" that is a file.
    const fs::path not_a_folder = home / "plain-file";
    // The unnamed stream is destroyed at the end of the statement, so the "x" is on disk before
    // the export runs.
    std::ofstream(not_a_folder) << "x";
    dialogs->folder_answers.push_back(not_a_folder.string());
    dialogs->prompt_answers.push_back("");
    ip().call({toolbar() + ".pota", "invoke"});
    const ShownDialog* w = dialogs->last("warning");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title, "Export for POTA");
    // The message gives the path and system error of the first failure, then lists both files as
    // not written, including the one that comes after it.
    EXPECT_EQ(w->message, "The upload files could not be written.\n\n" +
                              (not_a_folder / "W1AW@US-1234-20260314.adi").string() +
                              ": Not a directory\n\nNot written:\nW1AW@US-1234-20260314.adi\nW1AW@US-5678-20260314.adi");
    EXPECT_EQ(dialogs->last("info"), nullptr);
    // The file chosen as a folder must come through with its content untouched.
    EXPECT_EQ(read_file(not_a_folder), "x");

    // A folder that has gone.
    dialogs->folder_answers.push_back((home / "gone").string());
    dialogs->prompt_answers.push_back("");
    ip().call({toolbar() + ".pota", "invoke"});
    EXPECT_EQ(dialogs->last("warning")->message, "The upload files could not be written.\n\n" +
                                                     (home / "gone" / "W1AW@US-1234-20260314.adi").string() +
                                                     ": No such file or directory\n\nNot written:\n"
                                                     "W1AW@US-1234-20260314.adi\nW1AW@US-5678-20260314.adi");
    // The export does not create a missing folder on its own.
    EXPECT_FALSE(fs::exists(home / "gone"));

    // The second file's name is taken by a folder: the first is written whole, the second
    // refused, and no temporary file stays behind.
    const fs::path out = home / "out";
    // Creates `out` as well as a folder bearing the very name the second upload file needs.
    fs::create_directories(out / "W1AW@US-5678-20260314.adi");
    dialogs->folder_answers.push_back(out.string());
    dialogs->prompt_answers.push_back("");
    ip().call({toolbar() + ".pota", "invoke"});
    // With at least one file done the text reads "could not all be written" and lists the finished
    // files apart from the missing ones, so the operator knows which can be uploaded.
    EXPECT_EQ(dialogs->last("warning")->message, "The upload files could not all be written.\n\n" +
                                                     (out / "W1AW@US-5678-20260314.adi").string() +
                                                     ": exists and is not a regular file\n\nWritten completely:\n"
                                                     "W1AW@US-1234-20260314.adi\n\nNot written:\nW1AW@US-5678-20260314.adi");
    EXPECT_EQ(folder_entries(out),
              (std::vector<std::string>{"W1AW@US-1234-20260314.adi", "W1AW@US-5678-20260314.adi"}));
    // The obstructing folder must still be a folder, not replaced by the upload file.
    EXPECT_TRUE(fs::is_directory(out / "W1AW@US-5678-20260314.adi"));
    const auto doc = adif_test::read(read_file(out / "W1AW@US-1234-20260314.adi"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->records.size(), 1u);
    // The status line reports the failure with its path, even though the first file was written.
    EXPECT_EQ(var("::lb::status"), "POTA export failed: " + (out / "W1AW@US-5678-20260314.adi").string() +
                                       ": exists and is not a regular file");
}

}  // namespace
