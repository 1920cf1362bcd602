#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/background.h"
#include "platform/tk.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(TkLayer, EveryArgumentIsOneWord) {
    tk::Interp ip;
    ip.set_var("::x", "safe");
    const std::string evil = "[set ::x pwned] $x {unbalanced \\ \"quote\n";
    ip.call({"ttk::label", ".l", "-text", evil});
    EXPECT_EQ(ip.str({".l", "cget", "-text"}), evil);
    ip.call({"set", "::copy", evil});
    EXPECT_EQ(ip.get_var("::copy"), evil);
    EXPECT_EQ(ip.get_var("::x"), "safe");
    auto items = ip.call({"list", tk::list({evil, "two words", 3})}).elements().at(0).elements();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text(), evil);
    EXPECT_EQ(items[2].as_int(), 3);
}

// Tcl's path normalization (on Windows it remembers the long names of the folders it met): a
// folder's true name every time, and a folder made after a first look is found, not the text typed.
TEST(TkLayer, PathNormalizationFollowsTheFolders) {
    tk::Interp ip;
    TempDir dir;
    std::filesystem::create_directories(dir / "Alpha" / "Beta");
    const std::string base = ip.str({"file", "normalize", dir.str()});
    const auto normalize = [&](const std::string& tail) { return ip.str({"file", "normalize", base + tail}); };
#ifdef _WIN32
    const std::string typed = "/alpha/BETA";  // the file system ignores case; the result has the true one
#else
    const std::string typed = "/Alpha/Beta";
#endif
    for (int i = 0; i < 2; ++i) EXPECT_EQ(normalize(typed + "/x.txt"), base + "/Alpha/Beta/x.txt") << i;
    // Not there at the first look, then made: the second look finds it.
#ifdef _WIN32
    EXPECT_EQ(normalize(typed + "/gamma/x.txt"), base + "/Alpha/Beta/gamma/x.txt");
#endif
    std::filesystem::create_directories(dir / "Alpha" / "Beta" / "Gamma");
#ifdef _WIN32
    EXPECT_EQ(normalize(typed + "/gamma/x.txt"), base + "/Alpha/Beta/Gamma/x.txt");
#endif
    EXPECT_EQ(normalize("/Alpha/Beta/Gamma/x.txt"), base + "/Alpha/Beta/Gamma/x.txt");
    // A folder removed after a look: the path is kept as written from there on.
    std::filesystem::remove_all(dir / "Alpha" / "Beta");
    EXPECT_EQ(normalize("/Alpha/Beta/Gamma/x.txt"), base + "/Alpha/Beta/Gamma/x.txt");
    EXPECT_EQ(normalize("/Alpha/beta/x.txt"), base + "/Alpha/beta/x.txt");
}

TEST(TkLayer, CommandExceptionsBecomeTclErrors) {
    tk::Interp ip;
    ip.command("::lb::boom", [](tk::CommandArgs& a) { throw std::runtime_error("bad " + a.text(0)); });
    try {
        ip.call({"::lb::boom", "thing"});
        FAIL() << "expected an error";
    } catch (const tk::Error& e) {
        EXPECT_STREQ(e.what(), "bad thing");
    }
    std::string reported;
    ip.set_error_handler([&](const std::string& m) { reported = m; });
    ip.call({"after", "0", "::lb::boom later"});
    EXPECT_TRUE(ip.pump_until([&] { return !reported.empty(); }, 2000));
    EXPECT_EQ(reported, "bad later");
}

