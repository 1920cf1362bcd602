// The station in the real window: the Station Settings window and its refusals, the form
// following a real `rigctld -m 1`, fake rigctlds that stall, babble or hang up, and contacts
// logged over UDP by a test sender speaking the digital-mode programs' format.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "station/digimode_samples.h"
#include "station/station_links.h"
#include "station/station_test_util.h"
#include "station/station_window.h"
#include "support/app_fixture.h"
#include "support/lock_holder.h"

#include "app/status_bar.h"
#include "log/log_import.h"
#include "log/log_tab.h"
#include "log/standing_messages.h"

using namespace station_test;

namespace {

const std::string kStationButton = ".tabs.log.toolbar.station";
const std::string kSave = std::string(StationWindow::kPath) + ".f.buttons.save";
const std::string kCancel = std::string(StationWindow::kPath) + ".f.buttons.cancel";
const std::string kFrequencyEntry = ".tabs.log.form.f2.e";

bool have_rigctld() { return ::system("rigctld --version >/dev/null 2>&1") == 0; }

std::string rig_command(int fd, const std::string& text) {
    std::string line = text + "\n";
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::atomic<bool> never{false};
    return read_line(fd, never);
}

class UdpSender {
public:
    explicit UdpSender(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)), to_(loopback(port)) {}
    ~UdpSender() { ::close(fd_); }
    void send(const std::string& d) const {
        ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }
    void send(const digimode::Message& m) const { send(digimode::encode(m)); }
private:
    int fd_;
    sockaddr_in to_;
};

// The Logged ADIF copy of sample_qso(call, minute), as the program sends it after QSO Logged.
digimode::LoggedAdif adif_of(const std::string& call, int minute, const std::string& id = "WSJT-X") {
    auto tag = [](const std::string& name, const std::string& v) {
        return "<" + name + ":" + std::to_string(v.size()) + ">" + v + " ";
    };
    std::string mm = (minute < 10 ? "0" : "") + std::to_string(minute);
    digimode::LoggedAdif a;
    a.id = id;
    a.adif = "\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n" + tag("call", call) + tag("gridsquare", "FN42") +
             tag("mode", "FT8") + tag("rst_sent", "-12") + tag("rst_rcvd", "-08") + tag("qso_date", "20240501") +
             tag("time_on", "12" + mm + "00") + tag("band", "20m") + tag("freq", "14.075234") + "<EOR>";
    return a;
}

}  // namespace

// ---------------------------------------------------------------- Station Settings window

class StationSettingsWindow : public AppTest {
protected:
    StationWindow& win() { return app->station_window(); }
    void open() {
        ip().call({kStationButton, "invoke"});
        ASSERT_TRUE(win().is_open());
    }
    std::string problem() { return ip().str({win().problem_label(), "cget", "-text"}); }
};

TEST_F(StationSettingsWindow, OpensFromTheToolbarWithTheLabelledFieldsAndStoresWhatIsSaved) {
    start();
    EXPECT_EQ(ip().str({kStationButton, "cget", "-text"}), "Station\u2026");
    open();
    const std::string w = StationWindow::kPath;
    EXPECT_EQ(ip().str({"wm", "title", w}), "Station Settings");
    std::vector<std::string> texts;
    for (const char* child : {"my_call_l", "my_grid_l", "my_state_l", "my_county_l", "rig_enabled", "rig_address_l",
                              "udp_enabled", "udp_port_l", "buttons.save", "buttons.cancel"})
        texts.push_back(ip().str({w + ".f." + child, "cget", "-text"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"My callsign", "My grid square", "My state", "My county",
                                                "Rig control through rigctld", "rigctld address",
                                                "Log contacts from digital-mode programs", "UDP port", "Save",
                                                "Cancel"}));
    // The defaults.
    EXPECT_EQ(win().var("rig_address").get(), "127.0.0.1:4532");
    EXPECT_EQ(win().var("udp_port").get(), "2237");
    EXPECT_FALSE(win().var("rig_enabled").get_bool());

    const int port = free_port(SOCK_DGRAM);
    win().var("my_call").set(" w1aw ");
    win().var("my_grid").set("FN31pr");
    win().var("my_state").set("ct");
    win().var("my_county").set("Hartford");
    win().var("udp_enabled").set_bool(true);
    win().var("udp_port").set(std::to_string(port));
    ip().call({kSave, "invoke"});
    EXPECT_FALSE(win().is_open());
    EXPECT_EQ(app->db().get_setting("station_call"), "W1AW");
    EXPECT_EQ(app->db().get_setting("station_grid"), "FN31pr");
    EXPECT_EQ(app->db().get_setting("station_state"), "CT");
    EXPECT_EQ(app->db().get_setting("station_county"), "Hartford");
    EXPECT_EQ(app->db().get_setting("station_udp_enabled"), "1");
    EXPECT_EQ(app->db().get_setting("station_udp_port"), std::to_string(port));
    EXPECT_EQ(app->db().get_setting("station_rig_enabled"), "0");
    // Applied at once: the listener is up on that port.
    EXPECT_TRUE(app->station().udp_running());
    EXPECT_EQ(app->station().udp_port(), port);
    EXPECT_EQ(app->status().var().get(), "Station settings saved");

    // A new run reads them back into the window.
    stop();
    start();
    open();
    EXPECT_EQ(win().var("my_call").get(), "W1AW");
    EXPECT_EQ(win().var("udp_port").get(), std::to_string(port));
    EXPECT_TRUE(win().var("udp_enabled").get_bool());
    EXPECT_TRUE(app->station().udp_running());
}

