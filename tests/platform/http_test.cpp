// https_get against real HTTPS servers on the loopback: status handling, verification,
// redirects, the body cap and the per-wait time-out.
#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "app/constants.h"
#include "platform/http.h"
#include "support/https_server.h"

namespace {

HttpOptions opts(int timeout = 5) {
    HttpOptions o;
    o.timeout_seconds = timeout;
    o.ca_bundle = test_ca_file();
    o.user_agent = user_agent();
    return o;
}

std::string failure_of(const std::string& url, const HttpOptions& o) {
    try {
        std::string body = https_get(url, o);
        return "succeeded with: " + body;
    } catch (const HttpError& e) {
        return e.what();
    }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

TEST(HttpsGet, ReturnsWholeBodyAndSendsOnlyOurUserAgent) {
    TestHttpsServer srv;
    std::string big(300000, 'x');
    srv.reply("/data.json", 200, "{\"a\":1}" + big);
    EXPECT_EQ(https_get(srv.url("/data.json"), opts()), "{\"a\":1}" + big);
    ASSERT_EQ(srv.count("/data.json"), 1);
    EXPECT_EQ(srv.requests().at(0).user_agent, "Halvoran Amateur Radio Logbook/1.1.0");
    EXPECT_EQ(srv.requests().at(0).user_agent, user_agent());
}

TEST(HttpsGet, AnyTwoHundredIsSuccessAndEmptyBodyIsFine) {
    TestHttpsServer srv;
    srv.reply("/created", 201, "made");
    srv.reply("/empty", 204, "");
    EXPECT_EQ(https_get(srv.url("/created"), opts()), "made");
    EXPECT_EQ(https_get(srv.url("/empty"), opts()), "");
}

TEST(HttpsGet, ErrorStatusesFailWithStatusReasonAndHost) {
    TestHttpsServer srv;
    srv.reply("/boom", 500, "{\"error\":\"x\"}");
    srv.reply("/gone", 404, "nothing here", "text/plain");
    srv.reply("/weird", 302, "no location", "text/plain");  // a redirect without a target
    EXPECT_EQ(failure_of(srv.url("/boom"), opts()), "HTTP 500 Internal Server Error from " + test_host());
    EXPECT_EQ(failure_of(srv.url("/gone"), opts()), "HTTP 404 Not Found from " + test_host());
    EXPECT_EQ(failure_of(srv.url("/weird"), opts()), "HTTP 302 Found from " + test_host());
    EXPECT_EQ(srv.count("/boom"), 1);  // no retry
}

TEST(HttpsGet, RefusedConnectionGivesCurlsDescription) {
    std::string err = failure_of("https://127.0.0.1:" + std::to_string(refused_port()) + "/x", opts());
    EXPECT_NE(err.find("127.0.0.1"), std::string::npos) << err;
    EXPECT_NE(err.find("onnect"), std::string::npos) << err;  // "Failed to connect ... Couldn't connect"
}

TEST(HttpsGet, OnlyHttpsAddressesAreAccepted) {
    TestHttpsServer srv;
    EXPECT_EQ(failure_of("http://127.0.0.1:" + std::to_string(srv.port()) + "/x", opts()),
              "only https:// addresses are allowed: http://127.0.0.1:" + std::to_string(srv.port()) + "/x");
    EXPECT_EQ(failure_of("file:///etc/passwd", opts()), "only https:// addresses are allowed: file:///etc/passwd");
    EXPECT_EQ(srv.requests().size(), 0u);
}

TEST(HttpsGet, FollowsHttpsRedirectsUpToFive) {
    TestHttpsServer srv;
    srv.reply("/final", 200, "arrived");
    srv.redirect("/r5", srv.url("/final"));
    for (int i = 4; i >= 0; --i) srv.redirect("/r" + std::to_string(i), srv.url("/r" + std::to_string(i + 1)), 301);
    EXPECT_EQ(https_get(srv.url("/r1"), opts()), "arrived");  // five redirects
    EXPECT_EQ(failure_of(srv.url("/r0"), opts()), "too many redirects (more than 5) starting from " + test_host());
}

TEST(HttpsGet, RedirectToPlainHttpIsRefused) {
    TestHttpsServer srv;
    TestHttpsServer other;
    other.reply("/x", 200, "should not be fetched");
    srv.redirect("/down", "http://127.0.0.1:" + std::to_string(other.port()) + "/x");
    EXPECT_EQ(failure_of(srv.url("/down"), opts()),
              "127.0.0.1 redirected to an address that is not HTTPS; it was not followed");
    EXPECT_EQ(other.requests().size(), 0u);
}

TEST(HttpsGet, UnknownAuthorityIsRefusedAndTheBundleAddsToSystemRoots) {
    TestHttpsServer stranger(TestTrust::unknown_ca);
    stranger.reply("/x", 200, "secret");
    std::string err = failure_of(stranger.url("/x"), opts());
    EXPECT_EQ(err.rfind("the certificate of " + test_host() + " could not be verified: ", 0), 0u) << err;

    // Without the extra authority even the trusted test server is refused: only the system
    // roots apply then.
    TestHttpsServer srv;
    srv.reply("/x", 200, "ok");
    HttpOptions plain = opts();
    plain.ca_bundle.clear();
    const std::string refused = failure_of(srv.url("/x"), plain);
    if (system_roots_checked()) {
        EXPECT_NE(refused.find("could not be verified"), std::string::npos) << refused;
    }
    EXPECT_EQ(https_get(srv.url("/x"), opts()), "ok");
}

TEST(HttpsGet, HostNameMustMatchTheCertificate) {
    TestHttpsServer srv(TestTrust::wrong_name);  // signed by the trusted test authority
    srv.reply("/x", 200, "ok");
    std::string err = failure_of(srv.url("/x"), opts());
    EXPECT_NE(err.find("could not be verified"), std::string::npos) << err;
}

TEST(HttpsGet, MissingCaBundleFileIsAClearError) {
    HttpOptions o = opts();
    o.ca_bundle = "/nonexistent/ca.pem";
    EXPECT_EQ(failure_of("https://127.0.0.1:1/x", o), "cannot read the certificate authority file /nonexistent/ca.pem");
}

TEST(HttpsGet, BodyOverTheCapFails) {
    TestHttpsServer srv;
    srv.reply("/big", 200, std::string(2048 + 1, 'a'));
    srv.slow_reply("/big-chunked", {std::string(1500, 'b'), std::string(1500, 'c')}, 0);  // no length known ahead
    HttpOptions o = opts();
    o.max_body_bytes = 2048;
    EXPECT_EQ(failure_of(srv.url("/big"), o), "the reply from " + test_host() + " is larger than the limit of 2 KB");
    EXPECT_EQ(failure_of(srv.url("/big-chunked"), o), "the reply from " + test_host() + " is larger than the limit of 2 KB");
    srv.reply("/fits", 200, std::string(2048, 'a'));
    EXPECT_EQ(https_get(srv.url("/fits"), o).size(), 2048u);
}

// The time-out bounds each wait, not the whole transfer: a reply that keeps coming in is read
// to its end, a server that falls silent fails the request after about the time-out.
TEST(HttpsGet, TimeOutBoundsEachWaitNotTheTransfer) {
    TestHttpsServer srv;
    std::vector<std::string> chunks(9, "0123456789");
    srv.slow_reply("/slow", chunks, 250);  // 2.25 s in all with a 1 s time-out
    srv.stall("/silent", TestStall::before_headers);
    srv.stall("/half", TestStall::after_headers);
    TestReply late;
    late.delay_ms = 400;
    late.body = "late";
    srv.route("/late", [late](const TestRequest&) { return late; });

    auto t0 = std::chrono::steady_clock::now();
    auto slow = std::async(std::launch::async, [&] { return failure_of(srv.url("/slow"), opts(1)); });
    auto silent = std::async(std::launch::async, [&] { return failure_of(srv.url("/silent"), opts(1)); });
    auto half = std::async(std::launch::async, [&] { return failure_of(srv.url("/half"), opts(1)); });
    auto lat = std::async(std::launch::async, [&] { return failure_of(srv.url("/late"), opts(1)); });

    EXPECT_EQ(silent.get(), "no data received for 1 s from " + test_host());
    EXPECT_EQ(half.get(), "no data received for 1 s from " + test_host());
    double stall_time = seconds_since(t0);
    EXPECT_GE(stall_time, 1.0);
    EXPECT_LT(stall_time, 2.6);
    EXPECT_EQ(lat.get(), "succeeded with: late");
    std::string expected = "succeeded with: ";
    for (auto& c : chunks) expected += c;
    EXPECT_EQ(slow.get(), expected);
    EXPECT_GE(seconds_since(t0), 2.0);
}

// A service that trickles one byte now and then never trips the idle time-out, so the whole
// request has a limit of its own; a cancelled request ends at once with the cancel text.
TEST(HttpsGet, TotalLimitEndsATrickleAndCancelEndsAStall) {
    TestHttpsServer srv;
    srv.slow_reply("/trickle", std::vector<std::string>(200, "x"), 50);  // 10 s in all, a byte every 50 ms
    srv.slow_reply("/steady", std::vector<std::string>(4, "ab"), 50);
    srv.stall("/silent", TestStall::before_headers);
    HttpOptions o = opts();
    o.idle_limit = std::chrono::milliseconds(1000);
    o.download_total = std::chrono::milliseconds(400);
    EXPECT_EQ(failure_of(srv.url("/trickle"), o.for_download()), "no complete reply within 400 ms from " + test_host());
    EXPECT_EQ(failure_of(srv.url("/steady"), o.for_download()), "succeeded with: abababab");
    // Without a whole-request limit the trickle is read to its end (as before): not tried here
    // for 10 s; the idle limit alone is the test above.
    o.lookup_total = std::chrono::milliseconds(250);
    EXPECT_EQ(failure_of(srv.url("/trickle"), o.for_lookup()), "no complete reply within 250 ms from " + test_host());

    HttpOptions c = opts(60);
    c.cancel = std::make_shared<std::atomic<bool>>(false);
    auto silent = std::async(std::launch::async, [&] { return failure_of(srv.url("/silent"), c); });
    c.cancel->store(true);
    EXPECT_EQ(silent.get(), kHttpCancelled);
    // The defaults the callers take.
    EXPECT_EQ(HttpOptions{}.for_lookup().total_limit, std::chrono::seconds(30));
    EXPECT_EQ(HttpOptions{}.for_download().total_limit, std::chrono::seconds(120));
    EXPECT_EQ(HttpOptions{}.total_limit, std::chrono::milliseconds(0));
}
