// The pure side of rig control: mode mapping, MHz text, rigctld reply parsing, status texts.
#include <gtest/gtest.h>

#include "station/rig.h"

// No value means the log keeps its mode. Names match exactly, so lower-case "usb" is not known.
// Without a mode from a digital program, the sideband data modes fall back to FT8.
TEST(RigModes, MapToLogModesOrLeaveAlone) {
    struct Case {
        const char* rig;
        std::optional<std::string> log;
    };
    for (const Case& c : std::vector<Case>{{"USB", "SSB"}, {"LSB", "SSB"}, {"CW", "CW"}, {"CWR", "CW"},
                                           {"FM", "FM"}, {"WFM", "FM"}, {"AM", "AM"}, {"RTTY", "RTTY"},
                                           {"RTTYR", "RTTY"}, {"PKTUSB", "FT8"},
                                           {"PKTLSB", "FT8"}, {"PKTFM", "PKT"},
                                           {"DSB", std::nullopt}, {"usb", std::nullopt}, {"", std::nullopt}})
        EXPECT_EQ(rig_mode_to_log_mode(c.rig), c.log) << c.rig;
    // A sideband data mode takes the mode the digital program reports; the others ignore it.
    EXPECT_EQ(rig_mode_to_log_mode("PKTUSB", " ft4 "), "FT4");
    // The reported mode is taken even when it is not the FT8 fallback.
    EXPECT_EQ(rig_mode_to_log_mode("PKTLSB", "RTTY"), "RTTY");
    // FM packet stays PKT whatever the digital program reports.
    EXPECT_EQ(rig_mode_to_log_mode("PKTFM", "FT8"), "PKT");
    EXPECT_EQ(rig_mode_to_log_mode("USB", "FT8"), "SSB");
}

// The decimal point moves six places left, trailing zeros go, but at least three decimals stay:
// 14074500 gives 14.0745 and 7000000 gives 7.000. Fractions of a hertz are kept unless they are
// zero. Zero, signs, exponents, a second point and a number too large for 64 bits give no value.
TEST(RigFrequency, MegahertzWithTheRigsPrecision) {
    struct Case {
        const char* hz;
        std::optional<std::string> mhz;
    };
    for (const Case& c : std::vector<Case>{{"14074000", "14.074"},
                                           {"14074500", "14.0745"},
                                           {"7000000", "7.000"},
                                           {"145000000", "145.000"},
                                           {"1838123", "1.838123"},
                                           {"14074000.000000", "14.074"},
                                           {"14074000.5", "14.0740005"},
                                           {"500000", "0.500"},
                                           {"10", "0.00001"},
                                           {"0014074000", "14.074"},
                                           {"0", std::nullopt},
                                           {"", std::nullopt},
                                           {"-14074000", std::nullopt},
                                           {"14e6", std::nullopt},
                                           {"1.2.3", std::nullopt},
                                           {"99999999999999999999", std::nullopt}})
        EXPECT_EQ(format_frequency_mhz(std::string_view(c.hz)), c.mhz) << c.hz;
    // The integer overload must give the same form as the text one.
    EXPECT_EQ(format_frequency_mhz(uint64_t(50313000)), "50.313");
}

TEST(RigReplies, FrequencyModeAndErrors) {
    std::string hz, mode;
    EXPECT_TRUE(parse_frequency_reply("14074000", hz).ok);
    EXPECT_EQ(hz, "14074000");
    // rigctld answers a failed command with RPRT and a negative code in place of the value, so
    // this line must not be taken for a frequency.
    RigctldReply e = parse_frequency_reply("RPRT -11", hz);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, "rigctld error RPRT -11");
    // The control byte is shown as "?", so a stray reply can be put into a message as plain text.
    EXPECT_EQ(parse_frequency_reply("hello\x01", hz).error, "unexpected reply \"hello?\"");

    // A mode reply has two lines, the mode and the passband width; only the mode is handed back.
    EXPECT_TRUE(parse_mode_reply("PKTUSB", "2400", mode).ok);
    EXPECT_EQ(mode, "PKTUSB");
    // An error reply has just one line, so the second is empty and the error must be recognised
    // from the first.
    EXPECT_EQ(parse_mode_reply("RPRT -1", "", mode).error, "rigctld error RPRT -1");
    // Both lines are checked: a width that is not a number spoils the reply, and so does a mode
    // name with a character such as "$".
    EXPECT_FALSE(parse_mode_reply("USB", "wide", mode).ok);
    EXPECT_FALSE(parse_mode_reply("U$B", "2400", mode).ok);
}

// The fields are given in order: connected, MHz text, mode, error. The error is shown only in the
// unconnected case here, in brackets after the state.
TEST(RigStatus, Texts) {
    EXPECT_EQ(rig_status_text({true, "14.074", "USB", ""}), "Rig: 14.074 MHz USB");
    EXPECT_EQ(rig_status_text({false, "", "", "connection refused"}), "Rig: not connected (connection refused)");
}
