// The callsign lookup in the real window: Return in the callsign entry and the button start it,
// the form, the status line and the worked-before line follow, and every failure gives its
// status and dialog. The services are HTTPS stand-ins on the loopback.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/app_fixture.h"
#include "support/https_server.h"

namespace {

// Runs the callsign lookup end to end against two local servers and judges it by what the user
// would see. SetUp registers the usual replies before the window starts, and a test then overrides
// or adds replies for its own case. A lookup runs in the background, so a test presses Return or
// the button, pumps the event loop until the status line or a field shows the outcome, and only
// then reads the form. The recorded dialogs and the requests each server received show what the
// lookup did besides.
const char* const kFailedStatus = "Automatic lookup unavailable; enter location manually.";

std::string fixture(const std::string& name) {
    return read_file(std::filesystem::path(LOGBOOK_TEST_DATA_DIR) / name);
}

// Builds the whole dialog message expected for one failure. For N0PE, "Callsign was not found"
// stands as the middle paragraph, with a blank line on either side.
std::string failure_text(const std::string& err) {
    return "Automatic lookup did not complete.\n\n" + err +
           "\n\nYou can enter or correct the grid, state, county, and FIPS manually.";
}

// Member order matters: the servers come before the environment guards, whose initialisers ask
// them for their addresses. Destruction runs in reverse, so both guards are gone before either
// server.
class LookupWindow : public AppTest {
protected:
    TestHttpsServer callook;
    TestHttpsServer census;
    CaBundleEnv ca;
    EnvGuard callook_env{"HALVORAN_CALLOOK_URL", callook.url("/callook/")};
    EnvGuard census_env{"HALVORAN_FCC_CENSUS_URL", census.base()};

    // Both replies are in place before start(). They describe W1XYZ, and a test that needs another
    // answer registers it afterwards.
    void SetUp() override {
        callook.reply("/callook/W1XYZ/json", 200, fixture("callook-valid.json"));
        census.reply("/api/census/block/find", 200, fixture("census-block.json"));
        start();
    }

    // True once the status line starts with the success text or equals the bare failure text. A
    // failure with its reason appended in brackets does not count, and the text of an earlier
    // lookup does, so a test that looks up twice resets the status or waits for something else.
    bool finished() {
        std::string s = var(app->status().var().name());
        return s.rfind("Lookup complete", 0) == 0 || s == kFailedStatus;
    }
    // Types into the callsign entry and presses Return there.
    void press_return_in_callsign(const std::string& typed) {
        set_field("callsign", typed);
        // Tk hands key events to the window that has the focus, so the focus is forced and the
        // update lets it take effect before Return is generated.
        ip().call({"focus", "-force", app->log().callsign_entry()});
        ip().update();
        // The event is handled before this call returns, so whatever the binding does at once can
        // be checked without pumping.
        ip().call({"event", "generate", app->log().callsign_entry(), "<Return>"});
    }
    std::string status() { return var(app->status().var().name()); }
    size_t dialog_count() { return dialogs->shown.size(); }
};

}  // namespace

TEST_F(LookupWindow, ReturnInCallsignEntryFillsTheFormFromBothServices) {
    Contact earlier;
    earlier.qso_utc = "2025-01-02 03:04";
    earlier.callsign = "W1XYZ";
    earlier.band = "20m";
    earlier.mode = "SSB";
    app->db().add(earlier);
    // Both values differ from what the services answer, so finding "United States of America" and
    // "09003" later proves that the lookup overwrote them.
    set_field("country", "Canada");
    set_field("fips", "99999");

    // The next two checks run without pumping: trimming, upper-casing and the "Looking up" status
    // belong to the key press itself, not to the reply.
    press_return_in_callsign("  w1xyz ");
    EXPECT_EQ(field("callsign"), "W1XYZ");
    EXPECT_EQ(status(), "Looking up W1XYZ\u2026");
    ASSERT_TRUE(pump_until([&] { return finished(); }));

    EXPECT_EQ(status(), "Lookup complete via Callook + FCC Census. Verify county and FIPS before saving.");
    EXPECT_EQ(field("grid"), "FN31pr");
    EXPECT_EQ(field("state"), "CT");
    EXPECT_EQ(field("county"), "Hartford County");
    EXPECT_EQ(field("fips"), "09003");
    EXPECT_EQ(field("country"), "United States of America");
    EXPECT_EQ(var(app->log().worked_before().name()).rfind("WORKED BEFORE: 1 QSO", 0), 0u) << var(app->log().worked_before().name());
    EXPECT_TRUE(dialogs->shown.empty());
    ASSERT_EQ(callook.requests().size(), 1u);
    EXPECT_EQ(callook.requests()[0].target, "/callook/W1XYZ/json");
}