TEST_F(StationSettingsWindow, StationCallsignBecomesTheCardDefaultUnlessTheOperatorTypedOne) {
    start();
    const tk::Var& card_call = app->qsl().qsl_vars().my_call;
    EXPECT_EQ(card_call.get(), "Q7PLX");
    open();
    win().var("my_call").set("w1aw");
    ip().call({kSave, "invoke"});
    EXPECT_EQ(card_call.get(), "W1AW");
    // Typed on the card: a later station callsign leaves it alone.
    card_call.set("K1TYPED");
    open();
    win().var("my_call").set("N2NEW");
    ip().call({kSave, "invoke"});
    EXPECT_EQ(card_call.get(), "K1TYPED");
    // A new run starts from the stored station callsign.
    stop();
    start();
    EXPECT_EQ(app->qsl().qsl_vars().my_call.get(), "N2NEW");
}

TEST_F(StationSettingsWindow, RefusesInvalidValuesWithTheReasonAndStoresNothing) {
    start();
    struct Case {
        const char* key;
        const char* value;
        const char* reason;
    } cases[] = {
        {"udp_port", "0", "UDP port must be a number from 1 to 65535"},
        {"udp_port", "65536", "UDP port must be a number from 1 to 65535"},
        {"udp_port", "22x", "UDP port must be a number from 1 to 65535"},
        {"rig_address", "rig host:4532", "is not host:port"},
        {"rig_address", "127.0.0.1", "is not host:port"},
        {"rig_address", "127.0.0.1:0", "is not host:port"},
        {"my_grid", "ZZ99", "is not a Maidenhead locator"},
        {"my_grid", "FN3", "is not a Maidenhead locator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        open();
        win().var("my_call").set("W1AW");
        win().var(c.key).set(c.value);
        ip().call({kSave, "invoke"});
        EXPECT_TRUE(win().is_open());
        EXPECT_NE(problem().find(c.reason), std::string::npos) << problem();
        for (const char* key : {"station_call", "station_grid", "station_rig_address", "station_udp_port",
                                "station_udp_enabled"})
            EXPECT_EQ(app->db().get_setting(key, "unset"), "unset") << key;
        ip().call({kCancel, "invoke"});
        EXPECT_FALSE(win().is_open());
    }
    // Cancel stores nothing either.
    open();
    win().var("my_call").set("W1AW");
    ip().call({kCancel, "invoke"});
    EXPECT_EQ(app->db().get_setting("station_call", "unset"), "unset");
    EXPECT_EQ(app->station().stored(), StationSettings{});
}

TEST_F(StationSettingsWindow, EnvironmentOverridesApplyForTheRunOnly) {
    const int port = free_port(SOCK_DGRAM);
    EnvGuard udp("HALVORAN_UDP_PORT", std::to_string(port));
    EnvGuard rig("HALVORAN_RIGCTLD", std::string("127.0.0.1:1"));
    start();
    EXPECT_EQ(app->station().udp_port(), port);
    EXPECT_TRUE(app->station().rig_running());
    EXPECT_EQ(app->station().settings().rig_address, "127.0.0.1:1");
    // What is stored and shown stays the operator's own.
    open();
    EXPECT_EQ(win().var("udp_port").get(), "2237");
    EXPECT_EQ(win().var("rig_address").get(), "127.0.0.1:4532");
    // ... and the window says which values are in effect, and where they come from.
    EXPECT_EQ(ip().str({win().in_effect_label(), "cget", "-text"}),
              "In effect now:\nRig control: on, rigctld 127.0.0.1:1 (from HALVORAN_RIGCTLD, for this run)\n"
              "Digital-mode logging: on, UDP 127.0.0.1:" + std::to_string(port) +
                  " (from HALVORAN_UDP_PORT, for this run)");
    EXPECT_TRUE(pump_until([&] { return app->status().var().get().rfind("Rig: not connected (", 0) == 0; }, 20000))
        << app->status().var().get();
}

// ---------------------------------------------------------------- rig control

class StationRig : public AppTest {};

TEST_F(StationRig, FormFollowsARealRigctldExceptAFieldBeingTyped) {
    if (!have_rigctld()) GTEST_SKIP() << "rigctld (libhamlib-utils) is not installed";
    const int port = free_port();
    Child rig({"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port)});
    int ctl = connect_tcp(port);
    ASSERT_GE(ctl, 0) << "rigctld did not start";
    EnvGuard env("HALVORAN_RIGCTLD", "127.0.0.1:" + std::to_string(port));
    start();
    ASSERT_EQ(rig_command(ctl, "F 14074000"), "RPRT 0");
    ASSERT_EQ(rig_command(ctl, "M USB 2400"), "RPRT 0");
    EXPECT_TRUE(pump_until([&] { return field("frequency") == "14.074" && field("mode") == "SSB"; }, 20000))
        << field("frequency") << " " << field("mode");
    EXPECT_TRUE(pump_until([&] { return app->status().var().get() == "Rig: 14.074 MHz USB"; }, 5000))
        << app->status().var().get();

    // The operator is typing a frequency: the mode follows, the typed frequency stays.
    ip().call({"focus", "-force", kFrequencyEntry});
    ip().update();
    ASSERT_EQ(ip().str({"focus"}), kFrequencyEntry);
    set_field("frequency", "7.07");
    ASSERT_EQ(rig_command(ctl, "F 7074500"), "RPRT 0");
    ASSERT_EQ(rig_command(ctl, "M CW 500"), "RPRT 0");
    EXPECT_TRUE(pump_until([&] { return field("mode") == "CW"; }, 20000)) << field("mode");
    EXPECT_TRUE(pump_until([&] { return app->status().var().get() == "Rig: 7.0745 MHz CW"; }, 5000));
    EXPECT_EQ(field("frequency"), "7.07");

    // Focus elsewhere: the next change fills both. A sideband data mode gives a data mode.
    ip().call({"focus", "-force", app->log().callsign_entry()});
    ip().update();
    ASSERT_EQ(rig_command(ctl, "F 14075000"), "RPRT 0");
    ASSERT_EQ(rig_command(ctl, "M PKTUSB 3000"), "RPRT 0");
    EXPECT_TRUE(pump_until([&] { return app->status().var().get() == "Rig: 14.075 MHz PKTUSB"; }, 20000));
    EXPECT_TRUE(pump_until([&] { return field("mode") == "FT8"; }, 5000)) << field("mode");
    EXPECT_EQ(field("frequency"), "14.075");

    // A form that does not take rig values (editing a stored contact) is left alone.
    set_field("callsign", "K1ABC");
    ip().call({"::lb::save_qso"});
    const long long id = app->db().last_insert_id();
    ip().call({app->log().tree(), "selection", "set", std::to_string(id)});
    ip().call({"::lb::edit_selected"});
    ASSERT_TRUE(app->log().editing());
    ASSERT_EQ(rig_command(ctl, "F 21074000"), "RPRT 0");
    ASSERT_EQ(rig_command(ctl, "M LSB 2400"), "RPRT 0");
    EXPECT_TRUE(pump_until([&] { return app->status().var().get() == "Rig: 21.074 MHz LSB"; }, 20000));
    EXPECT_EQ(field("frequency"), "14.075");
    EXPECT_EQ(field("mode"), "FT8");
    ::close(ctl);
}

// A rigctld that accepts and then stalls, babbles or hangs up: the window keeps answering (a
// contact is saved through the real button meanwhile), the status bar says why, and closing
// the window does not wait on the link.
TEST_F(StationRig, FailingRigctldLeavesTheWindowAnswering) {
    struct Case {
        const char* name;
        std::function<void(int, const std::atomic<bool>&)> behaviour;
    } cases[] = {
        {"stalls", [](int fd, const std::atomic<bool>& stop) {
             while (!stop) read_line(fd, stop);
         }},
        {"garbage", [](int fd, const std::atomic<bool>& stop) {
             while (!stop && !read_line(fd, stop).empty()) ::send(fd, "\x01\xff@@@\n", 6, MSG_NOSIGNAL);
         }},
        {"closes", [](int, const std::atomic<bool>&) {}},
    };
    size_t saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(c.behaviour);
        EnvGuard env("HALVORAN_RIGCTLD", "127.0.0.1:" + std::to_string(server.port()));
        start();
        ASSERT_TRUE(pump_until([&] { return server.accepted() >= 1; }, 10000));
        set_field("callsign", std::string("K1AB") + static_cast<char>('A' + saved));  // a new contact each time
        ip().call({".tabs.log.form.save", "invoke"});
        EXPECT_EQ(tree_items(app->log().tree()).size(), ++saved);
        EXPECT_TRUE(pump_until([&] { return !app->station().rig_reading().reason.empty(); }, 20000));
        EXPECT_FALSE(app->station().rig_reading().connected);
        EXPECT_EQ(rig_status_text(app->station().rig_reading()).rfind("Rig: not connected (", 0), 0u);
        stop();
    }
}

// A rig that answers slowly (1 s per reply) never slows the window: contacts are saved while
// its replies are on the way, and the form still follows it when they come.
TEST_F(StationRig, SlowRigNeverHoldsTheWindow) {
    std::atomic<int> asked{0};
    FakeServer server([&](int fd, const std::atomic<bool>& stop) {
        while (!stop) {
            const std::string line = read_line(fd, stop);
            if (line.empty()) return;
            ++asked;
            for (int i = 0; i < 100 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::string reply = line == "f" ? "14074000\n" : "USB\n2400\n";
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    });
    EnvGuard env("HALVORAN_RIGCTLD", "127.0.0.1:" + std::to_string(server.port()));
    start();
    ASSERT_TRUE(pump_until([&] { return asked.load() >= 1; }, 10000));
    // The first reply is still a second away: the window saves at once.
    for (const char* call : {"K1SLO", "K2SLO", "K3SLO"}) {
        set_field("callsign", call);
        ip().call({".tabs.log.form.save", "invoke"});
    }
    EXPECT_EQ(listed_count(), 3u);
    EXPECT_FALSE(app->station().rig_reading().connected);
    ASSERT_TRUE(pump_until([&] { return app->station().rig_reading().connected; }, 20000));
    EXPECT_TRUE(pump_until([&] { return field("frequency") == "14.074" && field("mode") == "SSB"; }, 5000))
        << field("frequency") << " " << field("mode");
    stop();  // closing does not wait on the reply under way
}

// ---------------------------------------------------------------- digital-mode logging

class StationUdp : public AppTest {
protected:
    int port = free_port(SOCK_DGRAM);
    std::unique_ptr<EnvGuard> env = std::make_unique<EnvGuard>("HALVORAN_UDP_PORT", std::to_string(port));
    size_t listed() { return listed_count(); }
    std::string status() { return app->status().var().get(); }
};

TEST_F(StationUdp, ContactSentAsQsoLoggedAndLoggedAdifIsSavedOnceWithTheSaveNormalisation) {
    start();
    ASSERT_EQ(app->station().udp_port(), port);
    UdpSender s(port);
    s.send(sample_heartbeat());
    s.send(sample_qso());
    s.send(sample_adif());
    ASSERT_TRUE(pump_until([&] { return listed() == 1; }));
    EXPECT_EQ(status(), "Logged K1ABC from WSJT-X");
    // Resent, both kinds: still one.
    s.send(sample_qso());
    s.send(sample_adif());
    pump(400);
    EXPECT_EQ(listed(), 1u);
    auto rows = app->db().rows();
    ASSERT_EQ(rows.size(), 1u);
    const Row& r = rows[0];
    EXPECT_EQ(r.str("callsign"), "K1ABC");
    EXPECT_EQ(r.str("qso_utc"), "2024-05-01 12:34");
    EXPECT_EQ(r.str("frequency"), "14.075234");
    EXPECT_EQ(r.str("band"), "20m");
    EXPECT_EQ(r.str("mode"), "FT8");
    EXPECT_EQ(r.str("grid"), "FN42");
    EXPECT_EQ(r.str("rst_sent"), "-12");
    EXPECT_EQ(r.str("lookup_source"), "UDP WSJT-X");
    EXPECT_EQ(r.str("country"), "United States of America");  // from its entity: the record has none
    EXPECT_EQ(tree_values(app->log().tree(), tree_items(app->log().tree())[0])[1], "K1ABC");
}

TEST_F(StationUdp, QsoLoggedOfAProgramWithoutAdifIsSavedFromItsOwnFields) {
    start();
    UdpSender s(port);
    digimode::QsoLogged q = sample_qso("k2xyz", 40);
    q.id = "JTDX";
    q.mode = "ft4";
    q.dx_grid = "fn20";
    q.tx_frequency_hz = 7047500;
    s.send(q);
    ASSERT_TRUE(pump_until([&] { return listed() == 1; }));
    EXPECT_EQ(status(), "Logged K2XYZ from JTDX");
    const Row r = app->db().rows().at(0);
    EXPECT_EQ(r.str("callsign"), "K2XYZ");
    EXPECT_EQ(r.str("qso_utc"), "2024-05-01 12:40");
    EXPECT_EQ(r.str("frequency"), "7.0475");
    EXPECT_EQ(r.str("band"), "40m");
    EXPECT_EQ(r.str("mode"), "FT4");
    EXPECT_EQ(r.str("grid"), "FN20");
    EXPECT_EQ(r.str("rst_received"), "-08");
    EXPECT_EQ(r.str("lookup_source"), "UDP JTDX");
    EXPECT_NE(r.str("notes").find("tnx"), std::string::npos);
    EXPECT_NE(r.str("adif_extra").find("<NAME:3>Ann"), std::string::npos) << r.str("adif_extra");
}

TEST_F(StationUdp, ResendAfterARestartIsNotSavedAgainAndTheWorkedBeforeLineFollows) {
    start();
    UdpSender s(port);
    s.send(sample_adif());
    ASSERT_TRUE(pump_until([&] { return listed() == 1; }));
    stop();
    start();
    set_field("callsign", "K1ABC");
    app->log().check_worked_before(false);
    EXPECT_EQ(app->log().worked_before().get().rfind("WORKED BEFORE: 1 QSO", 0), 0u);
    s.send(sample_qso());
    s.send(sample_adif());
    s.send(adif_of("K1ABC", 50));  // a new contact with the same station
    ASSERT_TRUE(pump_until([&] { return listed() == 2; }));
    pump(300);
    EXPECT_EQ(listed(), 2u);
    EXPECT_EQ(app->log().worked_before().get().rfind("WORKED BEFORE: 2 QSOs", 0), 0u)
        << app->log().worked_before().get();
}

TEST_F(StationUdp, MalformedDatagramsAreDroppedAndCountedAndBadContactsRefused) {
    start();
    UdpSender s(port);
    std::string good = digimode::encode(sample_qso());
    std::string wrong_magic = good;
    wrong_magic[0] = 0x00;
    std::string bad_schema = good;
    bad_schema[7] = 9;
    s.send(std::string("hello"));
    s.send(good.substr(0, good.size() / 2));
    s.send(wrong_magic);
    s.send(bad_schema);
    s.send(std::string(3000, '\xff'));
    ASSERT_TRUE(pump_until([&] { return app->station().udp_dropped() >= 5; })) << app->station().udp_dropped();
    // Well-formed messages whose contact fails the checks: refused, counted, nothing stored.
    digimode::LoggedAdif junk{"WSJT-X", "no adif here"};
    digimode::LoggedAdif no_time{"WSJT-X", "<call:5>K1ABC <mode:3>FT8 <eor>"};
    digimode::QsoLogged bad_call = sample_qso("K1[A]C");
    bad_call.id = "JTDX";
    s.send(junk);
    s.send(no_time);
    s.send(bad_call);
    digimode::QsoLogged bad_grid = sample_qso("K1ABC");
    bad_grid.dx_grid = "ZZ99";  // no Maidenhead locator
    s.send(bad_grid);
    ASSERT_TRUE(pump_until([&] { return app->station().refused() >= 4; }, 10000)) << app->station().refused();
    EXPECT_EQ(listed(), 0u);
    // The last refusal stays on the log tab with its reason.
    EXPECT_EQ(app->log().messages().text_of("digimode_refused").rfind("Contact from WSJT-X not saved: Record 1: the grid square \"ZZ99\" is not a Maidenhead locator", 0),
              0u)
        << app->log().messages().text_of("digimode_refused");
    // The listener goes on.
    s.send(adif_of("W2DEF", 12));
    ASSERT_TRUE(pump_until([&] { return listed() == 1; }));
}

TEST_F(StationUdp, StatusMovesTheFormWhileRigControlIsOff) {
    start();
    UdpSender s(port);
    s.send(sample_status());
    ASSERT_TRUE(pump_until([&] { return field("frequency") == "14.074"; }));
    EXPECT_EQ(field("mode"), "FT8");
    digimode::Status st = sample_status();
    st.dial_frequency_hz = 7074000;
    st.mode = "FT4";
    // A field being typed keeps its text.
    ip().call({"focus", "-force", kFrequencyEntry});
    ip().update();
    s.send(st);
    ASSERT_TRUE(pump_until([&] { return field("mode") == "FT4"; }));
    EXPECT_EQ(field("frequency"), "14.074");
}

// A bounded flood of distinct contacts (each sent both ways, some resent, garbage between):
// every one is saved exactly once. Speed under the full flood is measured by bench/station_bench.
TEST_F(StationUdp, FloodSavesEveryDistinctContactExactlyOnce) {
    start();
    constexpr int kAdif = 400, kQsoOnly = 100;
    std::thread sender([p = port] {
        UdpSender s(p);
        for (int i = 0; i < kAdif; ++i) {
            const std::string call = "K" + std::to_string(i) + "AA";
            s.send(sample_qso(call, i % 50));
            s.send(adif_of(call, i % 50));
            if (i % 10 == 0) s.send(adif_of(call, i % 50));
            if (i % 7 == 0) s.send(std::string("\xad\xbc\xcb\xda\x00\x00\x00\x03\x00\x00\x00\x05\x00", 13));
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int i = 0; i < kQsoOnly; ++i) {
            digimode::QsoLogged q = sample_qso("W" + std::to_string(i) + "QQ", i % 50);
            q.id = "JTDX";
            s.send(q);
            if (i % 25 == 0) s.send(q);
        }
    });
    const bool all = pump_until([&] { return app->station().logged() >= kAdif + kQsoOnly; }, 30000);
    sender.join();
    ASSERT_TRUE(all) << app->station().logged();
    pump(400);
    auto rows = app->db().rows();
    std::set<std::string> calls;
    for (const Row& r : rows) calls.insert(r.str("callsign"));
    EXPECT_EQ(rows.size(), size_t(kAdif + kQsoOnly));
    EXPECT_EQ(calls.size(), rows.size());
    EXPECT_EQ(listed(), rows.size());
    EXPECT_GE(app->station().udp_dropped(), uint64_t(kAdif / 7));
}

// Another program holds the log (BEGIN EXCLUSIVE in a second process) while contacts arrive:
// none is dropped. They wait in the queue and the journal beside the log, the status says why,
// a resend of a waiting contact is not doubled, and once the lock ends each is stored once.
TEST_F(StationUdp, ContactsArrivingWhileAnotherProgramHoldsTheLogAreStoredWhenItEnds) {
    start();
    const std::string db_path = data_dir() + "/logbook.db";
    const std::string journal = db_path + ".digimode-queue";
    UdpSender s(port);
    {
        LockHolder other(db_path);
        s.send(adif_of("K1AAA", 1));
        s.send(adif_of("K2BBB", 2));
        s.send(sample_qso("K3CCC", 3));
        s.send(adif_of("K3CCC", 3));
        ASSERT_TRUE(pump_until([&] { return app->station().queued() == 3; })) << app->station().queued();
        EXPECT_TRUE(pump_until([&] { return status().find("in use by another program") != std::string::npos; }))
            << status();
        EXPECT_GT(std::filesystem::file_size(journal), 0u);
        // A resend of a contact not stored yet: still one of it waiting.
        s.send(adif_of("K1AAA", 1));
        s.send(adif_of("K4DDD", 4));
        ASSERT_TRUE(pump_until([&] { return app->station().queued() == 4; }));
        pump(300);
        EXPECT_EQ(app->station().queued(), 4u);
        EXPECT_EQ(app->station().logged(), 0u);
    }
    ASSERT_TRUE(pump_until([&] { return listed() == 4; }, 10000)) << listed();
    EXPECT_EQ(app->station().queued(), 0u);
    EXPECT_EQ(std::filesystem::file_size(journal), 0u);
    std::set<std::string> calls;
    for (const Row& r : app->db().rows()) calls.insert(r.str("callsign"));
    EXPECT_EQ(calls, (std::set<std::string>{"K1AAA", "K2BBB", "K3CCC", "K4DDD"}));
    EXPECT_EQ(status().rfind("Logged ", 0), 0u) << status();
    // Stored now: a resend is not stored again.
    s.send(adif_of("K2BBB", 2));
    pump(300);
    EXPECT_EQ(app->db().rows().size(), 4u);
}

// Contacts still waiting for the log when the program quits are in the journal, and the next
// run stores them (once, even though the other program let go meanwhile).
TEST_F(StationUdp, ContactsWaitingAtQuitAreStoredByTheNextRun) {
    start();
    const std::string db_path = data_dir() + "/logbook.db";
    {
        LockHolder other(db_path);
        UdpSender s(port);
        s.send(adif_of("K5EEE", 5));
        s.send(adif_of("K6FFF", 6));
        ASSERT_TRUE(pump_until([&] { return app->station().queued() == 2; }));
        stop();
    }
    start();
    ASSERT_TRUE(pump_until([&] { return listed() == 2; }, 10000)) << listed();
    EXPECT_EQ(app->station().queued(), 0u);
    stop();
    start();
    pump(300);
    EXPECT_EQ(app->db().rows().size(), 2u);
}

// Contacts that arrive while an import writes the log (its own connection, one transaction)
// wait for it and are stored after it; the import's contacts are all there too.
TEST_F(StationUdp, ContactsArrivingDuringAnImportAreStoredAfterIt) {
    start();
    const std::string path = (home.path() / "big.adi").string();
    {
        std::string text = "<EOH>\n";
        for (int i = 0; i < 50000; ++i)
            text += "<CALL:" + std::to_string(std::to_string(i).size() + 2) + ">W" + std::to_string(i) +
                    "I<QSO_DATE:8>20240501<TIME_ON:4>1432<MODE:2>CW<FREQ:6>14.030<EOR>\n";
        write_file(path, text);
    }
    dialogs->file_answers.push_back(path);
    ip().call({app->log_import().import_button(), "invoke"});
    ASSERT_TRUE(app->log_import().running());
    UdpSender s(port);
    s.send(adif_of("K7IMP", 7));
    s.send(adif_of("K8IMP", 8));
    ASSERT_TRUE(pump_until([&] { return !app->log_import().running(); }, 60000));
    s.send(adif_of("K9IMP", 9));
    ASSERT_TRUE(pump_until([&] { return app->station().logged() == 3; }, 20000)) << app->station().logged();
    EXPECT_EQ(app->station().queued(), 0u);
    EXPECT_EQ(app->db().contact_count(), 50003);
    for (const char* call : {"K7IMP", "K8IMP", "K9IMP"})
        EXPECT_EQ(app->db().callsign_history(call).total, 1) << call;
}
