/*
 * Runs the propagation fetch inside the started program against a local HTTPS server and checks
 * what reaches the status line and the stored record. A test scripts the server's replies, puts
 * the feed address in the environment, starts the program and then asks app->propagation() for a
 * fetch. Outcomes are watched for by pumping the event loop, so the checks wait on a changed
 * status text, a changed record or a request count. The environment has to be set before the
 * start, and fetch_once expects that no other fetch is under way.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "propagation/feed.h"
#include "support/app_fixture.h"
#include "support/https_server.h"

namespace {

using Steady = std::chrono::steady_clock;

// fetch_once takes any status other than this exact text as the end of a fetch, so it must match
// the program's wording to the character, ellipsis included.
const std::string UPDATING = "Updating live propagation conditions\u2026";
// Used as a prefix: the failure's own reason follows the trailing space.
const std::string UNAVAILABLE = "Live propagation unavailable; offline map remains active. ";

std::string sample() { return read_file(std::string(LOGBOOK_TEST_DATA_DIR) + "/solarxml.xml"); }

// rfind with position 0 can only match at the very start, so the rest of the string is not
// searched; an empty prefix matches everything.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class PropagationFetchTest : public AppTest {
protected:
    TestHttpsServer server;

    // This body runs before any test body starts the program, so libcurl's global set-up is done
    // before the first fetch.
    PropagationFetchTest() { ensure_curl_global_init(); }

    // Stays empty until start_at, because the address holds a port known only at run time. Once
    // set, it lasts until the fixture goes.
    std::unique_ptr<EnvGuard> url_env;
    CaBundleEnv ca;

    // The feed address reaches the window through its environment, as for the real program.
    void start_at(const std::string& url) {
        // The guard comes first so that the variable is already in place when the program starts.
        url_env = std::make_unique<EnvGuard>("HALVORAN_PROPAGATION_URL", url);
        start();
    }
    void start_against_server() { start_at(server.url("/solarxml.php")); }
    std::string status() { return app->status().text(); }
    // Starts one fetch and waits until its outcome reaches the status line.
    std::string fetch_once() {
        // Nothing is pumped between this call and the check below, so the refresh itself must put
        // up the waiting text before it returns. Any later change of the status is then the
        // outcome.
        app->propagation().refresh_propagation();
        EXPECT_EQ(status(), UPDATING);
        // A timeout is recorded but does not stop the test; the caller then gets the waiting text
        // back and fails on its own comparison.
        EXPECT_TRUE(pump_until([&] { return status() != UPDATING; }, 10000));
        return status();
    }
};

}  // namespace

TEST_F(PropagationFetchTest, GoodFetchThenFailuresKeepTheLastRecord) {
    server.reply("/solarxml.php", 200, sample(), "text/xml");
    start_against_server();
    EXPECT_FALSE(app->propagation().latest().has_value());

    EXPECT_EQ(fetch_once(), "Propagation updated \u2022 SFI 152 \u2022 A 6 \u2022 K 3");
    ASSERT_TRUE(app->propagation().latest().has_value());
    // A copy, because the failures below are compared with this state after further fetches.
    const PropagationRecord good = *app->propagation().latest();
    EXPECT_EQ(good.updated, "20 Dec 2026 2100 GMT");
    EXPECT_EQ(good.conditions.size(), 8u);
    std::vector<TestRequest> seen = server.requests();
    // One request in all: this plain start() has sent none of its own, and one refresh sends
    // exactly one.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/solarxml.php");
    EXPECT_EQ(seen[0].user_agent, "Halvoran Amateur Radio Logbook/1.1.0");

    // The bodies that carry 999 would show up in the record if they were accepted. The 503 body is
    // well formed, so only the status code can rule it out; "malformed" is the same text without
    // its closing tag. "huge" is well formed too, but its 38 characters of tags put it over
    // FEED_MAX_BYTES.
    const struct {
        const char* what;
        int status;
        std::string body;
    } bad[] = {
        {"server error", 503, "<solar><solarflux>999</solarflux></solar>"},
        {"not found", 404, ""},
        {"malformed", 200, "<solar><solarflux>999</solarflux>"},
        {"empty", 200, ""},
        {"html page", 200, "<html><body>Oops<br></body>"},
        {"huge", 200, "<solar><solarflux>" + std::string(propagation::FEED_MAX_BYTES, '9') + "</solarflux></solar>"},
    };
    for (const auto& b : bad) {
        server.reply("/solarxml.php", b.status, b.body, "text/xml");
        std::string st = fetch_once();
        EXPECT_TRUE(starts_with(st, UNAVAILABLE)) << b.what << ": " << st;
        EXPECT_GT(st.size(), UNAVAILABLE.size()) << b.what << ": the failure's own text follows";
        ASSERT_TRUE(app->propagation().latest().has_value());
        // The whole record is compared, so a half-applied reply would show even where the status
        // line is right.
        EXPECT_EQ(*app->propagation().latest(), good) << b.what;
    }

    // A later good feed replaces the record whole.
    server.reply("/solarxml.php", 200, "<solar><x><kindex> 5 </kindex></x></solar>", "text/xml");
    // The K value is found inside an unknown element and loses its spaces. SFI and A are absent
    // from this feed and show a dash, not the 152 and 6 of the earlier record.
    EXPECT_EQ(fetch_once(), "Propagation updated \u2022 SFI \u2014 \u2022 A \u2014 \u2022 K 5");
    EXPECT_TRUE(app->propagation().latest()->conditions.empty());
}

TEST_F(PropagationFetchTest, UnreachableFeedBeforeAnyRecordKeepsTheWaitingState) {
    // The port is one that refuses connections, so the fetch ends without an HTTP reply.
    start_at("https://127.0.0.1:" + std::to_string(refused_port()) + "/solarxml.php");
    std::string st = fetch_once();
    EXPECT_TRUE(starts_with(st, UNAVAILABLE)) << st;
    // A failure must not leave an empty record behind, or the map would stop showing its waiting
    // text.
    EXPECT_FALSE(app->propagation().latest().has_value());
}

TEST_F(PropagationFetchTest, UntrustedCertificateFails) {
    // Its certificate comes from an authority the program is not told about. The reply itself is
    // the good sample, so a failure here can only come from the connection and not from the
    // content.
    TestHttpsServer stranger(TestTrust::unknown_ca);
    stranger.reply("/solarxml.php", 200, sample(), "text/xml");
    start_at(stranger.url("/solarxml.php"));
    EXPECT_TRUE(starts_with(fetch_once(), UNAVAILABLE));
    EXPECT_FALSE(app->propagation().latest().has_value());
}

TEST_F(PropagationFetchTest, OverlappingFetchesApplyInArrivalOrder) {
    // The first request is answered slowly with one record, the second at once with another:
    // both are applied as they arrive, so the slow one wins.
    std::atomic<int> n{0};
    // The handler's first call waits for its second, so the two run at the same time on different
    // threads; that is why both shared values are atomic.
    std::atomic<bool> second_answered{false};
    server.route("/solarxml.php", [&](const TestRequest&) {
        TestReply r;
        r.content_type = "text/xml";
        if (n++ == 0) {
            // At most 1000 pauses, so a second request that never comes ends in a failed check and
            // not in a stuck server.
            for (int i = 0; i < 1000 && !second_answered; ++i) server.pause(10);
            r.delay_ms = 500;
            r.body = "<solar><kindex>1</kindex></solar>";
        } else {
            r.body = "<solar><kindex>2</kindex></solar>";
            // Set before this reply is returned; the 500 ms delay on the first reply covers the
            // time the second still needs to arrive.
            second_answered = true;
        }
        return r;
    });
    start_against_server();
    app->propagation().refresh_propagation();
    // The first request must be at the server before the second starts, or the two could swap
    // roles in the handler.
    ASSERT_TRUE(pump_until([&] { return server.count("/solarxml.php") == 1; }));
    app->propagation().refresh_propagation();
    // No record exists at first, so latest() is tested before it is read. The next wait can leave
    // that out.
    ASSERT_TRUE(pump_until([&] { return app->propagation().latest() && app->propagation().latest()->k == "2"; }, 10000));
    ASSERT_TRUE(pump_until([&] { return app->propagation().latest()->k == "1"; }, 10000));
    EXPECT_EQ(status(), "Propagation updated \u2022 SFI \u2014 \u2022 A \u2014 \u2022 K 1");
}

TEST_F(PropagationFetchTest, ScheduleReArmsAndIgnoresRefresh) {
    // Guards arrivals, which the handler fills while the test thread reads its size.
    std::mutex m;
    std::vector<Steady::time_point> arrivals;
    server.route("/solarxml.php", [&](const TestRequest&) {
        {
            std::lock_guard<std::mutex> lock(m);
            arrivals.push_back(Steady::now());
        }
        TestReply r;
        r.content_type = "text/xml";
        r.body = sample();
        return r;
    });
    auto count = [&] {
        std::lock_guard<std::mutex> lock(m);
        return arrivals.size();
    };
    start_against_server();
    const int period = 3000;
    app->propagation().set_period_ms(period);

    // Taken before the call, so the time measured to a scheduled arrival cannot come out shorter
    // than the program's own wait.
    Steady::time_point t0 = Steady::now();
    app->propagation().scheduled_propagation();  // fetch 1 now, the next scheduled one a period later
    EXPECT_EQ(status(), UPDATING);
    ASSERT_TRUE(pump_until([&] { return count() == 1; }));
    // Pumps for what is left of the first second: if fetch 1 took 40 ms to arrive, 960 ms remain.
    // The refresh then falls about 1000 ms after t0.
    pump(1000 - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t0).count()));
    Steady::time_point refreshed = Steady::now();
    app->propagation().refresh_propagation();  // fetch 2, off the schedule
    ASSERT_TRUE(pump_until([&] { return count() == 2; }));
    ASSERT_TRUE(pump_until([&] { return count() == 3; }, 3 * period));  // fetch 3: the re-armed run

    std::lock_guard<std::mutex> lock(m);
    // Fetch 3 keeps to the first run's schedule; had the refresh moved it, it would come a whole
    // period after the refresh.
    EXPECT_GE(arrivals[2] - t0, std::chrono::milliseconds(period - 50));
    // On schedule, fetch 3 comes about 3000 ms after t0 and so about 2000 ms after the refresh. A
    // timer restarted by the refresh would give 3000 ms or more here.
    EXPECT_LT(arrivals[2] - refreshed, std::chrono::milliseconds(period));
}

TEST_F(PropagationFetchTest, FirstFetchRunsShortlyAfterStartUp) {
    server.reply("/solarxml.php", 200, sample(), "text/xml");
    // Every address the start-up timers may reach points at the local server.
    CaBundleEnv ca;
    EnvGuard feed("HALVORAN_PROPAGATION_URL", server.url("/solarxml.php"));
    EnvGuard counties("HALVORAN_COUNTY_URL", server.url("/counties.json"));
    EnvGuard states("HALVORAN_STATE_URL", server.url("/states.json"));
    EnvGuard world("HALVORAN_WORLD_URL", server.url("/world.json"));
    Steady::time_point t0 = Steady::now();
    // The argument lets the start-up timers run; the other tests start without it and begin each
    // fetch themselves.
    start(true);
    ASSERT_TRUE(pump_until([&] { return app->propagation().latest().has_value(); }, 10000));
    // The clock started before the program did, so a slow start can only lengthen this time. The
    // bound shows that the fetch waits a moment and is not part of the start itself.
    EXPECT_GE(Steady::now() - t0, std::chrono::milliseconds(750));
    EXPECT_EQ(server.count("/solarxml.php"), 1);
    EXPECT_EQ(app->propagation().latest()->sfi, "152");
}
