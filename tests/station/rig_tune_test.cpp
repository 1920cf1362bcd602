// Tuning the rig to a spot against a real `rigctld -m 1` (read back with `f` and `m` on a
// connection of the test's own), the spot modes as rigctld modes, and a rigctld that is not there.
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "station/rig_tune.h"
#include "station/station_test_util.h"

using namespace station_test;

namespace {

std::string command(int fd, const std::string& text) {
    const std::string line = text + "\n";
    test_net::send_text(fd, line);
    std::atomic<bool> never{false};
    return read_line(fd, never);
}

}  // namespace

TEST(RigTune, SpotModesAsRigctldModes) {
    const struct {
        const char* spot;
        double khz;
        bool packet;
        const char* rig;
    } cases[] = {
        {"CW", 14025, false, "CW"},      {"SSB", 14250, false, "USB"}, {"SSB", 7150, false, "LSB"},
        {"FT8", 7074, false, "USB"},     {"FT8", 7074, true, "PKTUSB"}, {"FT4", 14080, false, "USB"},
        {"RTTY", 14085, false, "RTTY"},  {"FM", 146520, false, "FM"},  {"", 14025, false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(rig_mode_for_spot(c.spot, c.khz, c.packet), c.rig) << c.spot << " " << c.khz;
}

TEST(RigTune, SetsTheDummyRigsFrequencyAndMode) {
    DummyRig rig;
    if (!rig.available()) GTEST_SKIP() << DummyRig::missing();
    int ctl = connect_tcp(rig.port());
    ASSERT_GE(ctl, 0) << "rigctld did not start";
    RigTuneRequest r{rig.address(), 14025300, "CW", 0, std::chrono::seconds(10)};
    EXPECT_EQ(tune_rig(r), "");
    EXPECT_EQ(command(ctl, "f"), "14025300");
    EXPECT_EQ(command(ctl, "m"), "CW");
    std::atomic<bool> never{false};
    read_line(ctl, never);  // the passband line of the `m` reply
    r.frequency_hz = 7074000;
    r.mode = "PKTUSB";
    r.passband_hz = 3000;
    EXPECT_EQ(tune_rig(r), "");
    EXPECT_EQ(command(ctl, "f"), "7074000");
    EXPECT_EQ(command(ctl, "m"), "PKTUSB");
    test_net::close_socket(ctl);
}

TEST(RigTune, NoRigctldSaysWhy) {
    RigTuneRequest r{"127.0.0.1:" + std::to_string(free_port()), 14025000, "CW", 0};
    EXPECT_NE(tune_rig(r), "");
    r.address = "not an address";
    EXPECT_EQ(tune_rig(r), "the rigctld address not an address is not host:port");
}
