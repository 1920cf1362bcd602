/*
 * Drives the park selector in the running app, with parks written straight to the database and no
 * download. A test typically starts the app, emits select_park_asked with the field to fill, lets
 * the event loop run, and reads the list, the status texts and the log's fields back through Tk.
 * The order matters: opening the selector over an empty directory asks the first-use question, so
 * tests that don't want it store parks first. Dialogs are answered from lists a test can fill, and
 * each one shown is recorded for checking.
 */
#include "support/app_fixture.h"

#include <string>
#include <vector>

namespace {

// The four arguments are the columns the list shows. The remaining three fields get fixed values,
// as no test here reads them back.
ParkRecord park(std::string ref, std::string name, std::string loc = "", std::string grid = "") {
    return ParkRecord{std::move(ref), std::move(name), std::move(loc), std::move(grid), "1.5", "-2.5", "1"};
}

const std::string kFirstUse =
    "Download the official worldwide POTA park database now?\n\nIt will be stored locally for offline selection.";

// The helpers read what the widgets display and not what the app believes it displays. Those that
// use the entry, the list or the status line need the selector to be open.
class ParkSelectorTest : public AppTest {
protected:
    std::string entry() { return app->parks().pota_window() + ".body.top.search"; }
    std::string status_label() { return ip().str({app->parks().pota_selector_status(), "cget", "-text"}); }
    // Asks Tk about the literal path, so the answer doesn't depend on whether the app has noticed
    // that its window is gone.
    bool selector_exists() { return ip().call({"winfo", "exists", ".pota"}).as_bool(); }
    // Returns the rows in display order, each as its column values, so one comparison covers both
    // content and sorting.
    std::vector<std::vector<std::string>> listed() {
        std::vector<std::vector<std::string>> out;
        for (const std::string& item : tree_items(app->parks().pota_tree())) out.push_back(tree_values(app->parks().pota_tree(), item));
        return out;
    }
    // Types text into the search entry as key presses, each followed by its release.
    void type(const std::string& text) {
        // Key events go to the widget with the focus. Forcing it here avoids depending on the
        // window manager to make the selector active.
        ip().call({"focus", "-force", entry()});
        ip().update();
        for (char c : text) {
            std::string keysym(1, c);
            // Tk names keys by keysym. Letters and digits are their own names, but a space and a
            // hyphen are not. Other punctuation would need an entry here before a test could type
            // it.
            if (c == ' ') keysym = "space";
            if (c == '-') keysym = "minus";
            // Queued at the tail, the events are handled in order by the update below. For "ex"
            // these are press e, release e, press x, release x: the press inserts the character
            // and the release runs the search with it.
            ip().call({"event", "generate", entry(), "<KeyPress>", "-keysym", keysym, "-when", "tail"});
            ip().call({"event", "generate", entry(), "<KeyRelease>", "-keysym", keysym, "-when", "tail"});
        }
        ip().update();
    }
    void store_parks(const std::vector<ParkRecord>& parks) { app->db().replace_pota_parks(parks); }
    // Deliberately not in park number order, so a sorted list can't come from insertion order.
    // Sorted, the rows are CA-0001, JA-0001, US-0001, US-0005, US-1234, and the tests' row indexes
    // count on that.
    std::vector<ParkRecord> sample() {
        return {park("US-0001", "Acadia National Park", "US-ME", "FN54vh"),
                park("US-0005", "Big Bend National Park", "US-TX", "DL89pf"),
                park("US-1234", "Example Trail, \"North\" Section", "US-CT,US-MA", "FN31ov"),
                park("CA-0001", "Example Provincial Park", "CA-ON", "FN05ql"),
                park("JA-0001", "Example Quasi-National Park", "JA-13", "PM95rr")};
    }
};

}  // namespace

