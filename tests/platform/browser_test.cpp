// The real launcher against a stand-in xdg-open placed first on PATH.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/browser.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A PATH holding only a script named xdg-open with the given body; $OUT in the body names the
// file "args" beside it.
struct FakeLauncher {
    // Members are destroyed in reverse order, so the guard on PATH goes before the folder it
    // points to.
    TempDir dir;
    std::unique_ptr<EnvGuard> path;
    explicit FakeLauncher(const std::string& body) {
        // An empty body writes no script, which leaves a PATH on which no launcher can be found.
        if (!body.empty()) {
            write_file(dir / "xdg-open", "#!/bin/sh\nOUT='" + (dir / "args").string() + "'\n" + body + "\n");
            fs::permissions(dir / "xdg-open", fs::perms::owner_all);
        }
        // With PATH reduced to this folder, bodies can use only shell builtins or absolute paths
        // such as /bin/sleep.
        path = std::make_unique<EnvGuard>("PATH", dir.str());
    }
    std::string args() const { return read_file(dir / "args"); }
};

}  // namespace

TEST(Browser, AddressArrivesAsOneArgumentUntouched) {
    // Brackets go round each argument, so an address split at its blank would read back as two
    // bracketed pieces.
    FakeLauncher l("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$OUT\"; done; exit 0");
    const std::string url = "https://example.org/a b;$(/usr/bin/touch pwned)`id`'\"&x=1|y";
    EXPECT_TRUE(Browser().open(url));
    EXPECT_EQ(l.args(), "[" + url + "]");
    // The file would appear here if a shell had expanded the address.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST(Browser, ReportsWhetherABrowserCouldBeStarted) {
    // A non-zero exit and death by signal both count as not started.
    const std::pair<const char*, bool> cases[] = {{"exit 0", true}, {"exit 3", false}, {"exit 4", false},
                                                  {"kill -9 $$", false}};
    for (const auto& [body, want] : cases) {
        FakeLauncher l(body);
        EXPECT_EQ(Browser().open("https://example.org/"), want) << body;
    }
    FakeLauncher missing("");
    EXPECT_FALSE(Browser().open("https://example.org/"));
}

TEST(Browser, LauncherStillRunningCountsAsStartedWithoutBlocking) {
    // exec makes the sleep replace the shell, so the launched process itself is still running.
    FakeLauncher l("exec /bin/sleep 3");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(Browser().open("https://example.org/"));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, Browser::kLauncherWait + std::chrono::seconds(2));
}

TEST(Browser, OnlyWebAddressesAreHandedOver) {
    FakeLauncher l("echo called > \"$OUT\"; exit 0");
    // The script exits 0, so a false result must come from the address check. The leading blank in
    // the last one is not trimmed away.
    for (const char* url : {"", "--help", "file:///etc/passwd", "javascript:alert(1)", "example.org", " https://x"})
        EXPECT_FALSE(Browser().open(url)) << url;
    // Must come before the accepted address below, whose launch creates this file.
    EXPECT_FALSE(fs::exists(l.dir / "args"));
    EXPECT_TRUE(Browser().open("http://example.org/"));
}
