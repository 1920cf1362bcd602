// The lookup chain in the real window: the US service for US calls, the chosen callbook for
// every call (base calls for portable forms), nothing asked and no box for a DX call without a
// callbook, and the answers kept for seven days in the log file. HTTPS stand-ins on the loopback.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "domain/settings_keys.h"
#include "support/app_fixture.h"
#include "support/https_server.h"
#include "support/query.h"

namespace {

// Types calls into the callsign entry of the running app and checks what the status line, the form
// and the request counts show afterwards. SetUp() scripts the servers' replies, start() opens the
// app, choose() then stores the callbook settings and hands over the password, and press_return()
// sets off a lookup. Answers arrive later, so the tests pump Tk events until the status or a count
// shows them. The /qrz reply function runs on a server thread and shares qrz_calls and asked with
// the test.
std::string fixture(const std::string& name) { return read_file(std::filesystem::path(LOGBOOK_TEST_DATA_DIR) / name); }

class CallbookWindow : public AppTest {
protected:
    TestHttpsServer callook, census, books;
    CaBundleEnv ca;
    // The guards stand after the servers because members are initialised in order of declaration
    // and these values need the servers' URLs.
    EnvGuard callook_env{"HALVORAN_CALLOOK_URL", callook.url("/callook/")};
    EnvGuard census_env{"HALVORAN_FCC_CENSUS_URL", census.base()};
    EnvGuard qrz_env{"HALVORAN_QRZXML_URL", books.url("/qrz")};
    EnvGuard hamqth_env{"HALVORAN_HAMQTH_URL", books.url("/hamqth")};
    std::atomic<int> qrz_calls{0};
    std::string asked;  // the last call asked of the callbook (server thread; read after the answer)

    void SetUp() override {
        callook.reply("/callook/W1XYZ/json", 200, fixture("callook-valid.json"));
        census.reply("/api/census/block/find", 200, fixture("census-block.json"));
        books.route("/qrz", [this](const TestRequest& r) {
            auto q = query_params(r.target);
            // A request with a username is the login. It returns before the counter, so qrz_calls
            // counts callsign queries alone.
            if (q.count("username")) return TestReply{200, fixture("callbook/qrz-login.xml"), "text/xml"};
            ++qrz_calls;
            asked = q["callsign"];
            // G4ABC is the one call this callbook knows; W1XYZ gets the "not found" answer that a
            // test below looks for.
            const std::string file = q["callsign"] == "G4ABC" ? "callbook/qrz-found.xml" : "callbook/qrz-notfound.xml";
            return TestReply{200, fixture(file), "text/xml"};
        });
    }
    void choose(const char* callbook) {
        app->db().set_setting(settings_keys::callbook, callbook);
        app->db().set_setting(settings_keys::callbook_user, "k1abc");
        app->set_callbook_password("secret #&; pass");
    }
    void press_return(const std::string& call) {
        set_field("callsign", call);
        // Tk delivers key events to the window with the focus, so the entry must hold it before
        // <Return> is generated.
        ip().call({"focus", "-force", app->log().callsign_entry()});
        ip().update();
        ip().call({"event", "generate", app->log().callsign_entry(), "<Return>"});
    }
    std::string status() { return var(app->status().var().name()); }
    bool answered() {
        const std::string s = status();
        return s.rfind("Lookup complete", 0) == 0 || s.find(": ") != std::string::npos;
    }
    std::string notes() { return ip().str({app->log().notes(), "get"}); }
};

}  // namespace