// No yes/no answer is scripted, and the question then counts as answered No. The same holds
// wherever the selector is opened here with no parks stored.
TEST_F(ParkSelectorTest, FirstUseQuestionAnsweredNoLeavesAnEmptyList) {
    start();
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    ASSERT_TRUE(selector_exists());
    EXPECT_EQ(ip().str({"wm", "title", ".pota"}), "Select My POTA Park");
    EXPECT_EQ(ip().str({"winfo", "toplevel", app->parks().pota_tree()}), ".pota");
    EXPECT_EQ(ip().str({"wm", "transient", ".pota"}), ".");
    EXPECT_EQ(ip().call({"winfo", "width", ".pota"}).as_int(), 900);
    EXPECT_EQ(ip().call({"winfo", "height", ".pota"}).as_int(), 560);

    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, "yes_no");
    EXPECT_EQ(dialogs->shown[0].title, "POTA Park Database");
    EXPECT_EQ(dialogs->shown[0].message, kFirstUse);
    EXPECT_EQ(dialogs->shown[0].parent, ".pota");

    EXPECT_TRUE(tree_items(app->parks().pota_tree()).empty());
    EXPECT_EQ(status_label(), "0 shown \u2022 0 parks stored");
    EXPECT_EQ(var("::lb::status"), "Ready");  // no download started
    EXPECT_EQ(ip().str({"focus"}), entry());

    // The layout of the list.
    EXPECT_EQ(ip().str({app->parks().pota_tree(), "cget", "-show"}), "headings");
    EXPECT_EQ(ip().str({app->parks().pota_tree(), "cget", "-selectmode"}), "browse");
    const std::vector<std::pair<std::string, std::string>> headings = {
        {"reference", "POTA Number"}, {"name", "Park Name"}, {"location", "Location"}, {"grid", "Grid"}};
    // Configured widths; the columns stretch alike to fill the window, so every column has grown
    // by the same amount (give or take a rounding pixel).
    const int widths[] = {115, 390, 210, 90};
    // The first column gives the growth expected of the others. If it were 130 wide, extra would
    // be 15 and the name column should be 405, within one pixel.
    const long long extra = ip().call({app->parks().pota_tree(), "column", "reference", "-width"}).as_int() - widths[0];
    EXPECT_GE(extra, 0);
    for (size_t i = 0; i < headings.size(); ++i) {
        EXPECT_EQ(ip().str({app->parks().pota_tree(), "heading", headings[i].first, "-text"}), headings[i].second);
        EXPECT_EQ(ip().str({app->parks().pota_tree(), "heading", headings[i].first, "-anchor"}), "w");
        EXPECT_EQ(ip().str({app->parks().pota_tree(), "column", headings[i].first, "-anchor"}), "w");
        EXPECT_NEAR(ip().call({app->parks().pota_tree(), "column", headings[i].first, "-width"}).as_int(), widths[i] + extra, 1);
    }
    EXPECT_EQ(ip().str({".pota.body.bottom.use", "cget", "-style"}), "Accent.TButton");
    EXPECT_EQ(ip().str({".pota.body.bottom.use", "cget", "-text"}), "Use Selected Park");
    EXPECT_EQ(ip().str({".pota.body.top.update", "cget", "-text"}), "Update Official Database");
    EXPECT_EQ(ip().str({".pota.body.top.add", "cget", "-text"}), "Add Manual Park");
    // The buttons sit at the right edge, "Add Manual Park" left of "Update Official Database".
    EXPECT_LT(ip().call({"winfo", "x", ".pota.body.top.add"}).as_int(),
              ip().call({"winfo", "x", ".pota.body.top.update"}).as_int());
    EXPECT_GT(ip().call({"winfo", "x", ".pota.body.top.add"}).as_int(),
              ip().call({"winfo", "x", entry()}).as_int());
    // Neither button is squeezed below its own width, whatever the fonts.
    for (const char* b : {".pota.body.top.add", ".pota.body.top.update", ".pota.body.bottom.use"})
        EXPECT_GE(ip().call({"winfo", "width", b}).as_int(), ip().call({"winfo", "reqwidth", b}).as_int()) << b;
}

