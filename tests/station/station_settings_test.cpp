// Station settings: what is refused and why, host:port parsing, keys and environment overrides.
#include <gtest/gtest.h>

#include "station/station_settings.h"

// Pins down the contracts the settings functions keep with their callers: a validator answers ""
// for acceptance and otherwise a message that says why, while a parser gives a result that tests
// false on refusal. Default-constructed StationSettings is the shared baseline. It has to
// validate, and unreadable map or environment input has to leave exactly those defaults. Each test
// builds its own settings, so the tests do not depend on their order.
TEST(StationSettings, DefaultsAreValid) {
    EXPECT_EQ(validate_station_settings(StationSettings{}), "");
}

TEST(StationSettings, RefusalsCarryTheReason) {
    struct Case {
        const char* what;
        StationSettings s;
        const char* reason_part;  // "" when accepted
    };
    // Each case starts from the defaults, which DefaultsAreValid shows to pass, so a refusal can
    // only come from the one field changed here.
    auto with = [](auto change) {
        StationSettings s;
        change(s);
        return s;
    };
    // Cases sit on both sides of each limit: field letters end at R, so "RR" passes and "SN31"
    // fails; subsquare letters end at X, so "FN31py" fails. Locators of 2, 4, 6 and 8 characters
    // pass, 3 and 10 do not. The rig address and UDP port are checked even though rig control and
    // UDP logging are off by default.
    std::vector<Case> cases = {
        {"grid 4", with([](auto& s) { s.my_grid = "FN31"; }), ""},
        {"grid 6 mixed case", with([](auto& s) { s.my_grid = "fn31PR"; }), ""},
        {"grid 8", with([](auto& s) { s.my_grid = "FN31pr45"; }), ""},
        {"grid 2", with([](auto& s) { s.my_grid = "RR"; }), ""},
        {"grid field past R", with([](auto& s) { s.my_grid = "SN31"; }), "not a Maidenhead locator"},
        {"grid subsquare past X", with([](auto& s) { s.my_grid = "FN31py"; }), "not a Maidenhead locator"},
        {"grid odd length", with([](auto& s) { s.my_grid = "FN3"; }), "not a Maidenhead locator"},
        {"grid 10", with([](auto& s) { s.my_grid = "FN31pr45ab"; }), "not a Maidenhead locator"},
        {"grid letters for digits", with([](auto& s) { s.my_grid = "FNAB"; }), "not a Maidenhead locator"},
        {"port 0", with([](auto& s) { s.udp_port = 0; }), "1 to 65535"},
        {"port 65536", with([](auto& s) { s.udp_port = 65536; }), "1 to 65535"},
        {"port 65535", with([](auto& s) { s.udp_port = 65535; }), ""},
        {"rig host name", with([](auto& s) { s.rig_address = "shack-pc.local:4532"; }), ""},
        {"rig v6", with([](auto& s) { s.rig_address = "[::1]:4532"; }), ""},
        {"rig no port", with([](auto& s) { s.rig_address = "127.0.0.1"; }), "not host:port"},
        {"rig port 0", with([](auto& s) { s.rig_address = "127.0.0.1:0"; }), "not host:port"},
        {"rig bad host", with([](auto& s) { s.rig_address = "bad host:4532"; }), "not host:port"},
        {"rig bad quad", with([](auto& s) { s.rig_address = "300.1.1.1:4532"; }), "not host:port"},
        {"bind v6", with([](auto& s) { s.udp_bind = "::1"; }), ""},
        {"bind name", with([](auto& s) { s.udp_bind = "localhost"; }), "not an IP address"},
        {"passband 20000", with([](auto& s) { s.passband_data = 20000; }), ""},
        {"passband above", with([](auto& s) { s.passband_cw = 20001; }), "CW passband must be a number of Hz"},
        {"passband negative", with([](auto& s) { s.passband_phone = -1; }), "Phone passband must be"},
    };
    for (const auto& c : cases) {
        std::string r = validate_station_settings(c.s);
        // Acceptance needs its own branch: find("") succeeds at position 0 of any string, so the
        // search below would pass whatever refusal came back.
        if (*c.reason_part == 0)
            EXPECT_EQ(r, "") << c.what;
        else
            EXPECT_NE(r.find(c.reason_part), std::string::npos) << c.what << ": " << r;
    }
}

