// The window at laptop sizes: at the minimum 980x650 every control of every tab is on screen
// at its full width or reachable by scrolling the card design panel, whose wheel and scrollbar
// work; the map's button row wraps when it does not fit and is one row when it does.
#include <algorithm>
#include <string>
#include <vector>

#include "support/app_fixture.h"

namespace {

struct Box {
    long long x, y, w, h;
};

class LaptopFit : public AppTest {
protected:
    Box box(const std::string& w) {
        return {ip().call({"winfo", "rootx", w}).as_int(), ip().call({"winfo", "rooty", w}).as_int(),
                ip().call({"winfo", "width", w}).as_int(), ip().call({"winfo", "height", w}).as_int()};
    }
    bool inside(const Box& in, const Box& out) {
        return in.x >= out.x && in.y >= out.y && in.x + in.w <= out.x + out.w && in.y + in.h <= out.y + out.h;
    }
    void resize(int w, int h) {
        ip().call({"wm", "geometry", ".", std::to_string(w) + "x" + std::to_string(h)});
        pump(300);
    }
    // Every control on the page; one that no geometry manager shows (such as "Cancel Import" while
    // no import runs) is not part of the page.
    void controls(const std::string& w, std::vector<std::string>& out) {
        for (const tk::Obj& c : ip().call({"winfo", "children", w}).elements()) {
            const std::string p = c.text(), cls = ip().str({"winfo", "class", p});
            if (ip().str({"winfo", "manager", p}).empty()) continue;
            if (cls == "TButton" || cls == "TEntry" || cls == "TCombobox" || cls == "TCheckbutton" ||
                cls == "TSpinbox" || cls == "Treeview" || cls == "Canvas")
                out.push_back(p);
            controls(p, out);
        }
    }
    std::string panel() { return app->pages().qsl_tab + ".page.design"; }
};

TEST_F(LaptopFit, EveryControlOfEveryTabIsReachableAtTheMinimumSize) {
    start();
    resize(980, 650);
    const Box screen = box(".");
    const Box status = box(".status");
    for (const std::string& tab : {app->pages().log_tab, app->pages().map_tab, app->pages().band_tab, app->pages().qsl_tab,
                                   app->pages().about_tab}) {
        SCOPED_TRACE(tab);
        ip().call({app->pages().tabs, "select", tab});
        pump(200);
        const Box page = box(tab);
        ASSERT_LE(page.y + page.h, status.y);
        std::vector<std::string> all;
        controls(tab, all);
        for (const std::string& w : all) {
            SCOPED_TRACE(w);
            const bool scrolled = w.rfind(panel() + ".scroll.", 0) == 0;
            if (scrolled) {
                // Scroll the panel until the control is inside its visible part.
                const Box view = box(panel() + ".scroll");
                const long long top = ip().call({"winfo", "y", w}).as_int();
                long long y = top;
                for (std::string p = ip().str({"winfo", "parent", w}); p != panel() + ".scroll.inner";
                     p = ip().str({"winfo", "parent", p}))
                    y += ip().call({"winfo", "y", p}).as_int();
                const double total = ip().call({"winfo", "reqheight", panel() + ".scroll.inner"}).as_double();
                // the view moves in steps of the scroll increment (20 px): aim one step above
                ip().call({panel() + ".scroll", "yview", "moveto", static_cast<double>(std::max(0LL, y - 20)) / total});
                pump(50);
                EXPECT_TRUE(inside(box(w), view)) << box(w).y << " in " << view.y << "+" << view.h;
            } else {
                EXPECT_TRUE(ip().call({"winfo", "ismapped", w}).as_bool());
                EXPECT_TRUE(inside(box(w), page)) << box(w).x << "," << box(w).y << " " << box(w).w << "x" << box(w).h;
            }
            if (ip().str({"winfo", "class", w}) == "TButton") {
                EXPECT_GE(box(w).w, ip().call({"winfo", "reqwidth", w}).as_int());
            }
            EXPECT_TRUE(inside(box(w), screen));
        }
        if (tab == app->pages().qsl_tab) ip().call({panel() + ".scroll", "yview", "moveto", 0});
    }
}

TEST_F(LaptopFit, LowWindowKeepsRowsOfTheLogListInViewAndATallOneKeepsTheFullLayout) {
    start();
    for (int i = 0; i < 12; ++i) {
        set_field("callsign", "K" + std::to_string(i) + "AB");
        ip().call({"::lb::save_qso"});
    }
    auto notes_row = [&] { return ip().call({"dict", "get", ip().call({"grid", "info", app->log().notes()}), "-row"}).as_int(); };
    // Rows the list shows at once on the laptop screens; the notes moved up beside the country.
    const struct { int w, h; size_t rows; } laptops[] = {{980, 650, 8}, {1366, 768, 12}, {1280, 820, 12}};
    for (const auto& l : laptops) {
        SCOPED_TRACE(std::to_string(l.w) + "x" + std::to_string(l.h));
        resize(l.w, l.h);
        EXPECT_GE(app->log().list().page(), l.rows);
        EXPECT_EQ(notes_row(), 2);
    }
    resize(1280, 900);
    EXPECT_EQ(notes_row(), 7);  // the full layout again
    EXPECT_GE(app->log().list().page(), 8u);
}

TEST_F(LaptopFit, CardDesignPanelScrollsWithWheelAndScrollbarOnlyWhenItDoesNotFit) {
    start();
    ip().call({app->pages().tabs, "select", app->pages().qsl_tab});
    resize(1280, 900);
    const std::string bar = panel() + ".bar", canvas = panel() + ".scroll";
    const std::string print = panel() + ".scroll.inner.buttons.print";
    EXPECT_FALSE(ip().call({"winfo", "ismapped", bar}).as_bool());
    EXPECT_TRUE(inside(box(print), box(canvas)));

    resize(1366, 700);
    ASSERT_TRUE(ip().call({"winfo", "ismapped", bar}).as_bool());
    EXPECT_FALSE(inside(box(print), box(canvas)));
    // The wheel over a label of the panel (X11 buttons 4/5) scrolls it down to the last button.
    const std::string label = panel() + ".scroll.inner.l0";
    for (int i = 0; i < 40 && !inside(box(print), box(canvas)); ++i) {
        ip().call({"event", "generate", label, "<Button-5>"});
        pump(10);
    }
    EXPECT_TRUE(inside(box(print), box(canvas)));
    ip().call({"event", "generate", label, "<Button-4>"});
    pump(10);
    EXPECT_FALSE(inside(box(print), box(canvas)));
    // The scrollbar drives the same view.
    ip().call({canvas, "yview", "moveto", 0});
    ip().call({bar, "set", 0, 0.5});
    ip().call({"eval", ip().str({bar, "cget", "-command"}), "moveto", 1});
    pump(20);
    EXPECT_TRUE(inside(box(print), box(canvas)));

    // Tall enough again: no scrollbar, the view back at the top.
    resize(1280, 900);
    EXPECT_FALSE(ip().call({"winfo", "ismapped", bar}).as_bool());
    EXPECT_TRUE(inside(box(print), box(canvas)));
}

TEST_F(LaptopFit, MapButtonRowWrapsOnlyWhenNarrow) {
    start();
    ip().call({app->pages().tabs, "select", app->pages().map_tab});
    const std::string colors = app->pages().map_tab + ".colors", clear = colors + ".clear";
    resize(1400, 800);
    EXPECT_EQ(ip().str({"winfo", "manager", colors + ".row2"}), "");
    EXPECT_EQ(ip().str({"winfo", "parent", clear}), colors);
    EXPECT_EQ(ip().str({"pack", "info", clear}).find("-in " + colors + " "), 0u) << ip().str({"pack", "info", clear});
    resize(980, 650);
    EXPECT_EQ(ip().str({"winfo", "manager", colors + ".row2"}), "pack");
    EXPECT_EQ(ip().str({"pack", "info", clear}).find("-in " + colors + ".row2 "), 0u);
    EXPECT_GE(box(clear).w, ip().call({"winfo", "reqwidth", clear}).as_int());
    EXPECT_GT(box(clear).y, box(colors + ".view").y);
    resize(1400, 800);
    EXPECT_EQ(ip().str({"winfo", "manager", colors + ".row2"}), "");
    EXPECT_EQ(ip().str({"pack", "slaves", colors}).find(colors + ".label"), 0u);
    EXPECT_EQ(box(clear).y, box(colors + ".color").y);
}

}  // namespace