TEST_F(ParkSelectorTest, SearchNarrowsOnEveryKeyRelease) {
    start();
    store_parks(sample());
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    EXPECT_TRUE(dialogs->shown.empty());  // parks stored: no question
    EXPECT_EQ(tree_items(app->parks().pota_tree()).size(), 5u);
    // Ordered by park number.
    EXPECT_EQ(listed().front(), (std::vector<std::string>{"CA-0001", "Example Provincial Park", "CA-ON", "FN05ql"}));
    EXPECT_EQ(status_label(), "5 shown \u2022 5 parks stored");

    // Matches the three parks whose names begin with "Example". None of the other parks has "ex"
    // in a searched column.
    type("ex");
    EXPECT_EQ(app->parks().pota_search_var().get(), "ex");
    EXPECT_EQ(tree_items(app->parks().pota_tree()).size(), 3u);
    EXPECT_EQ(status_label(), "3 shown \u2022 5 parks stored");
    // Typed after the text already there, so the search becomes "example t" and only "Example
    // Trail" is left. The space in it is part of the text to match and doesn't separate two words.
    type("ample t");
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_EQ(listed()[0], (std::vector<std::string>{"US-1234", "Example Trail, \"North\" Section", "US-CT,US-MA",
                                                      "FN31ov"}));
    // Location and grid are searched too, case-insensitively.
    app->parks().pota_search_var().set("");
    type("fn54");
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_EQ(listed()[0][0], "US-0001");
    // Empties the entry so that the next typing doesn't continue the old search.
    app->parks().pota_search_var().set("");
    // Only the location US-TX contains this. The park numbers have digits after "US-", and the
    // other locations have different letters there.
    type("us-t");
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_EQ(listed()[0][0], "US-0005");
    app->parks().pota_search_var().set("");
    type("zz");
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(status_label(), "0 shown \u2022 5 parks stored");
}

TEST_F(ParkSelectorTest, UseSelectedParkFillsMyThenTheirField) {
    start();
    store_parks(sample());
    // Given a value beforehand so that the check after choosing a park can tell if the selector
    // changed it.
    set_field("pota_role", "Hunter");

    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    type("acadia");
    auto items = tree_items(app->parks().pota_tree());
    ASSERT_EQ(items.size(), 1u);
    ip().call({app->parks().pota_tree(), "selection", "set", items[0]});
    ip().call({".pota.body.bottom.use", "invoke"});
    ip().update();
    EXPECT_FALSE(selector_exists());
    EXPECT_EQ(field("my_pota_ref"), "US-0001");
    EXPECT_EQ(field("their_pota_ref"), "");
    EXPECT_EQ(field("pota_role"), "Hunter");  // the role is not touched
    EXPECT_EQ(var("::lb::status"), "Selected My POTA Number US-0001 \u2022 Acadia National Park");

    // A new window starts with an empty search; a double click on a row selects it.
    app->log().select_park_asked.emit(ParkField::Theirs);
    ip().update();
    EXPECT_EQ(app->parks().pota_search_var().get(), "");
    EXPECT_EQ(ip().str({"wm", "title", ".pota"}), "Select Their POTA Park");
    // With the search empty all five parks are back, and index 2 is US-0001 in park number order.
    items = tree_items(app->parks().pota_tree());
    ASSERT_EQ(items.size(), 5u);
    // Tk returns an empty bounding box for a row that is scrolled out of view, so the row is
    // brought into view first and the size of the answer is checked before it is used.
    ip().call({app->parks().pota_tree(), "see", items[2]});
    ip().update();
    auto box = ip().call({app->parks().pota_tree(), "bbox", items[2], "name"}).elements();
    ASSERT_EQ(box.size(), 4u);
    // A point just inside the name cell, five pixels from its left edge and halfway down the row.
    const long long x = box[0].as_int() + 5, y = box[1].as_int() + box[3].as_int() / 2;
    // Press, release and a second press at one point are enough for Tk to report a double click.
    // If the position moved between the presses, they could count as two single clicks.
    ip().call({"event", "generate", app->parks().pota_tree(), "<ButtonPress-1>", "-x", x, "-y", y});
    ip().call({"event", "generate", app->parks().pota_tree(), "<ButtonRelease-1>", "-x", x, "-y", y});
    ip().call({"event", "generate", app->parks().pota_tree(), "<ButtonPress-1>", "-x", x, "-y", y});  // the double click
    ip().update();
    EXPECT_FALSE(selector_exists());
    EXPECT_EQ(field("their_pota_ref"), "US-0001");
    // The same park now stands in both fields, which shows that filling one leaves the other as it
    // was.
    EXPECT_EQ(field("my_pota_ref"), "US-0001");
    EXPECT_EQ(var("::lb::status"), "Selected Their POTA Number US-0001 \u2022 Acadia National Park");
}