TEST(StationSettings, ParsesHostPortAndPortText) {
    EXPECT_EQ(parse_host_port("127.0.0.1:4532"), (HostPort{"127.0.0.1", 4532}));
    // Blanks around the whole text are dropped, but one inside it is not: "host: 4532" is refused
    // below.
    EXPECT_EQ(parse_host_port(" localhost:1 "), (HostPort{"localhost", 1}));
    // The brackets only separate an IPv6 address from its port and are not part of the host
    // returned.
    EXPECT_EQ(parse_host_port("[fe80::1]:65535"), (HostPort{"fe80::1", 65535}));
    // "::1:4532" is refused because without brackets the port cannot be told from the last group
    // of the address. "1.2.3:80" shows that digits and dots short of a full quad do not pass as a
    // host name.
    for (const char* bad : {"", ":4532", "host:", "host:abc", "host:65536", "host:-1", "host:+5",
                            "::1:4532", "[::1]4532", "[::1]", "[zz::]:1", "a..b:1", "-a:1",
                            "host: 4532", "1.2.3:80", "h\x01st:1"})
        EXPECT_FALSE(parse_host_port(bad)) << bad;
    EXPECT_EQ(parse_port("2237"), 2237);
    // The last value does not fit in 32 bits; it has to be refused rather than wrap round to some
    // port.
    for (const char* bad : {"0", "65536", "12a", "", "-5", "99999999999"}) EXPECT_FALSE(parse_port(bad)) << bad;
    EXPECT_EQ(validate_udp_port_text("x"), "UDP port must be a number from 1 to 65535");
    EXPECT_EQ(validate_udp_port_text("2238"), "");
    EXPECT_EQ(parse_passband(" 2400 "), 2400);
    // 0 is a real setting, the rig's normal width, so it must stay distinct from a refusal.
    EXPECT_EQ(parse_passband("0"), 0);
    for (const char* bad : {"", "-50", "2.4k", "20001", "123456", "1e3"}) EXPECT_FALSE(parse_passband(bad)) << bad;
    EXPECT_EQ(validate_passband_text("Data passband", "wide"),
              "Data passband must be a number of Hz from 0 to 20000 (0: the rig's normal width)");
}

TEST(StationSettings, MapRoundTripAndUnreadableValuesKeepDefaults) {
    // A field lost on the way to the map or back returns as its default, so the comparison notices
    // a loss only where the value set here differs from that default. A new field needs such a
    // value here too.
    StationSettings s;
    s.my_call = "K1ABC";
    s.my_grid = "FN31pr";
    s.my_state = "CT";
    s.my_county = "Hartford";
    s.rig_enabled = true;
    s.rig_address = "[::1]:4533";
    s.udp_enabled = true;
    s.udp_port = 2238;
    s.udp_bind = "0.0.0.0";
    s.passband_cw = 500;
    s.passband_phone = 2700;
    s.passband_data = 3000;
    s.data_mode = true;
    auto m = station_settings_to_map(s);
    // The key names are spelled out because the round trip alone would still pass if a key were
    // renamed in both directions, and values stored under the old key would then no longer be
    // read.
    EXPECT_EQ(m.at("station_passband_cw"), "500");
    EXPECT_EQ(m.at("station_call"), "K1ABC");
    EXPECT_EQ(m.at("station_udp_port"), "2238");
    EXPECT_EQ(m.at("station_rig_enabled"), "1");
    EXPECT_EQ(station_settings_from_map(m), s);

    // One value above its range, one that is no flag and one below its range: each leaves its
    // field at the default instead of being clamped.
    StationSettings d = station_settings_from_map({{"station_udp_port", "99999"}, {"station_rig_enabled", "x"}, {"station_passband_cw", "-5"}});
    EXPECT_EQ(d, StationSettings{});
}

TEST(StationSettings, EnvironmentOverridesForOneRun) {
    std::string problems;
    // Neither feature is on in the settings passed in; giving the variable is enough to switch its
    // feature on, as the two enabled checks below show.
    StationSettings s = apply_station_environment({}, {"127.0.0.1:45999", "2240"}, &problems);
    EXPECT_EQ(s.rig_address, "127.0.0.1:45999");
    EXPECT_TRUE(s.rig_enabled);
    EXPECT_EQ(s.udp_port, 2240);
    EXPECT_TRUE(s.udp_enabled);
    EXPECT_EQ(problems, "");

    // problems was still "" after the first call, so both names found in it come from this one.
    StationSettings bad = apply_station_environment({}, {"nonsense", "0"}, &problems);
    EXPECT_EQ(bad, StationSettings{});
    EXPECT_NE(problems.find("HALVORAN_RIGCTLD"), std::string::npos);
    EXPECT_NE(problems.find("HALVORAN_UDP_PORT"), std::string::npos);

    // The problems pointer may be left out, and absent variables change nothing.
    EXPECT_EQ(apply_station_environment({}, {}), StationSettings{});
}

TEST(StationSettings, InEffectTextNamesTheEnvironmentVariables) {
    StationSettings stored;
    EXPECT_EQ(in_effect_text(stored, {}), "In effect now:\nRig control: off\nDigital-mode logging: off");
    stored.udp_enabled = true;
    stored.udp_port = 2238;
    EXPECT_EQ(in_effect_text(stored, {}), "In effect now:\nRig control: off\nDigital-mode logging: on, UDP 127.0.0.1:2238");
    // Each variable wins over the stored settings: rig control shows as on although it is stored
    // as off, and port 2240 replaces the stored 2238. The bind address has no variable here and
    // stays 127.0.0.1.
    StationEnvironment env{std::string("127.0.0.1:4533"), std::string("2240")};
    EXPECT_EQ(in_effect_text(stored, env),
              "In effect now:\nRig control: on, rigctld 127.0.0.1:4533 (from HALVORAN_RIGCTLD, for this run)\n"
              "Digital-mode logging: on, UDP 127.0.0.1:2240 (from HALVORAN_UDP_PORT, for this run)");
    // A value that does not read is passed over, so it is not what is in effect.
    StationEnvironment bad{std::string("nonsense"), std::string("0")};
    // Fresh settings are used because stored has UDP switched on by now and would read as on even
    // with the bad variable ignored.
    EXPECT_EQ(in_effect_text(StationSettings{}, bad), "In effect now:\nRig control: off\nDigital-mode logging: off");
}