// The census step is optional: when it fails, the lookup still counts as complete, keeps the
// county from the first service, and names only Callook as its source.
TEST_F(LookupWindow, ButtonStartsTheLookupAndCensusFailureLeavesCallookSource) {
    census.reply("/api/census/block/find", 500, "{}");
    callook.reply("/callook/K2ABC/json", 200,
                  R"({"status":"VALID","address":{"state":"NJ","county":"Mercer"},)"
                  R"("location":{"latitude":"40.2","longitude":"-74.7","gridsquare":"FN20"}})");
    set_field("callsign", "k2abc");
    // Climbs two levels from the entry to the frame that holds the lookup button. A change in how
    // the entry is nested breaks this path.
    std::string form = ip().str({"winfo", "parent", ip().str({"winfo", "parent", app->log().callsign_entry()})});
    ip().call({form + ".lookup", "invoke"});
    ASSERT_TRUE(pump_until([&] { return finished(); }));
    EXPECT_EQ(status(), "Lookup complete via Callook. Verify county and FIPS before saving.");
    EXPECT_EQ(field("state"), "NJ");
    EXPECT_EQ(field("county"), "Mercer");
    EXPECT_EQ(field("grid"), "FN20");
    EXPECT_EQ(var(app->log().worked_before().name()).rfind("NEW STATION: No previous contacts with K2ABC.", 0), 0u);
    // Exactly one request shows that the census was really asked and that the 500 reply was not
    // retried.
    EXPECT_EQ(census.count("/api/census/block/find"), 1);
}

