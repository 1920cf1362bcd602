// Logging at the radio in the real window: a late lookup never fills a form that has moved on,
// the date/time follows the clock until typed in, values the exports cannot carry are refused,
// the keyboard alone logs a contact, and a log that cannot be written says so at start-up.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "log/entry_clock.h"
#include "log/standing_messages.h"
#include "support/app_fixture.h"
#include "support/https_server.h"

namespace {

// Joins the pieces into a JSON reply without escaping them, so the arguments must hold no quote or
// backslash. For example "FN31pr", "CT" and "Hartford" end up as the gridsquare, state and county
// strings.
std::string reply_for(const char* grid, const char* state, const char* county) {
    return std::string(R"({"status":"VALID","address":{"state":")") + state + R"(","county":")" + county +
           R"("},"location":{"gridsquare":")" + grid + R"("}})";
}

// The servers and environment guards are members, so they are built before a test body calls
// start() and the app comes up with the two addresses already set.
class RadioEntry : public AppTest {
protected:
    // Must stay declared before callook_env: members are built in order of declaration, and that
    // guard's initializer asks this server for its URL.
    TestHttpsServer callook;
    CaBundleEnv ca;
    EnvGuard callook_env{"HALVORAN_CALLOOK_URL", callook.url("/callook/")};
    EnvGuard census_env{"HALVORAN_FCC_CENSUS_URL", "https://127.0.0.1:" + std::to_string(refused_port())};

    std::string status() { return var(app->status().var().name()); }
    std::string form() { return app->pages().log_tab + ".form"; }
    // Index 0 is the date/time field and index 1 the callsign. The tests below lean on this
    // numbering, for instance when the fields where Return saves are listed without index 1.
    std::string entry(int i) { return form() + ".f" + std::to_string(i) + ".e"; }  // field i in form order
    std::string notes_text() { return ip().str({app->log().notes(), "get"}); }
    // A real key event in widget w (the focus moves there first, as a click or Tab would).
    void key(const std::string& w, const std::string& sequence) {
        // Tk hands key events to the window that has the focus, so w must own it first; -force
        // takes it even when the window manager has given the focus to another application. The
        // first update lets the focus change settle before the key is generated, the second runs
        // what the key set off.
        ip().call({"focus", "-force", w});
        ip().update();
        ip().call({"event", "generate", w, sequence});
        ip().update();
    }
    // Unlike a sequence such as "<Return>", the character goes in as a keysym name. Letters and
    // digits are their own names, but "/" has to be passed as "slash".
    void type_char(const std::string& w, const char* keysym) {
        ip().call({"focus", "-force", w});
        ip().update();
        ip().call({"event", "generate", w, "<KeyPress>", "-keysym", keysym});
        ip().update();
    }
    // Makes the server hold its reply for delay_ms, which opens a gap between the request arriving
    // and the answer coming back. The reply is captured by value because r is gone by the time a
    // request runs the handler.
    void slow_route(const char* call, int delay_ms, std::string body) {
        TestReply r;
        r.delay_ms = delay_ms;
        r.body = std::move(body);
        callook.route(std::string("/callook/") + call + "/json", [r](const TestRequest&) { return r; });
    }
    // True while exactly one request for this callsign has come in; a second one turns it false
    // again, so it suits tests that look a call up once.
    bool arrived(const char* call) { return callook.count(std::string("/callook/") + call + "/json") == 1; }
};

// ---- A lookup that arrives late ----------------------------------------------------------------

TEST_F(RadioEntry, LateLookupForAnotherCallsignIsDiscarded) {
    start();
    slow_route("W1AW", 700, reply_for("FN31pr", "CT", "Hartford"));
    set_field("callsign", "w1aw");
    key(app->log().callsign_entry(), "<Return>");
    // The form may change only after the request has reached the server. Without this wait the new
    // callsign could be in place before the lookup of W1AW had gone out, and no late reply would
    // be tested.
    ASSERT_TRUE(pump_until([&] { return arrived("W1AW"); }));
    set_field("callsign", "ve3zzz");
    // Gives the form a value of its own, so the checks below show both that the reply added
    // nothing and that it wiped nothing.
    set_field("country", "Canada");
    // The status line keeps its "Looking up" text while the reply is held back, so a change of
    // text marks the moment the late answer was dealt with.
    ASSERT_TRUE(pump_until([&] { return status() != "Looking up W1AW\u2026"; }));
    EXPECT_EQ(status(), "Lookup result for W1AW discarded: the form has moved on.");
    for (const char* k : {"grid", "state", "county"}) EXPECT_EQ(field(k), "") << k;
    EXPECT_EQ(field("country"), "Canada");
    EXPECT_EQ(field("callsign"), "ve3zzz");
}