TEST(TkLayer, PostsRunOnTheUiThreadInOrder) {
    tk::Interp ip;
    std::vector<int> seen;
    std::thread::id ui = std::this_thread::get_id();
    std::atomic<bool> wrong_thread{false};
    std::thread worker([poster = ip.poster(), &seen, &wrong_thread, ui] {
        for (int i = 0; i < 100; ++i)
            poster.post([i, &seen, &wrong_thread, ui] {
                if (std::this_thread::get_id() != ui) wrong_thread = true;
                seen.push_back(i);
            });
    });
    worker.join();
    EXPECT_TRUE(ip.pump_until([&] { return seen.size() == 100; }, 3000));
    EXPECT_FALSE(wrong_thread);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(TkLayer, PostsAfterCloseAreDropped) {
    bool ran = false;
    tk::Poster poster;
    {
        tk::Interp ip;
        poster = ip.poster();
        poster.post([&] { ran = true; });  // queued but never run: the interpreter goes first
    }
    poster.post([&] { ran = true; });  // after the interpreter is gone
    tk::Interp next;
    next.pump_until([] { return false; }, 50);
    EXPECT_FALSE(ran);
}

TEST(TkLayer, TaskPostsOneResultOrOneFailure) {
    tk::Interp ip;
    int done = 0, failed = 0;
    std::string error;
    start_task<int>(ip.poster(), [] { return 41 + 1; }, [&](int v) { done += v; }, [&](std::string) { ++failed; });
    start_task<int>(
        ip.poster(), []() -> int { throw std::runtime_error("no route to host"); }, [&](int) { ++done; },
        [&](std::string e) {
            ++failed;
            error = e;
        });
    EXPECT_TRUE(ip.pump_until([&] { return done == 42 && failed == 1; }, 3000));
    EXPECT_EQ(error, "no route to host");
}

TEST(TkLayer, TimersFireAndCancel) {
    tk::Interp ip;
    int fired = 0;
    ip.after(1, [&] { ++fired; });
    auto t = ip.after(1, [&] { fired += 100; });
    ip.cancel_after(t);
    EXPECT_TRUE(ip.pump_until([&] { return fired > 0; }, 1000));
    ip.pump_until([] { return false; }, 20);
    EXPECT_EQ(fired, 1);
}

// An idle callback runs once the events already due are handled; one cancelled, or pending when
// its interpreter ends, never runs.
TEST(TkLayer, IdleCallbacksWaitForDueEventsAndCancel) {
    std::vector<std::string> order;
    {
        tk::Interp ip;
        ip.when_idle([&] { order.push_back("idle"); });
        const tk::TimerId gone = ip.when_idle([&] { order.push_back("cancelled"); });
        ip.post([&] { order.push_back("posted"); });
        ip.cancel_after(gone);
        ip.update();
        EXPECT_EQ(order, (std::vector<std::string>{"posted", "idle"}));
        ip.when_idle([&] { order.push_back("after its interpreter"); });
    }
    tk::Interp next;
    next.update();
    EXPECT_EQ(order.size(), 2u);
}

TEST(TkLayer, CancellingATimerThatAlreadyRanLeavesNewerTimersAlone) {
    // Timer records are freed when they run; a newer one may reuse the memory. Its id must not.
    tk::Interp ip;
    int fired = 0;
    for (int round = 0; round < 50; ++round) {
        auto old = ip.after(0, [&] { ++fired; });
        ASSERT_TRUE(ip.pump_until([&] { return fired == 2 * round + 1; }, 1000));
        ip.after(0, [&] { ++fired; });
        ip.cancel_after(old);  // stale: already ran
        ASSERT_TRUE(ip.pump_until([&] { return fired == 2 * round + 2; }, 1000)) << "round " << round;
    }
}

#ifdef _WIN32
// The stacking of sibling windows as Windows has it (top first) is Tk's: the newest on top, a
// window made after a sibling above it placed below that one, raise and lower as asked, a
// toplevel no sibling. Each window is made by asking for its id, in an order unlike the order
// the windows were created in.
TEST(TkLayer, SiblingWindowsStackAsTkOrdersThem) {
    tk::Interp ip;
    const auto hwnd = [&](const std::string& w) {
        return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(ip.str({"winfo", "id", w}), nullptr, 16)));
    };
    const auto stacking = [&](const std::string& parent) {
        std::vector<std::string> names;
        for (HWND h = GetWindow(hwnd(parent), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        {
            char id[32];
            std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
            names.push_back(ip.str({"winfo", "pathname", id}));
        }
        return names;
    };
    ip.call({"frame", ".f"});
    for (const char* w : {".f.a", ".f.b", ".f.c", ".f.d"}) ip.call({"frame", w, "-width", 10, "-height", 10});
    struct Step {
        std::vector<std::string> script;  // empty: the next window's id only
        std::string made;
        std::vector<std::string> top_first;
    };
    const std::vector<Step> steps = {
        {{}, ".f.b", {".f.b"}},
        {{}, ".f.d", {".f.d", ".f.b"}},
        {{}, ".f.a", {".f.d", ".f.b", ".f.a"}},
        {{}, ".f.c", {".f.d", ".f.c", ".f.b", ".f.a"}},
        {{"frame", ".f.e"}, ".f.e", {".f.e", ".f.d", ".f.c", ".f.b", ".f.a"}},
        {{"raise", ".f.a"}, "", {".f.a", ".f.e", ".f.d", ".f.c", ".f.b"}},
        {{"lower", ".f.e"}, "", {".f.a", ".f.d", ".f.c", ".f.b", ".f.e"}},
        {{"frame", ".f.g"}, ".f.g", {".f.g", ".f.a", ".f.d", ".f.c", ".f.b", ".f.e"}},
        {{"raise", ".f.b", ".f.c"}, "", {".f.g", ".f.a", ".f.d", ".f.b", ".f.c", ".f.e"}},
        {{"lower", ".f.g", ".f.d"}, "", {".f.a", ".f.d", ".f.g", ".f.b", ".f.c", ".f.e"}},
        {{"toplevel", ".f.t"}, ".f.t", {".f.a", ".f.d", ".f.g", ".f.b", ".f.c", ".f.e"}},
        {{"frame", ".f.h"}, ".f.h", {".f.h", ".f.a", ".f.d", ".f.g", ".f.b", ".f.c", ".f.e"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        std::vector<tk::Obj> words;
        for (const std::string& w : steps[i].script) words.push_back(tk::Obj::str(w));
        if (!words.empty()) ip.call(words);
        if (!steps[i].made.empty()) hwnd(steps[i].made);
        EXPECT_EQ(stacking(".f"), steps[i].top_first) << "step " << i;
    }
    // The first child of a parent with only a toplevel beside it.
    ip.call({"frame", ".p"});
    ip.call({"toplevel", ".p.t"});
    hwnd(".p.t");
    ip.call({"frame", ".p.x"});
    hwnd(".p.x");
    EXPECT_EQ(stacking(".p"), (std::vector<std::string>{".p.x"}));
}
#endif

}  // namespace
