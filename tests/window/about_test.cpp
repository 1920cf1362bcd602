/*
 * Starts the whole window, opens the About page and reads its widgets back through the
 * interpreter: their order, texts, styles and picture. Whatever a test swaps, the logo path or the
 * browser, is set before the window starts. A scripted browser notes the addresses it is given and
 * returns a fixed answer, so the donation button can be followed down both of its branches. The
 * address shortening is tested at the end without a window.
 */
#include "support/app_fixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The address is noted before the answer is given, so a failed opening is still seen by the test.
// The vector is borrowed and has to be alive whenever open() runs.
struct ScriptedBrowser : Browser {
    bool answer;
    std::vector<std::string>* opened;
    ScriptedBrowser(bool a, std::vector<std::string>* o) : answer(a), opened(o) {}
    bool open(const std::string& url) override {
        opened->push_back(url);
        return answer;
    }
};

}  // namespace

class AboutTabTest : public AppTest {
protected:
    std::vector<std::string> opened;
    // Starts the window and shows the About page, as the operator's click on its tab.
    void start_on_about() {
        start();
        show_page(app->pages().about_tab);
    }
    std::string page() const { return app->pages().about_tab + ".page"; }
    std::string text(const std::string& w) { return ip().str({w, "cget", "-text"}); }
    // Tk lists the packed children in packing order, so comparing the whole list catches a
    // missing, extra or swapped widget alike.
    std::vector<std::string> packed() {
        std::vector<std::string> out;
        for (const auto& o : ip().call({"pack", "slaves", page()}).elements()) out.push_back(o.text());
        return out;
    }
};

TEST_F(AboutTabTest, PageTextsTopToBottom) {
    start_on_about();
    const std::string p = page();
    EXPECT_EQ(packed(), (std::vector<std::string>{p + ".title", p + ".donate", p + ".logo", p + ".description",
                                                  p + ".note", p + ".backups"}));
    EXPECT_EQ(text(p + ".title"), "Halvoran Amateur Radio Logbook");
    EXPECT_EQ(ip().str({p + ".title", "cget", "-style"}), "Title.TLabel");
    EXPECT_EQ(text(p + ".donate.button"), "\u2764  Donate to Halvoran Software");  // two blanks
    EXPECT_EQ(ip().str({p + ".donate.button", "cget", "-style"}), "Accent.TButton");
    EXPECT_EQ(text(p + ".donate.caption"), "Opens halvoran-software.example.org/donate \u2022 Donations are optional");
    EXPECT_EQ(ip().str({p + ".logo", "cget", "-image"}), app->logo_about());

    const std::string d = text(p + ".description");
    // The text is cut at the blank line before the credits. Without that marker find() gives npos,
    // substr() returns the whole text and the comparison fails with all of it printed.
    EXPECT_EQ(d.substr(0, d.find("\n\nHalvoran Software\n")),
              "Version 1.1.0\n\nA Windows amateur-radio contact logger with grid-square, USA county, and "
              "worldwide country tracking.");
    // The 2 skips both line breaks, so the tail begins with the first credit line. If the marker
    // is missing, npos + 2 wraps round to 1 and substr() still does not throw.
    auto tail = d.substr(d.find("\n\nHalvoran Software\n") + 2);
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 2) << tail;  // three credit lines
    // 24 characters are the first two credit lines with their line breaks: 17 + 1 + 5 + 1.
    EXPECT_EQ(tail.substr(0, 24), "Halvoran Software\nQ7PLX\n");
    EXPECT_EQ(text(p + ".note"),
              "Donations do not unlock or restrict any program features.\n"
              "County boundaries are downloaded once and cached locally.\n"
              "Callsign lookup results should always be verified by the operator.");
}

TEST_F(AboutTabTest, PageWithoutTheLogoFileIsCompleteWithoutThePicture) {
    logo_path = (home / "no-such-logo.png").string();
    start_on_about();
    EXPECT_EQ(app->logo_about(), "");
    const std::string p = page();
    // The picture's label is left out of the page altogether, not packed empty; the other widgets
    // keep their order.
    EXPECT_EQ(packed(), (std::vector<std::string>{p + ".title", p + ".donate", p + ".description", p + ".note", p + ".backups"}));
    EXPECT_EQ(text(p + ".donate.button"), "\u2764  Donate to Halvoran Software");
    EXPECT_EQ(text(p + ".description").substr(0, 15), "Version 1.1.0\n\n");
}

#ifdef _WIN32
// On Windows the windows' icon is the program file's (the installer's and the Start menu's
// logo), from the window class, so every window of the program has it; not Tk's own.
TEST_F(AboutTabTest, WindowsHaveTheProgramFilesIcon) {
    start();
    // Tk gives the outer frame's handle as hexadecimal text, hence base 16. The step through
    // uintptr_t gives the number the width of a pointer before the cast.
    const auto frame =
        reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(ip().str({"wm", "frame", "."}), nullptr, 16)));
    const HICON program = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    // Stops here because a null icon would equal the null of a window class that has none, and the
    // comparison below would pass for nothing.
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(frame, GCLP_HICON)), program);
}
#endif

TEST_F(AboutTabTest, DonateOpensTheBrowserOrShowsTheAddress) {
    for (bool started : {true, false}) {
        // The vector outlives each window, so without this the second pass would find two
        // addresses instead of one.
        opened.clear();
        browser = std::make_unique<ScriptedBrowser>(started, &opened);
        start_on_about();
        // A marker text: finding it again after the click shows that the button left the status
        // line alone, whichever way the browser answered.
        app->status().show("before");
        ip().call({page() + ".donate.button", "invoke"});
        EXPECT_EQ(opened, std::vector<std::string>{app->settings().DONATION_URL});
        EXPECT_EQ(var("::lb::status"), "before");
        if (started) {
            EXPECT_TRUE(dialogs->shown.empty());
        } else {
            ASSERT_EQ(dialogs->shown.size(), 1u);
            EXPECT_EQ(dialogs->shown[0].kind, "info");
            EXPECT_EQ(dialogs->shown[0].title, "Donate");
            EXPECT_EQ(dialogs->shown[0].message,
                      "Open this address in your web browser:\n\n" + app->settings().DONATION_URL);
        }
        // Ends this window so that the next pass starts a new one with the other browser answer.
        stop();
    }
}

TEST(ShortWebAddress, HostAndPathWithoutScheme) {
    // The fourth case loses scheme, user and password, port, query, fragment and the trailing
    // slash in one go. In the IPv6 case only the colon after the bracket starts a port.
    const std::pair<const char*, const char*> cases[] = {
        {"https://halvoran-software.example.org/donate", "halvoran-software.example.org/donate"},
        {"https://example.org/", "example.org"},
        {"https://example.org", "example.org"},
        {"https://user:pw@example.org:8443/give/now/?ref=app#top", "example.org/give/now"},
        {"https://[::1]:8443/d", "[::1]/d"},
        {"example.org/x", "example.org/x"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(AboutTab::short_web_address(in), want) << in;
}