TEST_F(RadioEntry, LateLookupAfterASaveIsDiscardedEvenForTheSameCallsign) {
    start();
    slow_route("W1AW", 700, reply_for("FN31pr", "CT", "Hartford"));
    set_field("callsign", "w1aw");
    key(app->log().callsign_entry(), "<Return>");
    ASSERT_TRUE(pump_until([&] { return arrived("W1AW"); }));
    ip().call({form() + ".save", "invoke"});  // saves W1AW as typed so far
    ASSERT_EQ(status(), "Saved contact with W1AW (no frequency: band Other)");
    // Apart from spaces and case this is the callsign that was looked up, so comparing callsigns
    // would not be enough to reject the reply; the save in between has to count as well.
    set_field("callsign", " w1aw ");  // the next contact happens to be the same station
    ASSERT_TRUE(pump_until([&] { return status() != "Saved contact with W1AW (no frequency: band Other)"; }));
    EXPECT_EQ(status(), "Lookup result for W1AW discarded: the form has moved on.");
    EXPECT_EQ(field("grid"), "");
    // The stored row is checked too: the late reply must not reach the contact that was saved
    // while the lookup was under way.
    EXPECT_EQ(app->db().rows().at(0).str("grid"), "");
}

TEST_F(RadioEntry, OnlyTheLatestOfTwoLookupsInFlightFillsTheForm) {
    start();
    // The delays turn the order of the answers round: the first request waits 900 ms and the
    // second 200 ms, so the newer reply fills the form and the older one arrives afterwards, when
    // it could overwrite it.
    slow_route("W1SLOW", 900, reply_for("AA11", "ME", "Slow County"));
    slow_route("W1SLOW2", 200, reply_for("BB22", "NJ", "Fast County"));
    // The same callsign typed again after a first Return: the second request supersedes the first.
    set_field("callsign", "w1slow");
    key(app->log().callsign_entry(), "<Return>");
    ASSERT_TRUE(pump_until([&] { return arrived("W1SLOW"); }));
    set_field("callsign", "w1slow2");
    key(app->log().callsign_entry(), "<Return>");
    ASSERT_TRUE(pump_until([&] { return field("grid") == "BB22"; }));
    EXPECT_EQ(status(), "Lookup complete via Callook. Verify county and FIPS before saving.");
    // The space after W1SLOW matters: without it the prefix would also fit a message about
    // W1SLOW2. The county and state are read after this wait, once the older reply has had its
    // chance to do damage.
    ASSERT_TRUE(pump_until([&] { return status().rfind("Lookup result for W1SLOW ", 0) == 0; }));
    EXPECT_EQ(status(), "Lookup result for W1SLOW discarded: the form has moved on.");
    EXPECT_EQ(field("county"), "Fast County");
    EXPECT_EQ(field("state"), "NJ");

    // Two requests for one callsign: only the second one's reply counts.
    callook.route("/callook/K2TWO/json", [n = std::make_shared<std::atomic<int>>(0)](const TestRequest&) {
        TestReply r;
        // The counter sits behind a shared pointer, so copies of the handler count together, and
        // it is atomic because requests may be handled off the test's thread. The first request
        // gets 900 ms and CC33, the second 100 ms and DD44.
        const int k = ++*n;
        r.delay_ms = k == 1 ? 900 : 100;
        r.body = k == 1 ? reply_for("CC33", "NY", "First") : reply_for("DD44", "PA", "Second");
        return r;
    });
    set_field("callsign", "k2two");
    key(app->log().callsign_entry(), "<Return>");
    // The first request must have been counted before Return is pressed again, otherwise it would
    // be unclear which of the two got the slow answer.
    ASSERT_TRUE(pump_until([&] { return callook.count("/callook/K2TWO/json") == 1; }));
    key(app->log().callsign_entry(), "<Return>");
    ASSERT_TRUE(pump_until([&] { return field("grid") == "DD44"; }));
    ASSERT_TRUE(pump_until([&] { return status() == "Lookup result for K2TWO discarded: the form has moved on."; }));
    EXPECT_EQ(field("county"), "Second");
}