TEST_F(CallbookWindow, ADxCallWithoutACallbookAsksNothingAndOpensNoBox) {
    start();
    press_return("JA1XYZ");
    EXPECT_EQ(status(), "JA1XYZ: Japan (no callbook set for calls outside the US)");
    // Runs the events still waiting, so that a request or box set off late would show in the two
    // checks below.
    ip().update();
    EXPECT_TRUE(callook.requests().empty());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(CallbookWindow, TheCallbookFillsADxCallAndIsAskedOncePerCall) {
    start();
    choose("QRZ.com");
    press_return("G4ABC");
    ASSERT_TRUE(pump_until([&] { return status().rfind("Lookup complete", 0) == 0; })) << status();
    EXPECT_EQ(status(), "Lookup complete via QRZ.com. \u2022 QSL via M0XYZ \u2022 LoTW user");
    EXPECT_EQ(field("grid"), "IO81mk");
    EXPECT_EQ(notes(), "Name: Jane Smith");
    EXPECT_TRUE(callook.requests().empty());  // not a US call
    EXPECT_EQ(qrz_calls.load(), 1);

    press_return("G4ABC");
    EXPECT_EQ(status().find("(kept from an earlier lookup; Look Up Callsign again to refresh)") != std::string::npos, true)
        << status();
    EXPECT_EQ(qrz_calls.load(), 1);
    ip().call({app->log().form_frame() + ".lookup", "invoke"});  // the button refreshes a kept answer
    ASSERT_TRUE(pump_until([&] { return qrz_calls.load() == 2 && status().find("kept") == std::string::npos; }));

    app->log().save_qso();
    const Row r = *app->db().get_qso(app->db().last_insert_id());
    EXPECT_EQ(r.str("callsign"), "G4ABC");
    EXPECT_EQ(r.str("cq_zone"), "14");
    EXPECT_EQ(r.str("itu_zone"), "27");
}

TEST_F(CallbookWindow, AUsCallAsksTheUsServiceFirstAndAPortableCallItsBase) {
    start();
    choose("QRZ.com");
    press_return("W1XYZ");
    ASSERT_TRUE(pump_until([&] { return status().rfind("Lookup complete", 0) == 0; })) << status();
    // Both sources report: the US answer comes first, and the callbook's miss is added behind it
    // without turning the lookup into a failure.
    EXPECT_EQ(status(), "Lookup complete via Callook + FCC Census. Verify county and FIPS before saving. \u2022 "
                        "QRZ.com: Not found: W1XYZ");
    EXPECT_EQ(callook.requests().size(), 1u);
    EXPECT_EQ(field("county"), "Hartford County");  // the US service's answer stays
    EXPECT_EQ(field("grid"), "FN31pr");
    EXPECT_NE(status().find("QRZ.com: Not found: W1XYZ"), std::string::npos) << status();

    press_return("VP8/G4ABC");
    // The status left by W1XYZ already begins with "Lookup complete", so the count is needed too:
    // W1XYZ was query 1, this call is query 2.
    ASSERT_TRUE(pump_until([&] { return qrz_calls.load() == 2 && status().rfind("Lookup complete", 0) == 0; })) << status();
    EXPECT_EQ(asked, "G4ABC");
}

TEST_F(CallbookWindow, AnswersAreKeptSevenDaysInTheLogFile) {
    start();
    choose("QRZ.com");
    press_return("G4ABC");
    ASSERT_TRUE(pump_until([&] { return qrz_calls.load() == 1 && status().rfind("Lookup complete", 0) == 0; }));
    stop();
    instant += std::chrono::hours(24 * 6);
    start();
    // The callbook and user are settings in the database and outlast the restart; the password is
    // handed over again in each session.
    app->set_callbook_password("secret #&; pass");
    press_return("G4ABC");
    EXPECT_NE(status().find("kept from an earlier lookup"), std::string::npos) << status();
    EXPECT_EQ(qrz_calls.load(), 1);
    stop();
    // 6 + 2 = 8 days after the answer was stored, so it is asked again. Had the use on day 6
    // renewed its age, it would be 2 days old and still kept.
    instant += std::chrono::hours(24 * 2);
    start();
    app->set_callbook_password("secret #&; pass");
    press_return("G4ABC");
    ASSERT_TRUE(pump_until([&] { return qrz_calls.load() == 2; }));
}