TEST_F(ParkSelectorTest, NothingSelectedKeepsTheSelectorOpen) {
    start();
    store_parks(sample());
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    // Tk's list starts with no row selected, so the button is pressed with nothing to use. The
    // selector must then stay open and the field stay empty.
    ip().call({".pota.body.bottom.use", "invoke"});
    ASSERT_NE(dialogs->last("info"), nullptr);
    EXPECT_EQ(dialogs->last("info")->title, "POTA Park");
    EXPECT_EQ(dialogs->last("info")->message, "Select a park first.");
    EXPECT_EQ(dialogs->last("info")->parent, ".pota");
    EXPECT_TRUE(selector_exists());
    EXPECT_EQ(field("my_pota_ref"), "");
}

TEST_F(ParkSelectorTest, RetargetingWhileOpenKeepsSearchAndFillsTheLastTarget) {
    start();
    app->log().select_park_asked.emit(ParkField::Mine);  // empty directory: the question, answered No
    ip().update();
    // Written behind the open window, whose list is still empty. The typing that follows runs the
    // search again and brings the new parks in.
    store_parks(sample());
    type("big");
    ASSERT_EQ(tree_items(app->parks().pota_tree()).size(), 1u);
    // Kept to show that asking for the other field reuses the open window and does not build a
    // second list.
    const std::string tree_before = app->parks().pota_tree();

    app->log().select_park_asked.emit(ParkField::Theirs);
    ip().update();
    EXPECT_EQ(dialogs->shown.size(), 1u);  // asked only when the window was built
    EXPECT_EQ(ip().str({"wm", "title", ".pota"}), "Select Their POTA Park");
    EXPECT_EQ(app->parks().pota_tree(), tree_before);
    EXPECT_EQ(app->parks().pota_search_var().get(), "big");
    EXPECT_EQ(tree_items(app->parks().pota_tree()).size(), 1u);
    EXPECT_EQ(app->parks().pota_selector_target(), ParkField::Theirs);

    ip().call({app->parks().pota_tree(), "selection", "set", tree_items(app->parks().pota_tree())[0]});
    // Calls the selection step directly, without the button. The park must go to the field asked
    // for last, not to the one the window was opened for.
    app->parks().select_pota_park();
    EXPECT_EQ(field("their_pota_ref"), "US-0005");
    EXPECT_EQ(field("my_pota_ref"), "");
}