TEST_F(RadioEntry, UnreachableServiceIsReportedByBoxOncePerRun) {
    // Replaces the address set by the fixture for this test, and has to do so before start() for
    // the app to come up with it.
    EnvGuard refused("HALVORAN_CALLOOK_URL", "https://127.0.0.1:" + std::to_string(refused_port()) + "/");
    start();
    const char* failed = "Automatic lookup unavailable; enter location manually.";
    set_field("callsign", "W1XYZ");
    key(app->log().callsign_entry(), "<Return>");
    ASSERT_TRUE(pump_until([&] { return status() == failed; }));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].title, "Lookup");
    set_field("callsign", "K2ABC");
    key(app->log().callsign_entry(), "<Return>");
    // The second failure adds its detail in brackets. Waiting for the text with " (" keeps the
    // first failure's message, which may still be on show, from passing as the second.
    ASSERT_TRUE(pump_until([&] { return status().rfind(std::string(failed) + " (", 0) == 0; })) << status();
    EXPECT_NE(status().find("127.0.0.1"), std::string::npos) << status();
    EXPECT_EQ(dialogs->shown.size(), 1u);
}

// ---- The date/time follows the clock ------------------------------------------------------------

// Fields the lookup filled follow the callsign: a corrected call empties them (a field the
// operator changed stays), and a country this form filled follows the new call's entity.
TEST_F(RadioEntry, LookedUpFieldsAndTheCountryFollowTheCallsign) {
    start();
    callook.reply("/callook/W1AW/json", 200, reply_for("FN31pr", "CT", "Hartford"));
    set_field("callsign", "w1aw");
    key(app->log().callsign_entry(), "<Return>");
    ASSERT_TRUE(pump_until([&] { return field("grid") == "FN31pr"; }));
    // From here on the state differs from the "CT" the lookup gave, which makes it the operator's
    // value; grid and county still hold what the reply put there.
    set_field("state", "MA");  // the operator corrects one looked-up field
    const std::string call = app->log().callsign_entry();
    // With the cursor behind the last character, BackSpace takes off the final W and the typed X
    // turns the call into W1AX. Real key events are used so the form sees an edit as an operator
    // would make it.
    ip().call({call, "icursor", "end"});
    type_char(call, "BackSpace");
    type_char(call, "X");  // W1AX
    pump(10);
    EXPECT_EQ(field("callsign"), "W1AX");
    EXPECT_EQ(field("grid"), "");
    EXPECT_EQ(field("county"), "");
    EXPECT_EQ(field("state"), "MA");
    set_field("frequency", "14.074");
    // Saving shows that the emptied grid is also what gets stored, so W1AX does not inherit the
    // locator of W1AW.
    ip().call({form() + ".save", "invoke"});
    ASSERT_EQ(status(), "Saved contact with W1AX");
    EXPECT_EQ(app->db().rows().at(0).str("grid"), "");

    // The country filled from the entity follows each new call; a call without an entity empties it.
    const struct { const char* typed; const char* country; } calls[] = {
        {"PJ7AB", "Sint Maarten"}, {"K8ABC", "United States of America"}, {"DL1ABC/P", "Germany"}, {"W1AW/MM", ""}};
    // The order of the table matters: each call starts with the country left by the one before.
    // Germany, filled in for DL1ABC/P, therefore has to disappear again for W1AW/MM, which has no
    // entity.
    for (const auto& c : calls) {
        SCOPED_TRACE(c.typed);
        ip().call({call, "delete", 0, "end"});
        for (char ch : std::string(c.typed)) {
            const std::string keysym = ch == '/' ? std::string("slash") : std::string(1, ch);
            type_char(call, keysym.c_str());
        }
        pump(10);
        EXPECT_EQ(field("callsign"), c.typed);
        EXPECT_EQ(field("country"), c.country);
    }
    // A country the operator typed stays.
    ip().call({app->log().country_entry(), "delete", 0, "end"});
    // The text goes into the entry widget itself, so the form can tell it from a country it filled
    // in. Typing "K" then starts a new call, and Canada has to survive that.
    ip().call({app->log().country_entry(), "insert", 0, "Canada"});
    ip().call({call, "delete", 0, "end"});
    type_char(call, "K");
    pump(10);
    EXPECT_EQ(field("country"), "Canada");
}

