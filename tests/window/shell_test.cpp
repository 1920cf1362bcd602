/*
 * Checks the main window's shell inside the test process, then the real program as a child
 * process. The window tests call start() and query Tk for titles, tabs, styles and image sizes.
 * The environment tests set variables through guards and compare the paths and web addresses built
 * from them. The start-failure tests fork the built program with its output on a pipe, read the
 * first line it prints, then look at how the process stands or ended.
 */
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/app_fixture.h"

namespace {

TEST_F(AppTest, WindowHasTitleTabsStatusAndStyles) {
    start();
    EXPECT_EQ(ip().str({"wm", "title", "."}), "Halvoran Amateur Radio Logbook v1.1.0");
    EXPECT_EQ(ip().str({"wm", "minsize", "."}), "980 650");
    auto tabs = ip().call({app->pages().tabs, "tabs"}).elements();
    ASSERT_EQ(tabs.size(), 5u);
    std::vector<std::string> captions;
    for (auto& t : tabs) captions.push_back(ip().str({app->pages().tabs, "tab", t, "-text"}));
    EXPECT_EQ(captions, (std::vector<std::string>{" Log Contacts ", " USA / Worldwide Maps ", " Band Plan ",
                                                  " QSL Card Maker ", " About "}));
    EXPECT_EQ(ip().str({app->pages().tabs, "select"}), app->pages().log_tab);
    EXPECT_EQ(var("::lb::status"), "Ready");
    EXPECT_EQ(ip().str({"ttk::style", "theme", "use"}), "vista");
    EXPECT_EQ(ip().str({"ttk::style", "lookup", "Title.TLabel", "-foreground"}), "#17324d");
    EXPECT_EQ(ip().str({"ttk::style", "lookup", "Accent.TButton", "-font"}), "{Segoe UI} 10 bold");
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // credit text is left open.
    EXPECT_EQ(ip().str({".header.credit", "cget", "-text"}).rfind("Halvoran Software \u2022 Q7PLX \u2022 ", 0), 0u);
}

// The factor is the width divided by 320, rounded up: 320 gives 1, 321 gives 2, 1000 gives 4. The
// reduced width rounds up too, so a 641 pixel logo with factor 3 becomes 214.
TEST_F(AppTest, BrandingIsReducedToAtMost320Pixels) {
    const std::pair<long long, int> cases[] = {{1, 1}, {320, 1}, {321, 2}, {640, 2}, {641, 3}, {1000, 4}};
    for (const auto& [w, f] : cases) EXPECT_EQ(branding_factor(w), f) << w;
    start();
    ASSERT_FALSE(app->logo_full().empty());
    long long full = ip().call({"image", "width", app->logo_full()}).as_int();
    long long about = ip().call({"image", "width", app->logo_about()}).as_int();
    EXPECT_EQ(about, (full + branding_factor(full) - 1) / branding_factor(full));
    EXPECT_LE(about, 320);
}

TEST_F(AppTest, MissingOrBrokenLogoStillBuildsTheWindow) {
    for (const char* content : {"", "not a png"}) {
        logo_path = (home / "logo.png").string();
        // The empty content writes no file, so the first pass covers a missing logo and the second
        // an unreadable one.
        if (*content) write_file(logo_path, content);
        start();
        EXPECT_TRUE(app->logo_full().empty());
        EXPECT_TRUE(app->logo_about().empty());
        EXPECT_EQ(ip().call({app->pages().tabs, "tabs"}).elements().size(), 5u);
        stop();
    }
}

TEST(DataFolder, FollowsLocalAppDataElseHome) {
    TempDir home;
    std::string h = home.str();
    EnvGuard set_home("HOME", h);
    {
        EnvGuard unset("LOCALAPPDATA", nullptr);
        EXPECT_EQ(app_dir_from_environment(), h + "/HalvoranSoftware/AmateurRadioLogbook");
    }
    {
        // Set but empty is not the same as unset: there is no fall back to HOME, and the path
        // comes out relative.
        EnvGuard empty("LOCALAPPDATA", std::string());
        EXPECT_EQ(app_dir_from_environment(), "HalvoranSoftware/AmateurRadioLogbook");
    }
    {
        EnvGuard local("LOCALAPPDATA", "/data/x");
        DataPaths p = DataPaths::from_environment();
        EXPECT_EQ(p.DB_PATH, "/data/x/HalvoranSoftware/AmateurRadioLogbook/logbook.db");
        EXPECT_EQ(p.WORLD_CACHE, "/data/x/HalvoranSoftware/AmateurRadioLogbook/world_countries.geojson");
    }
}

TEST(WebSettings, OverridesAcceptOnlyHttps) {
    EnvGuard a("HALVORAN_CALLOOK_URL", "https://127.0.0.1:9/x");
    EnvGuard b("HALVORAN_COUNTY_URL", "http://example.invalid/c.json");
    EnvGuard c("HALVORAN_CA_BUNDLE", "/tmp/ca.pem");
    WebSettings s = WebSettings::from_environment();
    EXPECT_EQ(s.CALLOOK_URL, "https://127.0.0.1:9/x");
    // The http override is dropped and the default stays, while the https one above is taken even
    // with a loopback host and a port.
    EXPECT_EQ(s.COUNTY_URL, WebSettings::defaults().COUNTY_URL);
    EXPECT_EQ(s.ca_bundle, "/tmp/ca.pem");
    WebSettings d = WebSettings::defaults();
    for (const std::string* u : {&d.COUNTY_URL, &d.STATE_URL, &d.WORLD_URL, &d.PROPAGATION_URL, &d.POTA_PARKS_URL,
                                 &d.DONATION_URL, &d.CALLOOK_URL, &d.FCC_CENSUS_URL, &d.ARRL_CHART_URL, &d.FCC_RULES_URL})
        EXPECT_EQ(u->rfind("https://", 0), 0u) << *u;
    EXPECT_NE(d.PROPAGATION_URL.find("/solarxml.php"), std::string::npos);
    EXPECT_NE(d.POTA_PARKS_URL.find("/all_parks_ext.csv"), std::string::npos);
}

// The program itself, started with a data folder that cannot be created.
struct Child {
    // Stays -1 when the pipe cannot be made, and fork also gives -1 on failure, so callers go on
    // only with a pid above 0.
    pid_t pid = -1;
    int out = -1;
};

Child spawn_program(const std::string& local_app_data, bool with_display) {
    // The program is looked up in the folder of the running test binary, so both must be built
    // side by side.
    std::string exe = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "halvoran-logbook").string();
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        dup2(fds[1], 1);
        close(fds[0]);
        // Set after the fork, so the test process keeps its own environment.
        setenv("LOCALAPPDATA", local_app_data.c_str(), 1);
        if (!with_display) unsetenv("DISPLAY");
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit leaves without running the test process's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    // With the parent's write end closed, read returns 0 once the child has ended; left open, the
    // end of output would never show.
    close(fds[1]);
    return {pid, fds[0]};
}