TEST_F(ParkSelectorTest, ListIsCappedAt200WithTheStoredTotal) {
    start();
    std::vector<ParkRecord> many;
    // Stored from the highest number down, so the first 200 rows are K-0001 to K-0200 only if
    // sorting comes before the cap.
    for (int i = 1234; i >= 1; --i) {
        char ref[16];
        // Padding to four digits makes text order equal number order. Unpadded, K-10 would sort
        // before K-2.
        std::snprintf(ref, sizeof ref, "K-%04d", i);
        many.push_back(park(ref, "Park " + std::to_string(i), "US-NY", "FN30"));
    }
    store_parks(many);
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    auto rows = listed();
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows.front()[0], "K-0001");
    EXPECT_EQ(rows.back()[0], "K-0200");
    EXPECT_EQ(status_label(), "200 shown \u2022 1,234 parks stored");
    // The hyphen matters: K-0012 and "Park 12" contain 12 but not "k-12". What is left is 1234 -
    // 1200 + 1 = 35 parks, below the cap, so all of them are shown.
    type("k-12");  // K-1200 to K-1234
    rows = listed();
    ASSERT_EQ(rows.size(), 35u);
    EXPECT_EQ(rows.front()[0], "K-1200");
    EXPECT_EQ(status_label(), "35 shown \u2022 1,234 parks stored");
}

TEST_F(ParkSelectorTest, ManualParkIsStoredTrimmedAndShown) {
    start();
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    // Drops the first-use question from the record, so that the two prompts are at index 0 and 1.
    dialogs->shown.clear();
    // Both answers have blanks around them and the number is in lower case. It is stored as
    // US-9999, while the name is trimmed but keeps its letters as typed.
    dialogs->prompt_answers = {std::string("  us-9999 "), std::string("  Hidden Lake  ")};
    ip().call({".pota.body.top.add", "invoke"});
    ip().update();
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].kind, "prompt");
    EXPECT_EQ(dialogs->shown[0].title, "Add POTA Park");
    EXPECT_EQ(dialogs->shown[0].message, "POTA number (example US-1234):");
    EXPECT_EQ(dialogs->shown[0].parent, ".pota");
    EXPECT_EQ(dialogs->shown[1].title, "Add POTA Park");
    EXPECT_EQ(dialogs->shown[1].message, "Park name:");

    // Adding a park also puts its number in the search, so the new park is in view even in a long
    // list.
    EXPECT_EQ(app->parks().pota_search_var().get(), "US-9999");
    EXPECT_EQ(listed(), (std::vector<std::vector<std::string>>{{"US-9999", "Hidden Lake", "", ""}}));
    EXPECT_EQ(status_label(), "1 shown \u2022 1 parks stored");
    EXPECT_EQ(ip().str({app->log().pota_db_status(), "cget", "-text"}), "Park database: 1 parks");
}

TEST_F(ParkSelectorTest, CancelledOrBlankManualAnswersStoreNothing) {
    struct Case {
        const char* what;
        std::vector<std::optional<std::string>> answers;
        size_t prompts;
    };
    // The last value is how many prompts may appear. A cancelled or blank number ends the dialogue
    // after one, while a usable number leads on to the name. Blank includes tabs as well as
    // spaces.
    const Case cases[] = {
        {"number cancelled", {std::nullopt}, 1},
        {"number empty", {std::string("")}, 1},
        {"number blanks only", {std::string("   \t")}, 1},
        {"name cancelled", {std::string("US-1"), std::nullopt}, 2},
        {"name empty", {std::string("US-1"), std::string("")}, 2},
        {"name blanks only", {std::string("US-1"), std::string("  ")}, 2},
    };
    start();
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    for (const Case& c : cases) {
        dialogs->shown.clear();
        // Replaces the whole list, so an answer left unused by one case can't be taken by the
        // next.
        dialogs->prompt_answers.assign(c.answers.begin(), c.answers.end());
        app->parks().add_manual_pota_park();
        EXPECT_EQ(dialogs->shown.size(), c.prompts) << c.what;
        EXPECT_EQ(app->db().pota_park_count(), 0) << c.what;
        // The search is set only after a park is stored, so an abandoned attempt must leave it
        // empty.
        EXPECT_EQ(app->parks().pota_search_var().get(), "") << c.what;
    }
}

