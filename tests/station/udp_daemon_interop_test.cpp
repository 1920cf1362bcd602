// Our datagram encoder checked against a real decoder of the format: `udp_daemon` of the
// Debian wsjtx package listens on a loopback port and prints what it receives.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "digimode_samples.h"
#include "station/digimode_udp.h"
#include "station_test_util.h"
#include "support/temp_dir.h"

using namespace station_test;

namespace {

// Sends encoded messages to a child udp_daemon and takes the text in its output file as the
// verdict on the encoder. Each schema number gets its own directory, port and daemon, so no output
// carries over between rounds. Heartbeats go first and are repeated until the daemon reports them;
// the status, contact and ADIF messages that follow are sent once each, which works only because
// the daemon is listening by then.
void send_to(int port, const std::string& datagram) {
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(port);
    ::sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(s);
}

}  // namespace

TEST(DigimodeInterop, UdpDaemonReadsOurDatagrams) {
    if (::system("command -v udp_daemon >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "udp_daemon (package wsjtx) is not installed";
    for (uint32_t schema : {2u, 3u}) {
        TempDir dir;
        std::string out = (dir / "udp_daemon.txt").string();
        write_file(out, "");
        // TCP and UDP ports are separate, so the free port has to be looked for with a datagram
        // socket.
        int port = free_port(SOCK_DGRAM);
        // Declared after dir, so it is destroyed first: the daemon has ended before the directory
        // holding its output goes.
        Child daemon({"udp_daemon", "-p", std::to_string(port)}, out);
        // Searches the whole file from the start, so text printed in an earlier step matches too;
        // an expected string proves something only if no earlier message could have produced it.
        auto printed = [&](const std::string& text) {
            return wait_until([&] { return read_file(out).find(text) != std::string::npos; },
                              std::chrono::seconds(10));
        };
        // Heartbeats until the daemon has bound its port and tells of a new program.
        bool discovered = wait_until([&] {
            // A datagram sent before the daemon has bound its port is simply lost, hence a new one
            // on each check, about every 10 ms.
            send_to(port, digimode::encode(sample_heartbeat(), schema));
            return read_file(out).find("Discovered WSJT-X instance") != std::string::npos;
        });
        ASSERT_TRUE(discovered) << read_file(out);
        EXPECT_TRUE(printed("v2.6.1 (abc123)")) << read_file(out);

        send_to(port, digimode::encode(sample_status(), schema));
        EXPECT_TRUE(printed("Dial frequency changed to 14074000")) << read_file(out);
        EXPECT_TRUE(printed("Mode changed to FT8")) << read_file(out);

        send_to(port, digimode::encode(sample_qso(), schema));
        // The time_on text stops after the seconds, so whatever the daemon prints behind them is
        // not pinned down.
        for (const char* field : {"Logged K1ABC", "grid: FN42", "power: 50", "sent: -12", "recd: -08",
                                  "freq: 14075234", "time_off: 2024-05-01 12:35:15", "my_grid: EN52",
                                  "exchange_rcvd: 2B", "prop_mode: ES", "time_on: QDateTime(2024-05-01 12:34:00"})
            EXPECT_TRUE(printed(field)) << field << "\n" << read_file(out);

        send_to(port, digimode::encode(sample_adif(), schema));
        EXPECT_TRUE(printed("<call:5>K1ABC <gridsquare:4>FN42")) << read_file(out);
    }
}