// Blanks alone count as no callsign. The warning must leave the status line and the form as they
// were.
TEST_F(LookupWindow, EmptyCallsignWarnsAndSendsNothing) {
    set_field("grid", "FN31");
    std::string before = status();
    press_return_in_callsign("   ");
    ip().update();
    ASSERT_EQ(dialog_count(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, "warning");
    EXPECT_EQ(dialogs->shown[0].title, "Callsign");
    EXPECT_EQ(dialogs->shown[0].message, "Enter a callsign first.");
    EXPECT_EQ(status(), before);
    EXPECT_EQ(field("grid"), "FN31");
    // A request would be sent in the background, so the loop runs for another 100 ms before the
    // server's list is taken as proof that none came.
    pump(100);
    EXPECT_EQ(callook.requests().size(), 0u);
}

// Every way the callsign service can fail: the failure status, the form untouched, and the
// information dialog over the main window with the fixed paragraphs around the failure's text
// for the first failure of the run; later failures give their text on the status line only.
TEST_F(LookupWindow, CallookFailuresShowStatusAndDialog) {
    callook.reply("/callook/N0PE/json", 200, fixture("callook-invalid.json"));
    callook.reply("/callook/W1BOOM/json", 503, "{}");
    callook.reply("/callook/W1HTML/json", 200, "<html>down</html>", "text/html");
    callook.stall("/callook/W1HANG/json", TestStall::after_headers);
    // With a limit of 1 s, the stalled W1HANG request fails well inside the 5000 ms waits below.
    app->log().set_lookup_timeout(1);
    struct Case { const char* call; std::string err; } cases[] = {
        {"N0PE", "Callsign was not found"},
        {"W1BOOM", "HTTP 503 Service Unavailable from 127.0.0.1"},
        {"W1HTML", ""},  // the JSON reader's description
        {"W1HANG", "no data received for 1 s from 127.0.0.1"},
    };
    // Only the first failure of a run opens a dialog, so the order of the table decides that N0PE
    // is the case checked for one.
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        dialogs->shown.clear();
        // Marker values such as "kept grid" make it visible if a failed lookup clears or replaces
        // a field.
        for (const char* key : {"grid", "state", "county", "fips", "country"}) set_field(key, std::string("kept ") + key);
        // Without this reset, the failure text left by the previous case could end the next wait
        // at once.
        app->status().show("Ready");
        press_return_in_callsign(std::string(" ") + c.call);
        if (!first) {
            // finished() accepts only the bare text, so later failures are recognised by the
            // bracket that opens their reason.
            ASSERT_TRUE(pump_until([&] { return status().rfind(std::string(kFailedStatus) + " (", 0) == 0; }, 5000));
            EXPECT_EQ(dialog_count(), 0u);
            if (!c.err.empty()) {
                EXPECT_EQ(status(), std::string(kFailedStatus) + " (" + c.err + ")");
            }
            EXPECT_EQ(field("callsign"), c.call);
            for (const char* key : {"grid", "state", "county", "fips", "country"})
                EXPECT_EQ(field(key), std::string("kept ") + key);
            continue;
        }
        first = false;
        ASSERT_TRUE(pump_until([&] { return finished(); }, 5000));
        EXPECT_EQ(status(), kFailedStatus);
        ASSERT_EQ(dialog_count(), 1u);
        const ShownDialog& d = dialogs->shown[0];
        EXPECT_EQ(d.kind, "info");
        EXPECT_EQ(d.title, "Lookup");
        EXPECT_EQ(d.parent, "");
        if (c.err.empty())
            EXPECT_EQ(d.message.rfind("Automatic lookup did not complete.\n\nthe Callook reply is not valid JSON: ", 0), 0u)
                << d.message;
        else
            EXPECT_EQ(d.message, failure_text(c.err));
        EXPECT_EQ(field("callsign"), c.call);
        for (const char* key : {"grid", "state", "county", "fips", "country"})
            EXPECT_EQ(field(key), std::string("kept ") + key);
    }
    // Checked once for all four cases: a failure of the first service ends the lookup before the
    // census is asked.
    EXPECT_EQ(census.requests().size(), 0u);
}

TEST_F(LookupWindow, UnreachableServiceFailsWithTheClientsText) {
    EnvGuard refused("HALVORAN_CALLOOK_URL", "https://127.0.0.1:" + std::to_string(refused_port()) + "/");
    // The window from SetUp was started under the other address, so it is stopped and a new one
    // started while the local guard is in force.
    stop();
    start();
    press_return_in_callsign("W1XYZ");
    ASSERT_TRUE(pump_until([&] { return finished(); }));
    EXPECT_EQ(status(), kFailedStatus);
    ASSERT_EQ(dialog_count(), 1u);
    EXPECT_NE(dialogs->shown[0].message.find("127.0.0.1"), std::string::npos) << dialogs->shown[0].message;
}

TEST_F(LookupWindow, EmptyValuesLeaveEarlierFieldsInPlace) {
    // A second lookup that finds no county or FIPS keeps those of the first.
    press_return_in_callsign("W1XYZ");
    ASSERT_TRUE(pump_until([&] { return finished(); }));
    ASSERT_EQ(field("fips"), "09003");
    callook.reply("/callook/N0GRID/json", 200, R"({"status":"VALID","location":{"gridsquare":"EM48"}})");
    // The first lookup left "Lookup complete" on the status line, which would satisfy finished()
    // before the second reply arrives.
    app->status().show("Ready");
    press_return_in_callsign("n0grid");
    ASSERT_TRUE(pump_until([&] { return finished(); }));
    EXPECT_EQ(status(), "Lookup complete via Callook. Verify county and FIPS before saving.");
    EXPECT_EQ(field("grid"), "EM48");
    EXPECT_EQ(field("county"), "Hartford County");
    EXPECT_EQ(field("fips"), "09003");
    EXPECT_EQ(field("state"), "CT");
    EXPECT_EQ(census.count("/api/census/block/find"), 1);  // no coordinates, no census request
}