TEST_F(ParkSelectorTest, MetacharactersAreStoredAndShownAsTheyAre) {
    start();
    // The values hold Tcl commands, variables and unbalanced braces, an SQL statement with its
    // quote, LIKE wildcards and a tab. The padded name shows that parks stored this way keep their
    // blanks, unlike those typed in by hand.
    const std::vector<ParkRecord> odd = {
        park("K-1", "[destroy .] $env(HOME) {open", "\\; exit 1", "}"),
        park("K-2", "Robert'); DROP TABLE pota_parks;--", "\"quoted\"", "%_"),
        park("K-3", "  padded  ", "", "FN\t31"),
    };
    store_parks(odd);
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    ASSERT_TRUE(selector_exists());
    auto rows = listed();
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < odd.size(); ++i)
        EXPECT_EQ(rows[i], (std::vector<std::string>{odd[i].reference, odd[i].name, odd[i].location, odd[i].grid}));
    // Row 0 is K-1, whose name would be the most harmful if the status text were evaluated as a
    // Tcl script.
    ip().call({app->parks().pota_tree(), "selection", "set", tree_items(app->parks().pota_tree())[0]});
    app->parks().select_pota_park();
    EXPECT_EQ(var("::lb::status"), "Selected My POTA Number K-1 \u2022 [destroy .] $env(HOME) {open");
    // Had "[destroy .]" been run as a command, the main window would be gone.
    EXPECT_TRUE(ip().main_window_alive());
    // A full count shows that the quote in K-2 didn't end the SQL text and let the rest run as a
    // statement.
    EXPECT_EQ(app->db().pota_park_count(), 3);
}

TEST_F(ParkSelectorTest, ClosedSelectorIsRebuiltEmpty) {
    start();
    store_parks(sample());
    app->log().select_park_asked.emit(ParkField::Theirs);
    ip().update();
    type("acad");
    // Destroys the window through Tk and not through the app, so the app has to cope with widgets
    // that vanished without its doing.
    ip().call({"destroy", ".pota"});
    ip().update();
    app->parks().refresh_pota_results();  // nothing to refresh: no error
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    // The search text belonged to the closed window. If "acad" were carried over, the new list
    // would show one park and not five.
    EXPECT_EQ(app->parks().pota_search_var().get(), "");
    EXPECT_EQ(tree_items(app->parks().pota_tree()).size(), 5u);
    EXPECT_EQ(ip().str({"wm", "title", ".pota"}), "Select My POTA Park");
}

TEST_F(ParkSelectorTest, AppliedImportKeepsManualParksAndRefreshesTheWindow) {
    start();
    app->db().add_manual_pota_park("US-0001", "My own name for Acadia");
    app->db().add_manual_pota_park("XX-0001", "Backyard");
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    // Hands over the records as a finished download would, with the selector open, so the list has
    // to refresh without a key press or a reopening.
    app->parks()._apply_pota_records(sample());
    EXPECT_EQ(app->db().get_setting("pota_db_updated"), "2026-03-14 15:09 UTC");
    EXPECT_EQ(var("::lb::status"), "POTA park database updated \u2022 6 parks available offline");
    EXPECT_EQ(ip().str({app->log().pota_db_status(), "cget", "-text"}), "Park database: 6 parks");
    // Five imported parks plus the manual XX-0001. US-0001 was in both sets and is stored once.
    EXPECT_EQ(status_label(), "6 shown \u2022 6 parks stored");
    auto rows = listed();
    ASSERT_EQ(rows.size(), 6u);
    // For a number in both sets the official record wins, so the hand-entered name is replaced and
    // the location and grid are filled in. The row comes third, after CA-0001 and JA-0001.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"US-0001", "Acadia National Park", "US-ME", "FN54vh"}));
    EXPECT_EQ(rows[5], (std::vector<std::string>{"XX-0001", "Backyard", "", ""}));
}