// Returns whatever has arrived when the needle is found, the output ends or the time runs out, so
// callers must check the text. The search covers all text so far, which finds a needle split over
// two reads.
std::string read_until(int fd, const std::string& needle, int timeout_ms) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out.find(needle) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 100 ms at a time so the deadline is checked again even when the child
        // prints nothing.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

TEST(StartFailure, UnusableDataFolderIsReportedWithItsPath) {
    TempDir dir;
    // A plain file in the parent's place makes creating any folder below it fail.
    write_file(dir / "blocker", "a file where the data folder should be");
    Child c = spawn_program((dir / "blocker").string(), true);
    ASSERT_GT(c.pid, 0);
    std::string out = read_until(c.out, "\n", 10000);
    EXPECT_NE(out.find("Cannot open the log database " + (dir / "blocker").string() + "/HalvoranSoftware"),
              std::string::npos)
        << out;
    // The error box is up now; the program must still be waiting on it, not running the window.
    int status = 0;
    // With WNOHANG, 0 means the child is still running; an ended child would give its pid.
    EXPECT_EQ(waitpid(c.pid, &status, WNOHANG), 0);
    kill(c.pid, SIGTERM);
    waitpid(c.pid, &status, 0);
    close(c.out);
}

TEST(StartFailure, WithoutDisplayExitsNonZero) {
    TempDir dir;
    Child c = spawn_program(dir.str(), false);
    ASSERT_GT(c.pid, 0);
    std::string out = read_until(c.out, "\n", 10000);
    int status = 0;
    waitpid(c.pid, &status, 0);
    close(c.out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    // A failed execl also exits non-zero, with 127, so this text is what ties the failure to the
    // display.
    EXPECT_NE(out.find("display"), std::string::npos) << out;
}

}  // namespace