TEST_F(LookupWindow, TwoLookupsInFlightTheLatestRequestDecides) {
    TestReply slow;
    // The 600 ms delay keeps the first lookup open while the second is started and answered, so
    // the replies arrive in the opposite order to the requests.
    slow.delay_ms = 600;
    slow.body = R"({"status":"VALID","address":{"county":"Slow County"},"location":{"gridsquare":"AA11"}})";
    callook.route("/callook/W1SLOW/json", [slow](const TestRequest&) { return slow; });
    callook.reply("/callook/K2FAST/json", 200,
                  R"({"status":"VALID","address":{"county":"Fast County","state":"NJ"},"location":{"gridsquare":"BB22"}})");
    press_return_in_callsign("w1slow");
    press_return_in_callsign("k2fast");
    EXPECT_EQ(status(), "Looking up K2FAST\u2026");
    ASSERT_TRUE(pump_until([&] { return field("grid") == "BB22"; }));
    EXPECT_EQ(field("county"), "Fast County");
    // The late reply may change the status line but no field. Waiting for this text makes sure it
    // has arrived before the fields are checked again.
    ASSERT_TRUE(pump_until([&] { return status() == "Lookup result for W1SLOW discarded: the form has moved on."; }));
    EXPECT_EQ(field("grid"), "BB22");
    EXPECT_EQ(field("county"), "Fast County");
    EXPECT_EQ(field("state"), "NJ");
    EXPECT_EQ(field("callsign"), "K2FAST");
}

TEST_F(LookupWindow, NonAsciiCallsignIsUpperCasedAndNotLookedUp) {
    // Tcl's Unicode upper-casing runs; a callsign that cannot be saved is not sent anywhere.
    press_return_in_callsign("dl\xC3\xA4x/p");  // "dläx/p"
    // The lower-case letter C3 A4 has become C3 84: the entry is rewritten in upper case even
    // though the callsign is then refused.
    EXPECT_EQ(field("callsign"), "DL\xC3\x84X/P");
    ASSERT_EQ(dialog_count(), 1u);
    EXPECT_EQ(dialogs->shown[0].title, "Callsign");
    EXPECT_EQ(dialogs->shown[0].message,
              "A callsign holds only letters, digits and /, with something on both sides of each /.");
    pump(100);
    EXPECT_TRUE(callook.requests().empty());
}

TEST_F(LookupWindow, WindowStaysResponsiveWhileTheServiceStalls) {
    callook.stall("/callook/W1HANG/json", TestStall::before_headers);
    app->log().set_lookup_timeout(1);
    int ticks = 0;
    // Re-arms itself every 50 ms, so the count grows only while the event loop keeps turning. It
    // is a std::function because the lambda has to name itself.
    std::function<void()> tick = [&] {
        ++ticks;
        ip().after(50, tick);
    };
    ip().after(50, tick);
    auto t0 = std::chrono::steady_clock::now();
    press_return_in_callsign("W1HANG");
    ASSERT_TRUE(pump_until([&] { return finished(); }));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(waited, 1.0);
    // Asks for 60% of the ideal count, to allow for timer delays: a wait of 1.0 s would ideally
    // give 20 ticks and needs at least 12.
    EXPECT_GE(ticks, static_cast<int>(waited * 1000 / 50 * 0.6)) << ticks << " ticks in " << waited << " s";
    EXPECT_EQ(status(), kFailedStatus);
}

TEST_F(LookupWindow, ClosingTheWindowDuringALookupDropsItsResult) {
    callook.stall("/callook/W1HANG/json", TestStall::after_headers);
    app->log().set_lookup_timeout(1);
    press_return_in_callsign("W1HANG");
    // The window may close only after the server has the request; otherwise there might be no
    // lookup under way to abandon.
    ASSERT_TRUE(pump_until([&] { return callook.count("/callook/W1HANG/json") == 1; }));
    stop();  // the worker is abandoned; its late post must go nowhere
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    start();
    // 2500 ms outlasts the 1 s limit of the old lookup, so its failure falls due while the new
    // window is running.
    pump(2500);  // the old worker times out and posts meanwhile
    EXPECT_EQ(status(), "Ready");
    EXPECT_TRUE(dialogs->shown.empty());
}
