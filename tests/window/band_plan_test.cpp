/*
 * Drives the band plan tab in the running window and compares what its list and buttons show with
 * the BAND_PLAN table and the settings. A search goes through type(), which fills the entry's
 * variable and sends the key event, and bands() then reads back which rows are left. The window
 * must be started first, and show() comes before type() because Tk delivers key events properly
 * only to a window with the focus. The browser is replaced before the start, so button clicks only
 * record addresses.
 */
#include "support/app_fixture.h"

#include "bandplan/band_plan.h"

namespace {

// Returning false is the telling case: the button test expects no dialog and an unchanged status
// line even then.
struct RecordingBrowser : Browser {
    std::vector<std::string>* opened;
    explicit RecordingBrowser(std::vector<std::string>* o) : opened(o) {}
    bool open(const std::string& url) override {
        opened->push_back(url);
        return false;  // the band plan buttons report nothing either way
    }
};

}  // namespace

class BandPlanTabTest : public AppTest {
protected:
    std::vector<std::string> opened;
    // Joins the first column of the rows in list order, as in "17m 12m"; an empty list gives an
    // empty string.
    std::string bands() {
        std::string out;
        for (const auto& item : tree_items(app->band_plan().band_tree()))
            out += (out.empty() ? "" : " ") + tree_values(app->band_plan().band_tree(), item).at(0);
        return out;
    }
    // Brings the tab to the front with the search entry focused, as a user clicking into it.
    void show() {
        // -force takes the focus even when the program's window is not the active one, and the
        // update lets the pending events run before a test goes on.
        ip().call({app->pages().tabs, "select", app->pages().band_tab});
        ip().call({"focus", "-force", app->pages().band_tab + ".search.entry"});
        app->interp().update();
    }
    // Types `text` into the search entry: the text, then the key release that ends the typing.
    void type(const std::string& text) {
        const std::string entry = app->pages().band_tab + ".search.entry";
        // Setting the variable replaces the earlier term, so searches do not add up. The key in
        // the event below is arbitrary, as the text is already in place; "-when now" has the event
        // handled before the call returns.
        app->band_plan().band_search().set(text);
        ip().call({"event", "generate", entry, "<KeyRelease>", "-keysym", "a", "-when", "now"});
        app->interp().update();
    }
};

TEST_F(BandPlanTabTest, LayoutListsAllSixteenRowsWithTheirColumns) {
    start();
    // The columns as built, read before the shown list stretches them to its width.
    ip().call({app->pages().tabs, "select", app->pages().band_tab});
    const std::string t = app->band_plan().band_tree();
    EXPECT_EQ(ip().str({t, "cget", "-show"}), "headings");
    EXPECT_EQ(ip().str({t, "cget", "-selectmode"}), "extended");
    const std::tuple<const char*, const char*, int> cols[] = {{"band", "Band", 70},
                                                              {"range", "U.S. Allocation", 170},
                                                              {"license", "License Privileges", 220},
                                                              {"modes", "Modes / Segments", 260},
                                                              {"notes", "Calling / Notes", 260}};
    for (const auto& [id, heading, width] : cols) {
        EXPECT_EQ(ip().str({t, "heading", id, "-text"}), heading);
        EXPECT_EQ(ip().call({t, "column", id, "-width"}).as_int(), width);
        EXPECT_EQ(ip().str({t, "column", id, "-anchor"}), "w");
    }
    auto items = tree_items(t);
    // Has to hold before the loop, which uses the item's position as the index into BAND_PLAN; row
    // i of the list must be row i of the table, so the order is checked too.
    ASSERT_EQ(items.size(), 16u);
    for (size_t i = 0; i < items.size(); ++i) {
        const BandPlanRow& r = BAND_PLAN[i];
        EXPECT_EQ(tree_values(t, items[i]),
                  (std::vector<std::string>{std::string(r.band), std::string(r.range), std::string(r.license),
                                            std::string(r.modes), std::string(r.notes)}));
    }
    // Needed before the position check at the end: Tk knows the buttons' real places only once the
    // tab has been laid out.
    show();
    const std::string h = app->pages().band_tab + ".header", s = app->pages().band_tab + ".search";
    EXPECT_EQ(ip().str({h + ".title", "cget", "-text"}), "U.S. Amateur Radio Band Plan");
    EXPECT_EQ(ip().str({h + ".arrl", "cget", "-text"}), "Current ARRL Chart");
    EXPECT_EQ(ip().str({h + ".fcc", "cget", "-text"}), "FCC \u00a797.301");
    EXPECT_EQ(ip().str({s + ".caution", "cget", "-text"}),
              "Reference only\u2014always follow current FCC rules and local coordination.");
    EXPECT_EQ(ip().call({s + ".entry", "cget", "-width"}).as_int(), 30);
    // The FCC button stands left of the ARRL button at the right edge.
    EXPECT_LT(ip().call({"winfo", "x", h + ".fcc"}).as_int(), ip().call({"winfo", "x", h + ".arrl"}).as_int());
}

TEST_F(BandPlanTabTest, KeyReleaseFiltersAndClearBringsAllBack) {
    start();
    show();
    // Matches are expected in table order. The last term matches nothing and leaves the list
    // empty, so the 16 rows found after the clear button must have been put back by it.
    const std::pair<const char*, const char*> steps[] = {
        {"warc", "17m 12m"},
        {"fm simplex", "10m 2m 1.25m 70cm 33cm 23cm"},
        {"ATV", "23cm"},
        {"nothing like this", ""},
    };
    for (const auto& [term, want] : steps) {
        type(term);
        EXPECT_EQ(bands(), want) << term;
    }
    ip().call({app->pages().band_tab + ".search.clear", "invoke"});
    EXPECT_EQ(app->band_plan().band_search().get(), "");
    EXPECT_EQ(tree_items(app->band_plan().band_tree()).size(), 16u);
}

TEST_F(BandPlanTabTest, ReferenceButtonsOpenTheirAddresses) {
    browser = std::make_unique<RecordingBrowser>(&opened);
    start();
    show();
    ip().call({app->pages().band_tab + ".header.arrl", "invoke"});
    ip().call({app->pages().band_tab + ".header.fcc", "invoke"});
    // The order follows the clicks, and the exact list also shows that each click opened one
    // address.
    EXPECT_EQ(opened, (std::vector<std::string>{app->settings().ARRL_CHART_URL, app->settings().FCC_RULES_URL}));
    // The line above compares the settings with themselves and would accept any chart address;
    // this one pins part of its path.
    EXPECT_NE(app->settings().ARRL_CHART_URL.find("/graphical-frequency-allocations"), std::string::npos);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(var("::lb::status"), "Ready");
}