// A lookup answer that arrives while a logged contact is open for editing fills it only when the
// lookup was started from that edit.
TEST_F(RadioEntry, LateLookupIsDroppedWhileEditingUnlessStartedFromTheEdit) {
    start();
    set_field("callsign", "W1AW");
    set_field("frequency", "14.074");
    ip().call({form() + ".save", "invoke"});
    // The list names its items by the database id, which is why this number can be used below to
    // select the contact in the tree.
    const long long id = app->db().last_insert_id();
    slow_route("W1AW", 700, reply_for("FN31pr", "CT", "Hartford"));
    set_field("callsign", "w1aw");
    key(app->log().callsign_entry(), "<Return>");
    ASSERT_TRUE(pump_until([&] { return arrived("W1AW"); }));
    ip().call({app->log().tree(), "selection", "set", std::to_string(id)});
    ip().call({"::lb::edit_selected"});
    ASSERT_TRUE(app->log().editing());
    // The contact being edited is also W1AW, so the callsign alone would accept the reply. What
    // counts is that the lookup began before the edit was opened.
    ASSERT_TRUE(pump_until([&] { return status() == "Lookup result for W1AW discarded: the form has moved on."; }))
        << status();
    EXPECT_EQ(field("grid"), "");
    // Started from the edit, the answer fills the edit.
    key(app->log().callsign_entry(), "<Return>");
    // The slow route is still in place, so this second answer also takes 700 ms; it is accepted
    // because form and edit are the same as when Return was pressed.
    ASSERT_TRUE(pump_until([&] { return field("grid") == "FN31pr"; })) << status();
    EXPECT_TRUE(app->log().editing());
    EXPECT_EQ(field("county"), "Hartford");
}

TEST(EntryClock, WaitsUntilJustPastTheNextMinute) {
    using std::chrono::milliseconds;
    const auto minute = std::chrono::system_clock::from_time_t(1773500940);  // 15:09:00
    // The result is the time left in the minute plus 5 ms, so the timer wakes after the change and
    // not just before it. On the minute that is 60000 + 5, after 26000 ms it is 34000 + 5, and
    // after 59999 ms it is 1 + 5.
    EXPECT_EQ(ms_to_next_minute(minute), 60005);
    EXPECT_EQ(ms_to_next_minute(minute + milliseconds(26000)), 34005);
    EXPECT_EQ(ms_to_next_minute(minute + milliseconds(59999)), 6);
}

TEST_F(RadioEntry, DateTimeFollowsTheClockUntilTypedAndAgainAfterASave) {
    start();
    const std::string utc = entry(0), label = app->log().utc_mode_label();
    auto label_text = [&] { return ip().str({label, "cget", "-text"}); };
    // The fixture's clock stands at 15:09:26, so adding 34 seconds below lands exactly on
    // 15:10:00.
    EXPECT_EQ(field("qso_utc"), "2026-03-14 15:09");
    EXPECT_EQ(label_text(), "live");
    EXPECT_EQ(ip().str({"winfo", "parent", label}), ip().str({"winfo", "parent", utc}));

    clock->set(instant + std::chrono::seconds(34));  // 15:10:00, the minute timer fires
    // Setting the test clock does not make a real timer run out, so the tick handler is called
    // directly.
    app->log()._utc_tick();
    EXPECT_EQ(field("qso_utc"), "2026-03-14 15:10");

    // Saving while live stores the instant of saving, not the minute last shown.
    clock->set(instant + std::chrono::seconds(34 + 50));  // 15:10:50
    set_field("callsign", "K1ABC");
    key(entry(6), "<Control-s>");
    ASSERT_EQ(status(), "Saved contact with K1ABC (no frequency: band Other)");
    EXPECT_EQ(app->db().rows().at(0).str("qso_utc"), "2026-03-14 15:10");
    // No tick is run after this change of clock, so a stored 15:11 must come from reading the
    // clock during the save. The newest contact is first in rows(), which is why at(0) is the one
    // just saved.
    clock->set(instant + std::chrono::seconds(34 + 70));  // 15:11:10
    set_field("callsign", "K1ABD");
    key(entry(6), "<Control-s>");
    EXPECT_EQ(app->db().rows().at(0).str("qso_utc"), "2026-03-14 15:11");

    // A Tab through the field changes nothing; a typed key makes it "as typed" and it stays.
    key(utc, "<Tab>");
    EXPECT_EQ(label_text(), "live");
    ip().call({utc, "icursor", "end"});
    type_char(utc, "BackSpace");
    type_char(utc, "9");
    // BackSpace removed the last digit of 15:11 and the 9 took its place. The first such edit is
    // what ends live mode; the Tab before it did not.
    EXPECT_EQ(field("qso_utc"), "2026-03-14 15:19");
    EXPECT_EQ(label_text(), "as typed");
    EXPECT_FALSE(app->log().utc_live());
    // The clock is now at 15:39:26. The tick must leave the typed 15:19 alone and the save must
    // store it; after that save the field jumps to 15:39.
    clock->set(instant + std::chrono::minutes(30));
    app->log()._utc_tick();
    EXPECT_EQ(field("qso_utc"), "2026-03-14 15:19");
    set_field("callsign", "K1ABE");
    key(entry(2), "<Return>");
    EXPECT_EQ(app->db().rows().at(0).str("qso_utc"), "2026-03-14 15:19");
    // After the save it follows the clock again.
    EXPECT_EQ(field("qso_utc"), "2026-03-14 15:39");
    EXPECT_EQ(label_text(), "live");
    EXPECT_TRUE(app->log().utc_live());
}

