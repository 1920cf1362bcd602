// The cluster link against a loopback stand-in node: the login at the prompt, lines in order
// (bells kept for the reader to strip, an over-long line passed over), the operator's command,
// a node that closes mid-line or refuses (reconnects with back-off), and a stalled node that
// never holds up stop().
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "spots/cluster_client.h"
#include "spots/spots_window.h"
#include "support/stand_in_node.h"

using namespace spots;
using namespace std::chrono_literals;

namespace {

// What the client reported, waited on by condition.
struct Events {
    std::mutex m;
    std::condition_variable cv;
    std::vector<ClusterEvent> all;
    void add(ClusterEvent e) {
        std::lock_guard l(m);
        all.push_back(std::move(e));
        cv.notify_all();
    }
    bool wait(const std::function<bool(const std::vector<ClusterEvent>&)>& done) {
        std::unique_lock l(m);
        return cv.wait_for(l, 20s, [&] { return done(all); });
    }
    std::vector<std::string> lines() {
        std::lock_guard l(m);
        std::vector<std::string> out;
        for (auto& e : all)
            if (e.kind == ClusterEvent::Kind::Line) out.push_back(e.text);
        return out;
    }
    size_t count(ClusterEvent::Kind k) {
        size_t n = 0;
        for (auto& e : all) n += e.kind == k;
        return n;
    }
};

ClusterOptions quick() {
    ClusterOptions o;
    o.connect_timeout = 2000ms;
    for (auto& b : o.backoff) b = 20ms;
    return o;
}

}  // namespace

TEST(ClusterClient, LogsInAtThePromptReadsLinesAndSendsCommands) {
    std::mutex heard_m;
    std::vector<std::string> heard;
    std::condition_variable heard_cv;
    StandInNode node([&](int fd, StandInNode&) {
        StandInNode::say(fd, "Welcome to the test node\r\n\r\nlogin: ");
        std::string login = StandInNode::hear(fd);
        {
            std::lock_guard l(heard_m);
            heard.push_back(login);
        }
        StandInNode::say(fd, "Hello " + login + "\r\nDX de W3LPL:     14025.0  DL1ABC       CW 599\a    1159Z FN20\r\n");
        StandInNode::say(fd, std::string(10 * 1024, 'x') + "\r\n");
        StandInNode::say(fd, "WWV de W0MU <18>:   SFI=68, A=5, K=1\r\n");
        std::string command = StandInNode::hear(fd);
        std::lock_guard l(heard_m);
        heard.push_back(command);
        heard_cv.notify_all();
    });
    Events ev;
    ClusterClient client(node.address(), "W1AW-2", [&](ClusterEvent e) { ev.add(std::move(e)); }, quick());
    ASSERT_TRUE(ev.wait([](auto& all) {
        int n = 0;
        for (auto& e : all) n += e.kind == ClusterEvent::Kind::Line && e.text.rfind("WWV", 0) == 0;
        return n == 1;
    }));
    client.send("sh/dx 30");
    {
        std::unique_lock l(heard_m);
        ASSERT_TRUE(heard_cv.wait_for(l, 20s, [&] { return heard.size() == 2; }));
        EXPECT_EQ(heard[0], "W1AW-2");
        EXPECT_EQ(heard[1], "sh/dx 30");
    }
    client.stop();
    std::vector<std::string> lines = ev.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Welcome to the test node");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DX de W3LPL:     14025.0  DL1ABC       CW 599\a    1159Z FN20"), lines.end());
    for (const std::string& l : lines) EXPECT_LT(l.size(), 5000u);  // the 10 kB line was passed over
}

TEST(ClusterClient, ReconnectsAfterANodeClosesMidLineAndAfterRefusals) {
    StandInNode node([](int fd, StandInNode&) { StandInNode::say(fd, "DX de W3LPL: 14025.0 DL1A"); });
    Events ev;
    ClusterClient client(node.address(), "W1AW", [&](ClusterEvent e) { ev.add(std::move(e)); }, quick());
    ASSERT_TRUE(ev.wait([](auto& all) {
        int n = 0;
        for (auto& e : all) n += e.kind == ClusterEvent::Kind::Disconnected;
        return n >= 3;
    }));
    client.stop();
    EXPECT_GE(node.connections.load(), 3);
    EXPECT_TRUE(ev.lines().empty());  // the half line never counts as a line
    std::lock_guard l(ev.m);
    EXPECT_EQ(ev.all.back().kind, ClusterEvent::Kind::Disconnected);

    // A port where nothing listens: refused, and tried again.
    int s = test_net::tcp_socket();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    test_net::close_socket(s);
    Events refused;
    ClusterClient none("127.0.0.1:" + std::to_string(port), "W1AW", [&](ClusterEvent e) { refused.add(std::move(e)); },
                       quick());
    ASSERT_TRUE(refused.wait([](auto& all) {
        int n = 0;
        for (auto& e : all) n += e.kind == ClusterEvent::Kind::Disconnected;
        return n >= 2;
    }));
    none.stop();
}

TEST(ClusterClient, AStalledNodeNeverHoldsUpStop) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    StandInNode node([&](int, StandInNode&) {
        std::unique_lock l(m);
        cv.wait(l, [&] { return release; });
    });
    Events ev;
    auto client = std::make_unique<ClusterClient>(node.address(), "W1AW", [&](ClusterEvent e) { ev.add(std::move(e)); },
                                                  quick());
    ASSERT_TRUE(ev.wait([](auto& all) {
        for (auto& e : all)
            if (e.kind == ClusterEvent::Kind::Connected) return true;
        return false;
    }));
    client->stop();
    const size_t after_stop = [&] {
        std::lock_guard l(ev.m);
        return ev.all.size();
    }();
    client.reset();
    {
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    std::lock_guard l(ev.m);
    EXPECT_EQ(ev.all.size(), after_stop);  // nothing reported after stop()
}

// The waits the link reports before each new attempt: a node that sends a line and hangs up at
// once counts as failing (1st, 2nd, 3rd wait, then the last for good: one attempt a minute with
// the real waits); when each session holds long enough, every wait is the first.
TEST(ClusterClient, BacksOffOnANodeThatHangsUpAndStartsAgainAfterASessionThatHeld) {
    StandInNode node([](int fd, StandInNode&) { StandInNode::say(fd, "DX de W3LPL: 14025.0 DL1ABC CW 1159Z\r\n"); });
    auto waits = [&](std::chrono::milliseconds stable) {
        ClusterOptions o = quick();
        o.backoff[0] = 11ms, o.backoff[1] = 12ms, o.backoff[2] = 13ms, o.backoff[3] = 14ms;
        o.stable_session = stable;
        Events ev;
        ClusterClient client(node.address(), "W1AW", [&](ClusterEvent e) { ev.add(std::move(e)); }, o);
        EXPECT_TRUE(ev.wait([](auto& all) {
            int n = 0;
            for (auto& e : all) n += e.kind == ClusterEvent::Kind::Disconnected;
            return n >= 5;
        }));
        client.stop();
        std::lock_guard l(ev.m);
        std::vector<long long> out;
        for (auto& e : ev.all)
            if (e.kind == ClusterEvent::Kind::Disconnected && out.size() < 5) out.push_back(e.retry_in.count());
        return out;
    };
    EXPECT_EQ(waits(std::chrono::hours(1)), (std::vector<long long>{11, 12, 13, 14, 14}));
    EXPECT_EQ(waits(0ms), (std::vector<long long>{11, 11, 11, 11, 11}));
    EXPECT_EQ(retry_text(60000), "1 min");
    EXPECT_EQ(retry_text(15000), "15 s");
}
