/*
 * Draws the propagation panel on a bare canvas of a chosen width and reads every item back from
 * Tk. With no map around it, exact positions, colours, fonts and texts can be checked for a wide
 * and a narrow canvas. Each test starts the program for its interpreter, makes the canvas, calls
 * draw_panel and then finds the items by the panel's tag. The box is expected first in that list
 * and the text lines after it, from top to bottom.
 */
#include <string>
#include <vector>

#include "propagation/feed.h"
#include "propagation/panel.h"
#include "support/app_fixture.h"

namespace {

struct Item {
    std::string type;
    std::vector<double> coords;
};

class PropagationPanelTest : public AppTest {
protected:
    std::string cv = ".panel_probe";

    // The width is given twice in each test, here and to draw_panel, and the two must agree for
    // the expected positions to make sense.
    void make_canvas(int width) {
        ip().call({"canvas", cv, "-width", width, "-height", 400});
        ip().call({"place", cv, "-x", 0, "-y", 0});
    }
    // Tk lists items in stacking order, which is the order of drawing as long as nothing is raised
    // or lowered; the tests index the result on that basis.
    std::vector<std::string> items() {
        std::vector<std::string> out;
        for (const tk::Obj& o : ip().call({cv, "find", "withtag", propagation::PANEL_TAG}).elements())
            out.push_back(o.text());
        return out;
    }
    std::string cget(const std::string& item, const std::string& option) {
        return ip().str({cv, "itemcget", item, option});
    }
    std::vector<double> coords(const std::string& item) {
        std::vector<double> out;
        for (const tk::Obj& o : ip().call({cv, "coords", item}).elements()) out.push_back(o.as_double());
        return out;
    }
};

}  // namespace

TEST_F(PropagationPanelTest, WaitingPanelBeforeTheFirstRecord) {
    start();
    make_canvas(1000);
    propagation::draw_panel(ip(), cv, 1000, std::nullopt);
    std::vector<std::string> ids = items();
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ip().str({cv, "type", ids[0]}), "rectangle");
    // At width 1000 the box runs from 1000 - 300 to 1000 - 10.
    EXPECT_EQ(coords(ids[0]), (std::vector<double>{700, 58, 990, 132}));
    EXPECT_EQ(cget(ids[0], "-fill"), "#071b2f");
    EXPECT_EQ(cget(ids[0], "-outline"), "#4fc3f7");
    // Compared as a number, since Tk may write the same width as 2 or 2.0.
    EXPECT_EQ(std::stod(cget(ids[0], "-width")), 2.0);
    const char* texts[] = {"LIVE HF PROPAGATION", "Waiting for solar data\u2026",
                           "Map and day/night remain available offline."};
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(ip().str({cv, "type", ids[i]}), "text");
        // Lines start 10 inside the box and 18 apart: 68, 86 and 104.
        EXPECT_EQ(coords(ids[i]), (std::vector<double>{710, 68 + 18.0 * static_cast<double>(i - 1)}));
        EXPECT_EQ(cget(ids[i], "-text"), texts[i - 1]);
        EXPECT_EQ(cget(ids[i], "-anchor"), "nw");
        EXPECT_EQ(cget(ids[i], "-fill"), i == 1 ? "#65d6ff" : "#ffffff");
        // Read as a Tcl list, because the family name contains a space and splitting the text at
        // spaces would give four parts.
        tk::Obj font = ip().call({cv, "itemcget", ids[i], "-font"});
        std::vector<tk::Obj> parts = font.elements();
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(parts[0].text(), "Segoe UI");
        EXPECT_EQ(parts[1].text(), "9");
        EXPECT_EQ(parts[2].text(), i == 1 ? "bold" : "normal");
        EXPECT_EQ(cget(ids[i], "-tags"), "propagation-panel");
    }
}

TEST_F(PropagationPanelTest, DataPanelOnANarrowCanvasShowsFeedTextsExactly) {
    start();
    make_canvas(250);
    // Each value has a meaning in Tcl: a command in brackets, a variable, an unmatched brace, a
    // backslash escape. Text pasted into a script would be run, replaced or break the command, so
    // it must reach the canvas as plain arguments.
    PropagationRecord r;
    r.sfi = "[exit 3]";
    r.a = "$env(HOME)";
    r.k = "{4";
    r.sunspots = "\\x41 \"q\"";
    r.updated = "a;b} [list";
    r.conditions = {{"30m-20m day", "[destroy .]"}};
    propagation::draw_panel(ip(), cv, 250, r);
    std::vector<std::string> ids = items();
    ASSERT_EQ(ids.size(), 7u);
    // 250 - 300 would put the left edge at -50, so it is held at 10. The right edge stays at 250 -
    // 10, and the box shrinks from 290 to 230 wide.
    EXPECT_EQ(coords(ids[0]), (std::vector<double>{10, 58, 240, 186}));
    std::vector<std::string> shown;
    for (size_t i = 1; i < ids.size(); ++i) {
        shown.push_back(cget(ids[i], "-text"));
        EXPECT_EQ(coords(ids[i]), (std::vector<double>{20, 68 + 18.0 * static_cast<double>(i - 1)}));
        EXPECT_EQ(cget(ids[i], "-width"), "0") << "lines are never wrapped";
    }
    EXPECT_EQ(shown, propagation::panel_lines(r));
    EXPECT_EQ(shown[1], "SFI [exit 3]   Sunspots \\x41 \"q\"");
    // The one condition given fills the daytime place word for word; the other has no value and
    // reads Poor.
    EXPECT_EQ(shown[3], "Day 20\u201310m: [destroy .]   High bands: Poor");
    EXPECT_EQ(shown[5], "Updated: a;b} [list");
    // The main window would be gone if the bracketed command had been run.
    EXPECT_TRUE(ip().call({"winfo", "exists", "."}).as_bool());
}
