// The rigctld link against a real `rigctld -m 1` (the dummy rig) and against fake servers that
// stall, send garbage or close, all on 127.0.0.1.
#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>

#include "station/rigctld_client.h"
#include "station_test_util.h"

using namespace station_test;
using std::chrono::milliseconds;

namespace {

bool have_rigctld() { return ::system("rigctld --version >/dev/null 2>&1") == 0; }

// Short waits so failures show quickly; the logic is the same as with the defaults.
RigctldOptions quick() {
    RigctldOptions o;
    o.poll_interval = milliseconds(50);
    o.reply_timeout = milliseconds(300);
    o.connect_timeout = milliseconds(300);
    o.backoff_first = milliseconds(50);
    o.backoff_max = milliseconds(200);
    return o;
}

std::string address(int port) { return "127.0.0.1:" + std::to_string(port); }

// Sends one rigctld command on a second connection and returns its reply line.
std::string command(int fd, const std::string& text) {
    std::string line = text + "\n";
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::atomic<bool> never{false};
    return read_line(fd, never);
}

bool has(const std::vector<RigReading>& v, const RigReading& want) {
    for (const auto& r : v)
        if (r == want) return true;
    return false;
}

bool has_failure(const std::vector<RigReading>& v, const std::string& reason_part) {
    for (const auto& r : v)
        if (!r.connected && r.reason.find(reason_part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(RigctldClient, FollowsTheDummyRigAndReportsOnlyChanges) {
    if (!have_rigctld()) GTEST_SKIP() << "rigctld (libhamlib-utils) is not installed";
    int port = free_port();
    Child rig({"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port)});
    int ctl = connect_tcp(port);
    ASSERT_GE(ctl, 0) << "rigctld did not start";
    ASSERT_EQ(command(ctl, "F 14074000"), "RPRT 0");
    ASSERT_EQ(command(ctl, "M USB 2400"), "RPRT 0");

    Inbox<RigReading> inbox;
    RigctldClient client(address(port), [&](RigReading r) { inbox.push(std::move(r)); }, quick());
    RigReading usb{true, "14.074", "USB", ""};
    ASSERT_TRUE(inbox.wait([&](auto& v) { return has(v, usb); })) << rig_status_text(inbox.items().back());
    EXPECT_EQ(rig_status_text(usb), "Rig: 14.074 MHz USB");

    ASSERT_EQ(command(ctl, "F 7074500"), "RPRT 0");
    ASSERT_EQ(command(ctl, "M PKTUSB 2400"), "RPRT 0");
    RigReading data{true, "7.0745", "PKTUSB", ""};
    ASSERT_TRUE(inbox.wait([&](auto& v) { return has(v, data); }));
    // Many polls ran meanwhile; each distinct state was reported once, no repeats in a row.
    auto all = inbox.items();
    for (size_t i = 1; i < all.size(); ++i) EXPECT_FALSE(all[i] == all[i - 1]);
    ::close(ctl);
}

TEST(RigctldClient, ReconnectsWhenRigctldComesBack) {
    if (!have_rigctld()) GTEST_SKIP() << "rigctld (libhamlib-utils) is not installed";
    int port = free_port();
    Inbox<RigReading> inbox;
    RigctldClient client(address(port), [&](RigReading r) { inbox.push(std::move(r)); }, quick());
    ASSERT_TRUE(inbox.wait([](auto& v) { return has_failure(v, "connection refused"); }));
    {
        Child rig({"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port)});
        ASSERT_TRUE(inbox.wait([](auto& v) { return !v.empty() && v.back().connected; }));
    }
    // rigctld gone: the connection drops and the next tries are refused.
    ASSERT_TRUE(inbox.wait([](auto& v) { return !v.empty() && !v.back().connected; }));
    EXPECT_EQ(rig_status_text(inbox.items().back()).rfind("Rig: not connected (", 0), 0u);
}

TEST(RigctldClient, FailureReasonsFromFakeServers) {
    struct Case {
        const char* what;
        std::function<void(int, const std::atomic<bool>&)> behaviour;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"stalls after accept",
         [](int fd, const std::atomic<bool>& stop) {
             while (!stop && !read_line(fd, stop).empty()) {
             }
         },
         "no reply within 300 ms"},
        {"sends garbage",
         [](int fd, const std::atomic<bool>& stop) {
             read_line(fd, stop);
             ::send(fd, "hello there\n", 12, MSG_NOSIGNAL);
             read_line(fd, stop);
         },
         "unexpected reply \"hello there\""},
        {"sends an endless line",
         [](int fd, const std::atomic<bool>& stop) {
             read_line(fd, stop);
             std::string junk(4096, 'x');
             ::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL);
             read_line(fd, stop);
         },
         "a line of more than 256 bytes"},
        {"closes", [](int, const std::atomic<bool>&) {}, "connection closed by rigctld"},
        {"answers f with an error",
         [](int fd, const std::atomic<bool>& stop) {
             read_line(fd, stop);
             ::send(fd, "RPRT -11\n", 9, MSG_NOSIGNAL);
             read_line(fd, stop);
         },
         "rigctld error RPRT -11"},
        {"answers m with half a reply",
         [](int fd, const std::atomic<bool>& stop) {
             read_line(fd, stop);
             ::send(fd, "14074000\n", 9, MSG_NOSIGNAL);
             read_line(fd, stop);
             ::send(fd, "USB\n", 4, MSG_NOSIGNAL);
             read_line(fd, stop);
         },
         "no reply within 300 ms"},
    };
    for (auto& c : cases) {
        FakeServer server(c.behaviour);
        Inbox<RigReading> inbox;
        RigctldClient client(address(server.port()), [&](RigReading r) { inbox.push(std::move(r)); }, quick());
        EXPECT_TRUE(inbox.wait([&](auto& v) { return has_failure(v, c.reason); }))
            << c.what << ": last " << (inbox.items().empty() ? "" : inbox.items().back().reason);
        // Back-off then a new try: the server sees more than one connection.
        EXPECT_TRUE(inbox.wait([&](auto&) { return server.accepted() >= 2; })) << c.what;
        client.stop();
    }
}

TEST(RigctldClient, RefusedAndUnparsableAddresses) {
    Inbox<RigReading> inbox;
    {
        RigctldClient client(address(free_port()), [&](RigReading r) { inbox.push(std::move(r)); }, quick());
        ASSERT_TRUE(inbox.wait([](auto& v) { return has_failure(v, "connection refused"); }));
    }
    Inbox<RigReading> bad;
    RigctldClient client("no port here", [&](RigReading r) { bad.push(std::move(r)); });
    ASSERT_TRUE(bad.wait([](auto& v) { return has_failure(v, "is not host:port"); }));
    EXPECT_EQ(rig_status_text(bad.items().at(0)), "Rig: not connected (\"no port here\" is not host:port)");
}

// stop() wakes a worker that waits on a stalled rigctld instead of waiting out the reply time.
TEST(RigctldClient, StopDoesNotWaitOnAStalledServer) {
    std::atomic<bool> asked{false};
    FakeServer server([&](int fd, const std::atomic<bool>& stop) {
        read_line(fd, stop);
        asked = true;
        while (!stop) std::this_thread::sleep_for(milliseconds(10));
    });
    RigctldOptions slow;
    slow.reply_timeout = std::chrono::seconds(60);
    std::atomic<int> calls{0};
    RigctldClient client(address(server.port()), [&](RigReading) { calls++; }, slow);
    ASSERT_TRUE(wait_until([&] { return asked.load(); }));
    auto t0 = std::chrono::steady_clock::now();
    client.stop();
    // Far below the 60 s reply time-out: the wait was interrupted, not run out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(calls.load(), 0);  // no reading had come yet, and none comes after stop()
}

// A rig address whose name server never answers: the lookup goes to a local name server (a
// UDP socket on 127.0.0.1 that reads every query and never replies). The link reports the
// missing answer after its connection time-out, and stop() returns while the lookup is still
// waiting on that server.
TEST(RigctldClient, NameServerThatNeverAnswersHoldsUpNeitherTheLinkNorStop) {
    int server = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at = loopback(0);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t len = sizeof at;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&at), &len);
    int over[2];
    ASSERT_EQ(::pipe(over), 0);
    std::atomic<int> asked{0}, answered{0};
    // Our resolver: one DNS query for the name to that server, then wait for its answer (or
    // for the end of the test).
    RigctldOptions o = quick();
    o.resolve = [&, to = at, end = over[0]](const std::string& host, const std::string&, const addrinfo&,
                                            addrinfo**) {
        int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        std::string q("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
        for (size_t from = 0; from <= host.size();) {
            size_t dot = std::min(host.find('.', from), host.size());
            q += char(dot - from);
            q += host.substr(from, dot - from);
            from = dot + 1;
        }
        q += std::string("\x00\x00\x01\x00\x01", 5);
        ::sendto(s, q.data(), q.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ++asked;
        pollfd p[2] = {{s, POLLIN, 0}, {end, POLLIN, 0}};
        ::poll(p, 2, 120000);
        ::close(s);
        ++answered;
        return EAI_AGAIN;
    };
    Inbox<RigReading> inbox;
    auto client = std::make_unique<RigctldClient>("rig.example.test:4532",
                                                  [&](RigReading r) { inbox.push(std::move(r)); }, o);
    ASSERT_TRUE(inbox.wait([](auto& v) { return has_failure(v, "no answer from the name server for rig.example.test"); }))
        << (inbox.items().empty() ? "" : inbox.items().back().reason);
    EXPECT_EQ(inbox.items().back().reason, "no answer from the name server for rig.example.test within 300 ms");
    // The server got the query and never answered.
    char buf[512];
    pollfd p{server, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_GT(::recv(server, buf, sizeof buf, 0), 12);
    // stop() while a lookup still waits on the silent server.
    ASSERT_TRUE(wait_until([&] { return asked.load() > answered.load(); }));
    client.reset();
    EXPECT_GT(asked.load(), answered.load());
    ASSERT_EQ(::write(over[1], "x", 1), 1);
    EXPECT_TRUE(wait_until([&] { return asked.load() == answered.load(); }));
    ::close(over[1]);
    ::close(server);
}