// ---- Values that corrupt the exports ------------------------------------------------------------

TEST_F(RadioEntry, SaveRefusesValuesTheExportsCannotCarry) {
    start();
    // One bad value per case: key names the field to spoil, value is what goes in, and title is
    // the box expected. The expected message is worked out from the title further down.
    struct Case { const char* key; const char* value; const char* title; };
    const char* utc_box = "Enter the date and time as YYYY-MM-DD HH:MM (UTC).";
    const char* call_box = "A callsign holds only letters, digits and /, with something on both sides of each /.";
    const char* grid_box =
        "Enter the grid square as a Maidenhead locator of 2, 4, 6 or 8 characters, for example FN31 or FN31pr, or "
        "leave it empty.";
    const char* fips_box = "Enter the County FIPS as five digits, for example 09003, or leave it empty.";
    const char* freq_box = "Enter the frequency in MHz, for example 14.074, or leave it empty.";
    // Some values look right at first sight. 2026-02-30 has the proper shape but no such day
    // exists, 24:00 is past the last hour, "nan" and "inf" are accepted by common number parsers,
    // and FN3 and FN31prx have three and seven characters where an even number is needed.
    const Case bad[] = {
        {"qso_utc", "2026-13-45 99:99", "UTC Date/Time"}, {"qso_utc", "yesterday", "UTC Date/Time"},
        {"qso_utc", "", "UTC Date/Time"},                 {"qso_utc", "2026-02-30 10:00", "UTC Date/Time"},
        {"qso_utc", "2026-03-14 24:00", "UTC Date/Time"}, {"callsign", "W1 AW", "Callsign"},
        {"callsign", "W1\xF0\x9F\x98\x80", "Callsign"},   {"callsign", "W1\nAW", "Callsign"},
        {"callsign", "[exit]1", "Callsign"},              {"callsign", "WWWW", "Callsign"},
        {"frequency", "abc", "Frequency"},                {"frequency", "nan", "Frequency"},
        {"frequency", "inf", "Frequency"},                {"frequency", "-7", "Frequency"},
        {"frequency", "14.074 MHz", "Frequency"},         {"frequency", "0", "Frequency"},
        {"frequency", "14.0.74", "Frequency"},
        // An empty part around "/", a grid that is no locator, a FIPS that is not five digits.
        {"callsign", "W1AW/", "Callsign"},               {"callsign", "/W1AW", "Callsign"},
        {"callsign", "W1AW//P", "Callsign"},             {"grid", "ZZ99", "Grid Square"},
        {"grid", "FN3", "Grid Square"},                  {"grid", "FN31prx", "Grid Square"},
        {"fips", "ABCDE", "County FIPS"},                {"fips", "123456", "County FIPS"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // A refused save leaves the form as it was, so the bad value of the previous case has to
        // be replaced first. With these five fields valid or empty, the value set after them is
        // the one thing wrong and exactly one box is due.
        set_field("qso_utc", "2026-03-14 15:00");
        set_field("callsign", "K1ABC");
        set_field("frequency", "14.074");
        set_field("grid", "");
        set_field("fips", "");
        set_field(c.key, c.value);
        dialogs->shown.clear();
        ip().call({form() + ".save", "invoke"});
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].kind, "warning");
        EXPECT_EQ(dialogs->shown[0].title, c.title);
        const std::string t = c.title;
        EXPECT_EQ(dialogs->shown[0].message, t == "Callsign"      ? call_box
                                             : t == "Frequency"   ? freq_box
                                             : t == "Grid Square" ? grid_box
                                             : t == "County FIPS" ? fips_box
                                                                  : utc_box);
        EXPECT_TRUE(app->db().rows().empty());
        EXPECT_EQ(field(c.key), c.value);  // the form keeps what was typed
    }
    // The last case left "123456" in the FIPS field; it is cleared so that it cannot be the reason
    // for a box in the checks that follow.
    set_field("grid", "");
    set_field("fips", "");
    // The date/time check comes before the POTA checks.
    set_field("qso_utc", "yesterday");
    set_field("pota_role", "Activator");
    dialogs->shown.clear();
    ip().call({form() + ".save", "invoke"});
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].title, "UTC Date/Time");
    // The role is put back so the saves below are not held up by the POTA checks.
    set_field("pota_role", "Not POTA");

    // The first three members are what gets typed, the last three what the database must hold
    // afterwards.
    struct Good { const char* utc; const char* call; const char* freq; const char* stored_utc; const char* stored_freq; const char* band; };
    const Good good[] = {
        {"2026-03-14 15:00", " w1aw/p ", "14,074", "2026-03-14 15:00", "14.074", "20m"},
        {" 2024-02-29 23:59:59 ", "VE3ZZZ", "", "2024-02-29 23:59:59", "", "Other"},
        {"2026-03-14 00:00", "9A1A", " 7.1 ", "2026-03-14 00:00", "7.1", "40m"},
    };
    // The form tidies what it accepts: "14,074" is stored as 14.074 and falls in 20m, " 7.1 "
    // loses its spaces, and an empty frequency stays empty with band Other. Seconds are kept, and
    // 2024-02-29 passes because 2024 is a leap year.
    for (const Good& g : good) {
        SCOPED_TRACE(g.call);
        set_field("qso_utc", g.utc);
        set_field("callsign", g.call);
        set_field("frequency", g.freq);
        dialogs->shown.clear();
        ip().call({form() + ".save", "invoke"});
        EXPECT_TRUE(dialogs->shown.empty());
        const Row r = *app->db().get_qso(app->db().last_insert_id());
        EXPECT_EQ(r.str("qso_utc"), g.stored_utc);
        EXPECT_EQ(r.str("frequency"), g.stored_freq);
        EXPECT_EQ(r.str("band"), g.band);
    }
    // Three good cases give three rows, so none of the refused values slipped in.
    EXPECT_EQ(app->db().rows().size(), 3u);
}

