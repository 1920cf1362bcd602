// The background task pattern on a real interpreter: results and failures arrive on the UI
// thread in one post, posts keep their order, late posts are dropped, and the event loop keeps
// running while a request stalls.
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/background.h"
#include "platform/http.h"
#include "support/https_server.h"
#include "platform/tk.h"

TEST(BackgroundTask, ResultRunsOnTheUiThreadOnce) {
    tk::Interp ip;
    const auto ui = std::this_thread::get_id();
    std::thread::id worker_thread, done_thread;
    int done_calls = 0, failed_calls = 0;
    std::vector<int> got;
    start_task(
        ip.poster(),
        [&worker_thread] {
            worker_thread = std::this_thread::get_id();
            return std::vector<int>{1, 2, 3};
        },
        [&](std::vector<int> v) {
            done_thread = std::this_thread::get_id();
            got = std::move(v);
            ++done_calls;
        },
        [&](std::string) { ++failed_calls; });
    ASSERT_TRUE(ip.pump_until([&] { return done_calls > 0; }, 3000));
    ip.pump_until([] { return false; }, 100);  // a second post would arrive by now
    EXPECT_EQ(done_calls, 1);
    EXPECT_EQ(failed_calls, 0);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(done_thread, ui);
    EXPECT_NE(worker_thread, ui);
}

TEST(BackgroundTask, FailureTextRunsTheFailureHandlerOnce) {
    tk::Interp ip;
    int done_calls = 0;
    std::vector<std::string> failures;
    start_task<int>(
        ip.poster(), []() -> int { throw std::runtime_error("Callsign was not found"); },
        [&](int) { ++done_calls; }, [&](std::string e) { failures.push_back(std::move(e)); });
    ASSERT_TRUE(ip.pump_until([&] { return !failures.empty(); }, 3000));
    ip.pump_until([] { return false; }, 100);
    EXPECT_EQ(done_calls, 0);
    EXPECT_EQ(failures, std::vector<std::string>{"Callsign was not found"});
}

TEST(BackgroundTask, PostsFromOneWorkerKeepTheirOrder) {
    tk::Interp ip;
    std::vector<int> seen;
    std::vector<int>* out = &seen;  // dereferenced only by the posted closures, on this thread
    tk::Poster poster = ip.poster();
    std::thread([poster, out] {
        for (int i = 0; i < 500; ++i) poster.post([i, out] { out->push_back(i); });
    }).join();
    ASSERT_TRUE(ip.pump_until([&] { return seen.size() == 500; }, 3000));
    for (int i = 0; i < 500; ++i) ASSERT_EQ(seen[i], i);
}

TEST(BackgroundTask, PostsAfterCloseAreDroppedAndFreed) {
    auto token = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    tk::Poster poster;
    {
        tk::Interp ip;
        poster = ip.poster();
        poster.post([token, &ran] { ++ran; });  // queued, never run: the queue closes first
        ip.close_posts();
        ip.update();
    }
    // The interpreter is gone; a worker still holding the poster posts without harm.
    std::thread([poster, token, &ran] { poster.post([token, &ran] { ++ran; }); }).join();
    tk::Interp next;  // a later interpreter on this thread must not run the stale closures
    next.update();
    next.pump_until([] { return false; }, 50);
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(token.use_count(), 1);  // every dropped closure was destroyed
}

TEST(BackgroundTask, EventLoopKeepsRunningWhileARequestStalls) {
    TestHttpsServer srv;
    srv.stall("/hang", TestStall::after_headers);
    tk::Interp ip;
    int ticks = 0;
    std::function<void()> tick = [&] {
        ++ticks;
        ip.after(50, tick);
    };
    ip.after(50, tick);
    std::string failure;
    bool done = false;
    HttpOptions o;
    o.timeout_seconds = 1;
    o.ca_bundle = test_ca_file();
    auto t0 = std::chrono::steady_clock::now();
    start_task(
        ip.poster(), [url = srv.url("/hang"), o] { return https_get(url, o); },
        [&](std::string) { done = true; }, [&](std::string e) { failure = std::move(e); });
    ASSERT_TRUE(ip.pump_until([&] { return !failure.empty() || done; }, 5000));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(done);
    EXPECT_EQ(failure, "no data received for 1 s from " + test_host());
    // Timers fired all through the wait: about one every 50 ms.
    EXPECT_GE(ticks, static_cast<int>(waited * 1000 / 50 * 0.6)) << ticks << " ticks in " << waited << " s";
}
