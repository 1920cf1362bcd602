// The UDP listener over loopback: decoded messages reach the callback in order, bad datagrams
// are dropped and counted, a taken port is refused with the reason, stop() ends it.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "digimode_samples.h"
#include "station/digimode_listener.h"
#include "station_test_util.h"

using namespace station_test;

namespace {

// Owns one unconnected UDP socket for its whole life and closes it in the destructor. The target
// is fixed at construction, so a test needs a new Sender for each port. Pass it by reference,
// because a copy would close the same descriptor a second time.
class Sender {
public:
    explicit Sender(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)), to_(loopback(port)) {}
    ~Sender() { ::close(fd_); }
    // The result of sendto is not looked at, so a datagram that never left shows up only as a wait
    // that runs out or a counter that falls short.
    void send(const std::string& d) {
        ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }
private:
    int fd_;
    sockaddr_in to_;
};

}  // namespace

TEST(UdpListener, DeliversDecodedMessagesAndCountsTheRest) {
    Inbox<digimode::Message> inbox;
    Inbox<std::string> reasons;
    // Port 0 lets the system pick a free port, which port() then reports to the sender. The
    // inboxes are declared before the listener, so they are destroyed after it and the references
    // held by both callbacks stay valid while it exists.
    UdpListener listener("127.0.0.1", 0, [&](digimode::Message m) { inbox.push(std::move(m)); },
                         [&](const std::string& why) { reasons.push(why); });
    ASSERT_GT(listener.port(), 0);
    Sender tx(listener.port());
    std::string good = digimode::encode(sample_qso());
    tx.send(digimode::encode(sample_heartbeat(), 2));
    tx.send("not a datagram of the format");
    // The last three strings take 6 bytes each (a 4-byte length and 2 letters), 18 in all, so
    // dropping 20 also takes the last two letters of the grid "EN52". A cut exactly between two of
    // these trailing fields would decode as a shorter message instead.
    tx.send(good.substr(0, good.size() - 20));      // cut inside a field
    // Bytes 8 to 11 hold the message type, after the magic number and the schema. The explicit
    // length 4 is needed because the literal begins with NUL bytes and would otherwise make an
    // empty string.
    std::string decode_msg = good.substr(0, 8) + std::string("\0\0\0\2", 4) + good.substr(12);
    tx.send(decode_msg);                             // a type we do not use
    tx.send(digimode::encode(sample_status()));
    tx.send(good);
    tx.send(digimode::encode(sample_adif()));
    ASSERT_TRUE(inbox.wait([](auto& v) { return v.size() == 4; }));
    auto got = inbox.items();
    EXPECT_EQ(got[0], digimode::Message(sample_heartbeat()));
    EXPECT_EQ(got[1], digimode::Message(sample_status()));
    EXPECT_EQ(got[2], digimode::Message(sample_qso()));
    EXPECT_EQ(got[3], digimode::Message(sample_adif()));
    // Seven datagrams were sent: 4 decoded, 2 dropped and 1 of another type. The counter is polled
    // because the last callback may run before the test sees the final count.
    EXPECT_TRUE(wait_until([&] { return listener.received() == 7; }));
    EXPECT_EQ(listener.decoded(), 4u);
    EXPECT_EQ(listener.dropped(), 2u);
    EXPECT_EQ(listener.other_types(), 1u);
    ASSERT_TRUE(reasons.wait([](auto& v) { return v.size() == 3; }));
    // Reasons come in sending order. An unused type is reported here too, although it has its own
    // counter and does not add to dropped().
    EXPECT_EQ(reasons.items()[0], "wrong magic number");
    EXPECT_EQ(reasons.items()[1], "length of my grid (4) runs past the datagram");
    EXPECT_EQ(reasons.items()[2], "message type 2 is not used");
    listener.stop();
    tx.send(good);  // after stop: nobody reads it, no callback
    EXPECT_EQ(inbox.items().size(), 4u);
}

TEST(UdpListener, RefusesATakenPortOrABadAddress) {
    UdpListener first("127.0.0.1", 0, [](digimode::Message) {});
    try {
        // The first listener must still be alive here, since its open socket is what makes the
        // port taken.
        UdpListener second("127.0.0.1", first.port(), [](digimode::Message) {});
        FAIL() << "second bind succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("cannot listen on UDP 127.0.0.1:"), std::string::npos);
    }
    // A host name is refused even though the numeric loopback addresses are accepted.
    EXPECT_THROW(UdpListener("localhost", 0, [](digimode::Message) {}), std::runtime_error);
}

TEST(UdpListener, ListensOnIPv6LoopbackWhenAsked) {
    Inbox<digimode::Message> inbox;
    // Held by pointer so that construction can sit inside the try block while the listener
    // outlives it. A machine without IPv6 then skips the test rather than failing it.
    std::unique_ptr<UdpListener> made;
    try {
        made = std::make_unique<UdpListener>("::1", 0, [&](digimode::Message m) { inbox.push(std::move(m)); });
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
    }
    UdpListener& listener = *made;
    int s = ::socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(uint16_t(listener.port()));
    a.sin6_addr = in6addr_loopback;
    std::string d = digimode::encode(sample_heartbeat());
    ::sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(s);
    EXPECT_TRUE(inbox.wait([](auto& v) { return v.size() == 1; }));
}

// Many datagrams sent as fast as the sender can: every one arrives, in order (the buffer is
// large). Speed itself is measured by bench/udp_bench.cpp.
TEST(UdpListener, TakesABurstWithoutLoss) {
    // Atomic because the callback changes these while the test body reads them.
    std::atomic<int> n{0};
    std::atomic<bool> in_order{true};
    UdpListener listener("127.0.0.1", 0, [&](digimode::Message m) {
        auto& q = std::get<digimode::QsoLogged>(m);
        // The count so far is also the number expected next: after 17 messages the call must be
        // "K17". One lost or swapped datagram therefore breaks the match, not just the total.
        if (q.dx_call != "K" + std::to_string(n.load())) in_order = false;
        n++;
    });
    Sender tx(listener.port());
    const int count = 5000;
    for (int i = 0; i < count; ++i) tx.send(digimode::encode(sample_qso("K" + std::to_string(i))));
    EXPECT_TRUE(wait_until([&] { return n.load() == count; })) << n.load() << " of " << count;
    EXPECT_TRUE(in_order.load());
    EXPECT_EQ(listener.dropped(), 0u);
}