TEST_F(RadioEntry, LookupOfACallsignThatCannotBeSavedAsksNothing) {
    start();
    set_field("callsign", "w1 aw");
    key(app->log().callsign_entry(), "<Return>");
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].title, "Callsign");
    EXPECT_EQ(dialogs->shown[0].message,
              "A callsign holds only letters, digits and /, with something on both sides of each /.");
    // Gives a request started by mistake time to reach the server; an empty list checked straight
    // after the key press would prove little.
    pump(100);
    EXPECT_TRUE(callook.requests().empty());
}

TEST_F(RadioEntry, AdifExportSaysWhichStoredDatesItLeftOut) {
    start();
    // The contacts go straight into the database, because the form would refuse the first two
    // dates.
    Contact c;
    c.callsign = "K1ABC";
    c.band = "20m";
    c.mode = "SSB";
    for (const char* utc : {"yesterday", "2026-13-45 99:99", "2026-03-14 15:00"}) {
        c.qso_utc = utc;
        app->db().add(c);
    }
    const std::string out = (std::filesystem::path(home.str()) / "log.adi").string();
    // The answer has to be queued before the button is invoked, as the file dialog is answered
    // from this list while the command runs.
    dialogs->file_answers.push_back(out);
    ip().call({app->pages().log_tab + ".toolbar.adif", "invoke"});
    ASSERT_TRUE(ip().pump_until([&] { return !app->log().exporting(); }, 20000));  // the export worker
    EXPECT_EQ(status(), "ADIF export complete \u2022 2 contacts with an unreadable date written without QSO_DATE");
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // "yesterda" is the first eight characters of "yesterday". QSO_DATE is eight characters long,
    // so this also catches a date that was merely cut to length.
    EXPECT_EQ(text.find("yesterda"), std::string::npos);
    EXPECT_NE(text.find("<QSO_DATE:8>20260314"), std::string::npos);
}

// ---- Keyboard-first entry -------------------------------------------------------------------

TEST_F(RadioEntry, KeyboardAloneLogsAContact) {
    start();
    ip().update();
    // Asks which widget would get the keys if the main window had the focus, so the check holds
    // even when another window on the desktop has it.
    EXPECT_EQ(ip().str({"focus", "-lastfor", "."}), app->log().callsign_entry());

    // Return saves in every form field but Callsign and Notes.
    const std::string pota = app->pages().log_tab + ".pota";
    const std::string savers[] = {entry(0), entry(2), entry(3), entry(4), entry(5), entry(6), entry(7),
                                  entry(8), entry(9), entry(10), pota + ".my", pota + ".their", pota + ".role"};
    int saved = 0;
    for (const std::string& w : savers) {
        SCOPED_TRACE(w);
        // Builds a different callsign for each widget, from K1AA for the first to K1AM for the
        // thirteenth.
        set_field("callsign", "K1A" + std::string(1, static_cast<char>('A' + saved)));
        key(w, "<Return>");
        ASSERT_EQ(app->db().rows().size(), static_cast<size_t>(++saved));
        EXPECT_EQ(ip().str({"focus"}), app->log().callsign_entry());
    }
    set_field("callsign", "K1ZZZ");
    key(app->log().notes(), "<Return>");
    // Return in Notes must not save, so the count stays put. K1ZZZ is still in the form and is the
    // contact the next Ctrl+S stores.
    EXPECT_EQ(app->db().rows().size(), static_cast<size_t>(saved));
    // Ctrl+S saves from Notes, from the callsign and from the list.
    key(app->log().notes(), "<Control-s>");
    EXPECT_EQ(app->db().rows().size(), static_cast<size_t>(++saved));
    set_field("callsign", "K1ZZY");
    key(app->log().callsign_entry(), "<Control-s>");
    EXPECT_EQ(app->db().rows().size(), static_cast<size_t>(++saved));
    set_field("callsign", "K1ZZX");
    key(app->log().tree(), "<Control-s>");
    EXPECT_EQ(app->db().rows().size(), static_cast<size_t>(++saved));

    // Escape clears the contact's own fields and keeps the rest.
    const std::map<std::string, std::string> kept = {{"mode", "CW"}, {"rst_sent", "599"}, {"rst_received", "579"},
                                                     {"country", "Canada"}, {"frequency", "7.030"},
                                                     {"pota_role", "Hunter"}, {"my_pota_ref", "US-1"},
                                                     {"their_pota_ref", "US-2"}};
    for (const auto& [k, v] : kept) set_field(k, v);
    for (const char* k : {"callsign", "grid", "state", "county", "fips"}) set_field(k, "X1X");
    ip().call({app->log().notes(), "insert", 0, "note"});
    key(entry(7), "<Escape>");
    for (const char* k : {"callsign", "grid", "state", "county", "fips"}) EXPECT_EQ(field(k), "") << k;
    EXPECT_EQ(notes_text(), "");
    for (const auto& [k, v] : kept) EXPECT_EQ(field(k), v) << k;
    set_field("callsign", "X1X");
    key(pota + ".their", "<Escape>");
    EXPECT_EQ(field("callsign"), "");

    // Delete in the list runs "Delete Selected" (with its question).
    const std::string first = tree_items(app->log().tree()).front();
    ip().call({app->log().tree(), "selection", "set", first});
    // The yes is queued ahead of the key press because the question is asked and answered while
    // the key is being handled.
    dialogs->yes_no_answers.push_back(true);
    key(app->log().tree(), "<Delete>");
    EXPECT_EQ(dialogs->shown.back().title, "Delete");
    // The counter itself is not lowered after the delete, so both the database and the list are
    // compared with saved - 1.
    EXPECT_EQ(app->db().rows().size(), static_cast<size_t>(saved - 1));
    EXPECT_EQ(listed_count(), static_cast<size_t>(saved - 1));
}

TEST_F(RadioEntry, TabFollowsReadingOrderAndReachesTheButtonsQuickly) {
    start();
    const std::string order[] = {entry(0), entry(1), entry(2), entry(3), entry(4), entry(5), entry(6),
                                 entry(7), entry(8), entry(9), entry(10), app->log().notes(),
                                 form() + ".lookup", form() + ".save"};
    ip().call({"focus", "-force", entry(0)});
    for (size_t i = 1; i < std::size(order); ++i) {
        // The key goes to whichever widget has the focus now, so the loop walks the real chain;
        // the index printed on failure tells where it first left the expected order.
        key(ip().str({"focus"}), "<Tab>");
        EXPECT_EQ(ip().str({"focus"}), order[i]) << i;
    }
    // From the callsign: Shift+Tab twice reaches "Save Contact", once more "Look Up Callsign".
    ip().call({"focus", "-force", app->log().callsign_entry()});
    // Going back from the callsign reaches the date/time field, and from there the focus wraps
    // round to the end of the form, where Save comes before Look Up. A fragment of the widget path
    // is enough to tell them apart.
    for (const char* expected : {"f0", "save", "lookup"}) {
        ip().call({"event", "generate", ip().str({"focus"}), "<Shift-Tab>"});
        ip().update();
        EXPECT_NE(ip().str({"focus"}).find(expected), std::string::npos) << ip().str({"focus"});
    }
}

// ---- A log that cannot be written ---------------------------------------------------------

// Root passes every permission check through CAP_DAC_OVERRIDE; this thread (the UI thread, which
// opens the log) sets that capability aside for the guard's life, so the kernel refuses a write
// to a read-only file or folder to this process as it does to an ordinary user.
class PermissionChecksOn {
public:
    PermissionChecksOn() {
        // If the capabilities cannot be read, changed_ stays false and the destructor leaves the
        // thread as it is.
        if (syscall(SYS_capget, &head_, saved_) != 0) return;
        // The change is made on a copy, so saved_ keeps the original sets for the destructor to
        // put back.
        __user_cap_data_struct d[2] = {saved_[0], saved_[1]};
        // Both capability numbers are below 32, so their bits are in the first of the two 32-bit
        // blocks. Only the effective set is cleared; the permitted set keeps the bits, and without
        // them there the destructor could not switch them on again.
        d[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = syscall(SYS_capset, &head_, d) == 0;
    }
    ~PermissionChecksOn() {
        if (changed_) syscall(SYS_capset, &head_, saved_);
    }
private:
    // The pid of 0 means the calling thread, so the guard must be created and destroyed on the
    // same thread.
    __user_cap_header_struct head_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

// Every test here begins with a closed log that already holds K1OLD. It is written while the
// folder is still writable; the test then sets the permissions and starts the app again.
class ReadOnlyLog : public RadioEntry {
protected:
    std::filesystem::path folder, db;
    void SetUp() override {
        start();  // creates the log with one contact
        Contact c;
        c.qso_utc = "2026-03-14 12:00";
        c.callsign = "K1OLD";
        app->db().add(c);
        folder = data_dir();
        db = folder / "logbook.db";
        // The app has to be stopped before the permissions change, so that the next start() opens
        // the log under the new ones.
        stop();
    }
    // Gives the write permissions back whatever the test did, since files cannot be removed from a
    // folder that refuses writes.
    void TearDown() override {
        chmod(folder.c_str(), 0755);
        chmod(db.c_str(), 0644);
    }
    void expect_read_only_start() {
        // Must come before start(), so the log is opened with the checks in force, and it lasts
        // beyond stop() at the end of this function.
        PermissionChecksOn checks;
        start();
        EXPECT_EQ(status(), "The log is read-only: " + db.string() + " \u2014 contacts cannot be saved.");
        EXPECT_EQ(ip().str({form() + ".save", "instate", "disabled"}), "1");
        // The keys cannot save either, and what is stored is still listed.
        set_field("callsign", "K1NEW");
        key(entry(2), "<Return>");
        EXPECT_EQ(status(), "The log is read-only: " + db.string() + " \u2014 contacts cannot be saved.");
        EXPECT_EQ(tree_items(app->log().tree()).size(), 1u);
        // The rest works: the other tabs, the worked-before check.
        ip().call({app->pages().tabs, "select", app->pages().map_tab});
        ip().update();
        set_field("callsign", "k1old");
        ip().call({form() + ".worked", "invoke"});
        EXPECT_EQ(dialogs->shown.back().message.rfind("WORKED BEFORE: 1 QSO", 0), 0u);
        // The notice stays as a line on the tab whatever the status line says next, and
        // "Delete Selected" is disabled like "Save Contact".
        app->status().show("Rig: 14.074 MHz USB");
        EXPECT_EQ(app->log().messages().text_of("read_only"),
                  "The log is read-only: " + db.string() + " \u2014 contacts cannot be saved. (15:09 UTC)");
        // Tk reports "pack" for a frame that has been packed and an empty string for one that has
        // not, so this tells that the line has been placed on the tab and not just recorded.
        EXPECT_EQ(ip().str({"winfo", "manager", app->log().messages().frame()}), "pack");
        EXPECT_EQ(ip().str({app->log().delete_button(), "instate", "disabled"}), "1");
        ip().call({app->log().tree(), "selection", "set", tree_items(app->log().tree()).at(0)});
        // A yes is ready in case the question is asked, so the row surviving shows that the Delete
        // key is blocked and not that the answer was no.
        dialogs->yes_no_answers.push_back(true);
        key(app->log().tree(), "<Delete>");
        EXPECT_EQ(app->db().rows().size(), 1u);
        stop();
    }
};

TEST_F(ReadOnlyLog, ReadOnlyDatabaseFileSaysSoAndDisablesSaving) {
    ASSERT_EQ(chmod(db.c_str(), 0444), 0);
    expect_read_only_start();
}

TEST_F(ReadOnlyLog, FolderThatCannotBeWrittenSaysSoAndDisablesSaving) {
    // The database file keeps its own write permission here; what fails is creating or removing
    // files next to it. The log must count as read-only in this case too.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    expect_read_only_start();
}

TEST_F(ReadOnlyLog, WritableLogSavesAsBefore) {
    // The counterpart of the two tests above: same stored log, no change of permissions. The two
    // rows are K1OLD from SetUp and the new contact.
    start();
    EXPECT_EQ(ip().str({form() + ".save", "instate", "disabled"}), "0");
    set_field("callsign", "K1NEW");
    ip().call({form() + ".save", "invoke"});
    EXPECT_EQ(app->db().rows().size(), 2u);
}

}  // namespace
