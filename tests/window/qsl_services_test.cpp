// The QSL Services window in the real program: LoTW's report, the QRZ Logbook API and eQSL
// answered by local HTTPS stand-ins, the upload signed by the real tqsl, and the secrets where no
// credential store answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "qslservices/qsl_services_window.h"
#include "store/database.h"
#include "support/app_fixture.h"
#include "support/https_server.h"
#include "support/tqsl_fixture.h"

#include "log/log_tab.h"

namespace {

const std::string kButton = ".tabs.log.toolbar.qsl_services";
const std::string kWin = QslServicesWindow::kPath;
// In each service's row b0 starts the upload and b1 the download.
const std::string kLotwUpload = kWin + ".f.lotw.buttons.b0", kLotwDownload = kWin + ".f.lotw.buttons.b1";
const std::string kQrzUpload = kWin + ".f.qrz.buttons.b0";
const std::string kEqslUpload = kWin + ".f.eqsl.buttons.b0", kEqslDownload = kWin + ".f.eqsl.buttons.b1";

Contact contact(const char* utc, const char* call, const char* band, const char* mode) {
    Contact c;
    c.qso_utc = utc;
    c.callsign = call;
    c.band = band;
    c.mode = mode;
    c.frequency = "14.074";
    return c;
}

// The length counts the value's bytes and leaves out the line break, as ADIF expects: tag("CALL",
// "DL1AB") gives <CALL:5>DL1AB and then a new line.
std::string tag(const std::string& name, const std::string& v) {
    return "<" + name + ":" + std::to_string(v.size()) + ">" + v + "\n";
}

// Builds one confirmed contact as a service reports it, with a fixed received date that the tests
// look for later. An empty submode leaves the field out altogether, and extra must already consist
// of finished tags, since it goes in unchanged before the end mark.
std::string record(const std::string& call, const std::string& band, const std::string& mode,
                   const std::string& submode, const std::string& date, const std::string& time,
                   const std::string& extra = "") {
    std::string r = tag("CALL", call) + tag("BAND", band) + tag("MODE", mode);
    if (!submode.empty()) r += tag("SUBMODE", submode);
    r += tag("QSO_DATE", date) + tag("TIME_ON", time) + tag("QSL_RCVD", "Y") + tag("QSLRDATE", "20260310") + extra;
    return r + "<eor>\n";
}

class QslServicesTest : public AppTest {
protected:
    // Empty until the first open(), then kept for the rest of the test, so a reopened window finds
    // the same surroundings.
    std::unique_ptr<EnvGuard> no_bus;
    QslServicesWindow& win() { return app->qsl_services(); }
    // Opens the window through its toolbar button, with no credential store on the session bus.
    void open() {
        // Points the session bus at a socket path under the test's home where nothing listens, so
        // the outcome does not depend on a keyring of the machine running the test. It is set
        // once, however often the window is opened.
        if (!no_bus) no_bus = std::make_unique<EnvGuard>("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.str() + "/no-bus");
        ip().call({kButton, "invoke"});
        ASSERT_TRUE(win().is_open());
    }
    // Clicks and waits for the run to end. The click must mark the window busy before it returns,
    // or the wait would be over before the run began. On a timeout the box text is printed, as it
    // usually holds the reason.
    void run(const std::string& button) {
        ip().call({button, "invoke"});
        ASSERT_TRUE(pump_until([&] { return !win().busy(); }, 60000)) << win().box_text();
    }
    ConfirmationState state(long long id) { return app->db().confirmations().state(id); }
};

}  // namespace

TEST_F(QslServicesTest, LotwDownloadMatchesConfirmationsFillsEmptyFieldsAndListsTheRest) {
    TestHttpsServer lotw;
    CaBundleEnv ca;
    EnvGuard url("HALVORAN_LOTW_URL", lotw.url("/lotwuser/lotwreport.adi"));
    std::atomic<int> served{0};
    // Four cases in one report. DL1AB agrees to the minute; K1XYZ is a minute off and names its
    // mode as MFSK with submode FT4. W1SAME at 12:18 is 18 minutes from the contact logged at
    // 12:00 and 2 from the one at 12:20. The last call is in no log and carries text that would do
    // harm if it were run as Tcl or SQL.
    const std::string report =
        "LoTW report\n" + tag("APP_LoTW_LASTQSL", "2026-03-10 12:00:00") + "<eoh>\n" +
        record("DL1AB", "20M", "CW", "", "20260301", "143200", tag("GRIDSQUARE", "JO62QM") + tag("CQZ", "14")) +
        record("K1XYZ", "20M", "MFSK", "FT4", "20260302", "100100", tag("APP_LoTW_MODEGROUP", "DATA")) +
        record("W1SAME", "20M", "SSB", "", "20260303", "121800", tag("STATE", "MA")) +
        record("[exit 1]", "20M", "CW", "", "20260304", "0100", tag("CNTY", "'; DROP TABLE qsos; --"));
    lotw.route("/lotwuser/lotwreport.adi", [&](const TestRequest&) {
        ++served;
        return TestReply{200, report, "application/x-arrl-adif"};
    });
    start();
    auto& db = app->db();
    // Comes back below as qso_owncall in the request, which limits the report to this station's
    // contacts.
    db.set_setting("station_call", "TE1ST");
    db.add(contact("2026-03-01 14:32", "DL1AB", "20m", "CW"));
    const long long dl = db.last_insert_id();
    Contact k1 = contact("2026-03-02 10:00", "K1XYZ", "20m", "FT4");
    k1.grid = "FN42";
    db.add(k1);
    const long long k1id = db.last_insert_id();
    db.add(contact("2026-03-03 12:00", "W1SAME", "20m", "SSB"));
    const long long first_w1 = db.last_insert_id();
    db.add(contact("2026-03-03 12:20", "W1SAME", "20m", "SSB"));
    const long long second_w1 = db.last_insert_id();
    open();
    win().var("lotw_user").set("te1st");
    // Holds the characters that would split or end a query value, so the request is right only if
    // each is percent-encoded.
    win().var("lotw_password").set("p&ss w=rd");
    run(kLotwDownload);
    // The unmatched entry shows the report's own spelling of the band, and its four-digit time
    // 0100 as 01:00.
    EXPECT_EQ(win().box_text(), "LoTW: 3 new confirmations \u2022 1 not matched\n[exit 1]  2026-03-04 01:00  20M  CW");
    EXPECT_EQ(state(dl).lotw_rcvd, "Y");
    EXPECT_EQ(state(dl).lotw_rcvd_date, "20260310");
    EXPECT_EQ(state(k1id).lotw_rcvd, "Y") << "FT4 logged as FT4, reported as MFSK/FT4";
    EXPECT_EQ(state(second_w1).lotw_rcvd, "Y") << "the closer of two contacts 20 minutes apart";
    EXPECT_EQ(state(first_w1).lotw_rcvd, "");
    EXPECT_EQ(db.get_qso(dl)->str("grid"), "JO62QM") << "an empty grid is filled";
    EXPECT_EQ(db.get_qso(dl)->integer("cq_zone"), 14);
    EXPECT_EQ(db.get_qso(k1id)->str("grid"), "FN42") << "a logged grid stays";
    EXPECT_EQ(db.get_qso(second_w1)->str("state"), "MA");
    // The unmatched record adds no contact, and the table is still there to be counted.
    EXPECT_EQ(db.contact_count(), 4);
    // Taken from the report's header; the next download uses it as its starting point.
    EXPECT_EQ(db.get_setting("lotw_last_qsl"), "2026-03-10 12:00:00");
    auto first = lotw.requests().at(0).target;
    EXPECT_EQ(first.find("qso_qslsince"), std::string::npos) << "the first run asks for all";
    EXPECT_NE(first.find("password=p%26ss%20w%3Drd"), std::string::npos);
    EXPECT_NE(first.find("qso_owncall=TE1ST"), std::string::npos);

    // The next run asks from the last QSL date on; confirmations already held are not new.
    run(kLotwDownload);
    EXPECT_NE(lotw.requests().at(1).target.find("qso_qslsince=2026-03-10%2012%3A00%3A00"), std::string::npos);
    // The server sends the same report again. Its three matches are already held and count as
    // nothing new, while the fourth record is still unmatched and is listed again.
    EXPECT_EQ(win().box_text().rfind("LoTW: 0 new confirmations \u2022 1 not matched\n", 0), 0u) << win().box_text();
}

// A first download of a large log: a 100 MB report (LoTW's fields, hostile text in the records
// no contact matches) through the real download path. The window takes clicks while it comes,
// writes the confirmations a slice at a time between turns of the event loop, lists the first of
// the unmatched ones, and marks nothing the report does not confirm.
TEST_F(QslServicesTest, HundredMegabyteReportKeepsTheWindowAnswering) {
    TestHttpsServer lotw;
    CaBundleEnv ca;
    EnvGuard url("HALVORAN_LOTW_URL", lotw.url("/lotwreport.adi"));
    start();
    // Large enough that the confirmations cannot all be written in one slice, which the check on
    // the last contact below depends on.
    constexpr size_t kLogged = 12000;
    std::vector<Contact> log;
    for (size_t i = 0; i < kLogged; ++i) log.push_back(contact("2026-03-01 14:32", ("K" + std::to_string(i)).c_str(), "20m", "CW"));
    log.push_back(contact("2026-03-01 14:32", "W1NONE", "20m", "CW"));  // in no record
    // The ids follow the order of the list: ids[0] is K0, ids[kLogged - 1] the last confirmed
    // contact and ids[kLogged] W1NONE.
    const std::vector<long long> ids = app->db().add_contacts(log);
    std::string report = "ARRL Logbook of the World Status Report\n" + tag("PROGRAMID", "LoTW") +
                         tag("APP_LoTW_LASTQSL", "2026-03-10 12:00:00") + "<eoh>\n";
    // Room for the whole report at once, so that the string is not copied again and again as it
    // grows. The loop below stops with the first record past 100 MB, well within the extra space.
    report.reserve(101u << 20);
    const std::string common = tag("APP_LoTW_OWNCALL", "TE1ST") + tag("STATION_CALLSIGN", "TE1ST") +
                               tag("APP_LoTW_MODEGROUP", "CW") + tag("APP_LoTW_RXQSO", "2026-03-05 10:11:12") +
                               tag("APP_LoTW_QSO_TIMESTAMP", "2026-03-01T14:32:00Z") + tag("DXCC", "291") +
                               tag("COUNTRY", "UNITED STATES OF AMERICA") + tag("APP_LoTW_DXCC_ENTITY_STATUS", "Current");
    // The matching records come first, so the first slice already has something to write to the
    // log.
    for (size_t i = 0; i < kLogged; ++i)
        report += record("K" + std::to_string(i), "20M", "CW", "", "20260301", "143200", common);
    size_t unmatched = 0;
    const std::string hostile = tag("CNTY", "'; DROP TABLE qsos; --") + tag("STATE", "[exec rm -rf ~]") +
                                tag("GRIDSQUARE", "../../etc") + common;
    while (report.size() < (100u << 20)) {
        // The call, band and date fit no logged contact. The number keeps each call distinct, and
        // the count becomes the expected total.
        report += record("DX" + std::to_string(unmatched) + "{$x}", "40M", "CW", "", "20250101", "0000", hostile);
        ++unmatched;
    }
    std::atomic<int> served{0};
    lotw.route("/lotwreport.adi", [&](const TestRequest&) {
        ++served;
        return TestReply{200, report, "application/x-arrl-adif"};
    });
    open();
    win().var("lotw_user").set("te1st");
    win().var("lotw_password").set("pw");
    // Clicked directly and not through run(), which would return only after the run had ended.
    ip().call({kLotwDownload, "invoke"});
    // The handler counts the request before it hands over the body, so at this point most or all
    // of the report is still to come.
    ASSERT_TRUE(pump_until([&] { return served > 0; }, 60000));
    // The report is on its way: the window answers a click with the reason it starts nothing.
    ip().call({kQrzUpload, "invoke"});
    // The click was on another service's button: one run at a time holds for the whole window and
    // not for each service.
    EXPECT_EQ(app->status().text(), "A QSL service run is still going; wait for it or press Cancel.");
    // The first slice is written while the run goes on: the rest waits for later turns.
    ASSERT_TRUE(pump_until([&] { return state(ids[0]).lotw_rcvd == "Y" || !win().busy(); }, 120000));
    EXPECT_TRUE(win().busy()) << "the confirmations are written across turns of the event loop";
    // The last match is still unwritten while the first is done, so the work really is divided.
    EXPECT_EQ(state(ids[kLogged - 1]).lotw_rcvd, "");
    ASSERT_TRUE(pump_until([&] { return !win().busy(); }, 120000)) << win().box_text();

    const std::string box = win().box_text();
    EXPECT_EQ(box.substr(0, box.find('\n')),
              "LoTW: " + std::to_string(kLogged) + " new confirmations \u2022 " + std::to_string(unmatched) + " not matched");
    // One summary line, 1000 entries and one closing line make 1002 lines, with 1001 line breaks
    // between them.
    EXPECT_EQ(std::count(box.begin(), box.end(), '\n'), 1001) << "the first 1,000 listed, then a line for the rest";
    EXPECT_EQ(box.substr(box.rfind('\n') + 1), "\u2026 and " + std::to_string(unmatched - 1000) + " more not matched");
    // The braces and the dollar sign appear as they came, and the entry stands on a line of its
    // own.
    EXPECT_NE(box.find("\nDX0{$x}  2025-01-01 00:00  40M  CW\n"), std::string::npos);
    EXPECT_EQ(state(ids[kLogged - 1]).lotw_rcvd, "Y");
    EXPECT_EQ(state(ids[kLogged]).lotw_rcvd, "") << "a contact the report does not confirm stays unconfirmed";
    EXPECT_EQ(app->db().contact_count(), static_cast<long long>(kLogged + 1));
    EXPECT_EQ(app->db().get_setting("lotw_last_qsl"), "2026-03-10 12:00:00");
    // One request brought the whole report; its length did not cause another.
    EXPECT_EQ(served.load(), 1);
}

#ifndef _WIN32
// The credential store may hold its answer (a keyring waiting to be unlocked, a bus that takes
// the connection and says nothing): the window opens at once and takes typing meanwhile; when
// the store gives up, what was typed stays and the window says the secrets are for this run.
TEST_F(QslServicesTest, WindowOpensAtOnceWhileTheCredentialStoreHoldsItsAnswer) {
    start();
    const std::string path = home.str() + "/silent-bus";
    // Non-blocking, because accept is called from the pump's condition below: with nobody
    // connecting it must return -1 at once, or the event loop would stand still.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path has to fit the fixed-size field with a byte to spare. The structure starts zeroed,
    // so that byte ends the string.
    ASSERT_LT(path.size(), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // From here the system completes connections by itself, so a client gets through and then
    // waits for a reply that nobody writes.
    ASSERT_EQ(::listen(listener, 8), 0);
    // Set here and the button clicked directly, since open() would put its own bus address in
    // place of this one.
    EnvGuard bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);

    ip().call({kButton, "invoke"});
    ASSERT_TRUE(win().is_open());
    // The window is already open while the answer is still outstanding, so the store cannot have
    // been read on the way to opening it.
    EXPECT_FALSE(win().secrets_read());
    EXPECT_EQ(ip().str({kWin + ".f.note", "cget", "-text"}), "Reading passwords and keys from the credential store\u2026");
    // The store is being asked while the window turns.
    int asked = -1;
    // The condition both tries and remembers: it stops at the first accepted connection and leaves
    // its descriptor in asked, which keeps the client waiting until it is closed.
    ASSERT_TRUE(pump_until([&] { return (asked = ::accept(listener, nullptr, nullptr)) >= 0; }, 30000));
    win().var("lotw_password").set("typed meanwhile");
    ip().update();
    // Neither typing nor a turn of the event loop may end the wait early.
    EXPECT_FALSE(win().secrets_read());
    EXPECT_TRUE(win().is_open());

    ::close(asked);
    ::close(listener);
    ::unlink(path.c_str());
    // With the connection closed and the listener gone the store can no longer answer, so the read
    // has to finish with nothing found.
    ASSERT_TRUE(pump_until([&] { return win().secrets_read(); }, 30000));
    // The empty result must not overwrite a field that was filled in meanwhile.
    EXPECT_EQ(win().var("lotw_password").get(), "typed meanwhile");
    EXPECT_NE(win().credential_note().find("No credential store answered"), std::string::npos);
    EXPECT_EQ(ip().str({kWin + ".f.note", "cget", "-text"}), win().credential_note());
}
#endif

TEST_F(QslServicesTest, LotwWrongPasswordPageChangesNothing) {
    TestHttpsServer lotw;
    CaBundleEnv ca;
    EnvGuard url("HALVORAN_LOTW_URL", lotw.url("/lotwreport.adi"));
    // The refusal comes as a web page with status 200, so the program has to recognise it from the
    // content and not from the HTTP status.
    lotw.reply("/lotwreport.adi", 200, "<html><body>Username/password incorrect</body></html>", "text/html");
    start();
    app->db().add(contact("2026-03-01 14:32", "DL1AB", "20m", "CW"));
    open();
    win().var("lotw_user").set("te1st");
    win().var("lotw_password").set("wrong");
    run(kLotwDownload);
    EXPECT_EQ(win().box_text(), "LoTW did not accept the username or password.");
    EXPECT_EQ(state(app->db().last_insert_id()).lotw_rcvd, "");
    // With no date stored, the next download still asks for everything. A date saved here would
    // make it skip confirmations that never arrived.
    EXPECT_EQ(app->db().get_setting("lotw_last_qsl"), "");
}

TEST_F(QslServicesTest, LotwUploadThroughTqslMarksWhatLotwTook) {
    TestHttpsServer lotw;
    // Switched by the test between runs and read by the handler on the server's side, hence
    // atomic.
    std::atomic<bool> accept{false};
    lotw.route("/lotw/upload", [&](const TestRequest&) {
        return TestReply{200, accept ? TqslFixture::accepted_page() : TqslFixture::rejected_page("Bad signature"),
                         "text/html"};
    });
    // Made before the program starts and given the local address, so that tqsl sends its signed
    // file to this server.
    TqslFixture tq(lotw.url("/lotw/upload"));
    start();
    app->db().add(contact("2026-03-01 14:32", "DL1AB", "20m", "CW"));
    const long long id = app->db().last_insert_id();
    open();
    win().var("location").set(TqslFixture::kLocation);
    run(kLotwUpload);
    EXPECT_NE(win().box_text().find("LoTW rejected the upload; nothing was marked"), std::string::npos) << win().box_text();
    // tqsl did its part, but the contact is marked only on the server's acceptance; a mark here
    // would keep it out of the next upload.
    EXPECT_EQ(state(id).lotw_sent, "");
    accept = true;
    run(kLotwUpload);
    // The first 26 characters are the fixed part of the message; what follows is left open.
    EXPECT_EQ(win().box_text().substr(0, 26), "LoTW: 1 contact uploaded. ") << win().box_text();
    EXPECT_EQ(state(id).lotw_sent, "Y");
    // A literal date, so the test counts on the program running under a fixed clock and not on
    // today's date.
    EXPECT_EQ(state(id).lotw_sent_date, "20260314");
    run(kLotwUpload);
    EXPECT_EQ(win().box_text(), "LoTW: every contact is uploaded already.");
    // Two uploads for three clicks: the third run finds nothing left to send and makes no request.
    EXPECT_EQ(lotw.count("/lotw/upload"), 2);
}

TEST_F(QslServicesTest, QrzLogbookUploadStopsAtAuthAndKeepsTheRestQueued) {
    TestHttpsServer qrz;
    CaBundleEnv ca;
    EnvGuard url("HALVORAN_QRZLOG_URL", qrz.url("/api"));
    std::atomic<int> n{0};
    std::atomic<bool> auth_refused{true};
    qrz.route("/api", [&](const TestRequest& r) {
        // The position of the request decides the reply: the first is taken, the second is a
        // duplicate, and later ones are refused until the test clears the flag.
        int i = n++;
        bool has_key = false;
        // The key contains an ampersand, so it matches only if the client encoded it; otherwise
        // the form would break it in two and the reply would be a failure.
        for (const auto& [k, v] : r.form) has_key |= (k == "KEY" && v == "AB-12&3");
        if (!has_key) return TestReply{200, "RESULT=FAIL&REASON=no key", "text/plain"};
        if (i == 0) return TestReply{200, "RESULT=OK&LOGID=1001&COUNT=1", "text/plain"};
        if (i == 1) return TestReply{200, "RESULT=FAIL&REASON=Unable to add QSO to database: duplicate", "text/plain"};
        if (auth_refused) return TestReply{200, "RESULT=AUTH&REASON=invalid api key", "text/plain"};
        return TestReply{200, "RESULT=OK&LOGID=" + std::to_string(2000 + i) + "&COUNT=1", "text/plain"};
    });
    start();
    // Added to an empty log, so they have the ids 1 to 4 used below, and they are sent in that
    // order.
    for (const char* call : {"K1AA", "K1BB", "K1CC", "K1DD"}) app->db().add(contact("2026-03-01 14:32", call, "20m", "SSB"));
    open();
    win().var("qrz_key").set("AB-12&3");
    run(kQrzUpload);
    EXPECT_EQ(win().box_text(),
              "QRZ Logbook: 1 uploaded \u2022 1 duplicate \u2022 0 failed\nStopped: QRZ Logbook refused the upload: "
              "invalid api key; 2 left for the next run");
    // The fourth contact is never sent. It and the refused third are the two left for the next
    // run.
    EXPECT_EQ(n.load(), 3) << "the run stops at AUTH";
    EXPECT_EQ(state(1).qrz_status, "Y");
    EXPECT_EQ(state(1).qrz_logid, "1001");
    EXPECT_EQ(state(2).qrz_status, "Y") << "a duplicate counts as uploaded";
    // A refused contact keeps an empty status, which is what makes the next run pick it up again.
    EXPECT_EQ(state(3).qrz_status, "");
    auth_refused = false;
    run(kQrzUpload);
    EXPECT_EQ(win().box_text(), "QRZ Logbook: 2 uploaded \u2022 0 duplicates \u2022 0 failed");
    EXPECT_EQ(state(4).qrz_status, "Y");
    // An edit marks a sent contact modified for the next run.
    app->qsl_services().contact_edited(4);
    // The status goes from Y to M, so the log remembers that the service holds an older form of
    // the contact.
    EXPECT_EQ(state(4).qrz_status, "M");
}

TEST_F(QslServicesTest, QrzLogbookConnectionLostMidRunKeepsTheRest) {
    TestHttpsServer qrz;
    CaBundleEnv ca;
    std::atomic<int> n{0};
    qrz.route("/api", [&](const TestRequest&) {
        TestReply r{200, "RESULT=OK&LOGID=7&COUNT=1", "text/plain"};
        // Only the second request meets the silence: the first has been stored by then, and the
        // third must not be tried.
        if (n++ == 1) r.stall = TestStall::before_headers;  // the connection goes silent
        return r;
    });
    start();
    for (const char* call : {"K1AA", "K1BB", "K1CC"}) app->db().add(contact("2026-03-01 14:32", call, "20m", "SSB"));
    // The settings are handed over directly because this test needs a timeout of one second; they
    // have to be in place before the run starts.
    auto s = qslservices::ServiceSettings::from_environment("test");
    s.qrzlog_url = qrz.url("/api");
    s.timeout_seconds = 1;
    win().set_service_settings(s);
    open();
    win().var("qrz_key").set("KEY");
    run(kQrzUpload);
    EXPECT_NE(win().box_text().find("Stopped: the connection failed"), std::string::npos) << win().box_text();
    EXPECT_NE(win().box_text().find("2 left for the next run"), std::string::npos) << win().box_text();
    EXPECT_EQ(state(1).qrz_status, "Y");
    // With no reply it is unknown whether the service took this contact, so it stays unmarked and
    // is counted with the third in the 2 left.
    EXPECT_EQ(state(2).qrz_status, "");
    EXPECT_EQ(state(3).qrz_status, "");
}

TEST_F(QslServicesTest, EqslUploadAndInboxDownload) {
    TestHttpsServer eqsl;
    CaBundleEnv ca;
    EnvGuard url("HALVORAN_EQSL_URL", eqsl.url("/qslcard"));
    // Filled by the server's handler and read only after run() has returned, when the upload is
    // over.
    std::string uploaded;
    eqsl.route("/qslcard/ImportADIF.cfm", [&](const TestRequest& r) {
        for (const auto& [k, v] : r.form)
            if (k == "Filename") uploaded = v;
        return TestReply{200, "<HTML><BODY>Result: 1 out of 1 records added<BR>\n</BODY></HTML>", "text/html"};
    });
    // The download takes two steps: this page only carries a link, and the file comes from there.
    // Seen from /qslcard/, the relative address leads to /downloadedfiles/te1st.adi, which is
    // answered below.
    eqsl.route("/qslcard/DownloadInBox.cfm", [&](const TestRequest&) {
        return TestReply{200, "<HTML><BODY>Your file is ready: <A HREF=\"../downloadedfiles/te1st.adi\">.ADI file</A>"
                              "</BODY></HTML>", "text/html"};
    });
    // The other station logged 14:33 and this log has 14:32; a minute's difference must still
    // match.
    eqsl.reply("/downloadedfiles/te1st.adi", 200,
               "eQSL inbox\n<eoh>\n" + record("DL1AB", "20m", "CW", "", "20260301", "1433"), "text/plain");
    start();
    app->db().add(contact("2026-03-01 14:32", "DL1AB", "20m", "CW"));
    open();
    win().var("eqsl_user").set("TE1ST");
    win().var("eqsl_password").set("pw");
    run(kEqslUpload);
    EXPECT_EQ(win().box_text(), "eQSL: upload taken\nResult: 1 out of 1 records added");
    EXPECT_NE(uploaded.find("<CALL:5>DL1AB"), std::string::npos);
    EXPECT_EQ(state(1).eqsl_sent, "Y");
    run(kEqslDownload);
    EXPECT_EQ(win().box_text(), "eQSL: 1 new confirmation \u2022 0 not matched");
    EXPECT_EQ(state(1).eqsl_rcvd, "Y");
    // Date and time of the run down to the minute, without separators; like the sent dates, it
    // depends on the fixed clock.
    EXPECT_EQ(app->db().get_setting("eqsl_last_download"), "202603141509");
}

TEST_F(QslServicesTest, WithoutACredentialStoreSecretsStayForThisRunAndNeverReachTheLogFile) {
    start();
    open();
    // The secrets count as read even when no store answered. Waiting here means that the values
    // below are typed after the read is over.
    ASSERT_TRUE(pump_until([&] { return win().secrets_read(); }, 30000));
    EXPECT_NE(win().credential_note().find("No credential store answered"), std::string::npos);
    win().var("lotw_user").set("te1st");
    // Ends in a letter outside ASCII, so the text must also survive closing and reopening
    // unchanged.
    win().var("lotw_password").set("Secr3t-LoTW-\u00fc");
    win().var("qrz_key").set("QRZKEY-777");
    ip().call({kWin + ".f.bottom.close", "invoke"});
    EXPECT_FALSE(win().is_open());
    open();
    // With no store to ask, the reopened window can have this only from the running program's
    // memory.
    EXPECT_EQ(win().var("lotw_password").get(), "Secr3t-LoTW-\u00fc");
    EXPECT_EQ(win().var("lotw_user").get(), "te1st");
    EXPECT_EQ(win().var("qrz_key").get(), "QRZKEY-777");
    // The program is ended before its files are read, so that whatever it writes on closing is
    // included in the search.
    stop();
    std::string bytes;
    for (const auto& e : std::filesystem::directory_iterator(data_dir()))
        if (e.is_regular_file()) bytes += read_file(e.path());
    // Only the ASCII part is looked for, so the result does not depend on how the last letter
    // would be encoded in a file.
    EXPECT_EQ(bytes.find("Secr3t-LoTW"), std::string::npos);
    EXPECT_EQ(bytes.find("QRZKEY-777"), std::string::npos);
    // Also shows that the search read the right files: without it, an empty directory would pass
    // the two checks above.
    EXPECT_NE(bytes.find("te1st"), std::string::npos) << "the username is a setting";
}

TEST_F(QslServicesTest, EditQsoCardBoxesWritePaperCardsAndKeepOtherValues) {
    start();
    Contact c = contact("2026-03-01 14:32", "DL1AB", "20m", "CW");
    c.qsl_sent = "R";  // as an import brought it: requested
    app->db().add(c);
    const long long id = app->db().last_insert_id();
    app->log().refresh_log();
    ip().call({app->log().tree(), "selection", "set", std::to_string(id)});
    app->log().edit_selected();
    ASSERT_TRUE(app->log().editing());
    EXPECT_EQ(ip().str({"winfo", "manager", app->log().cards_frame()}), "grid") << "shown in Edit QSO";
    // The stored R is not a card sent, so the box starts clear.
    EXPECT_EQ(var("::lb::edit_card_sent"), "0");
    ip().call({app->log().cards_frame() + ".received", "invoke"});
    app->log().update_contact();
    EXPECT_FALSE(app->log().editing());
    EXPECT_EQ(ip().str({"winfo", "manager", app->log().cards_frame()}), "") << "hidden for a new contact";
    EXPECT_EQ(state(id).card_rcvd, "Y");
    // The sent box was not touched, and saving must not turn its clear state into an empty value,
    // or the imported request would be lost.
    EXPECT_EQ(state(id).card_sent, "R") << "a box left alone keeps the stored value";
    // Both boxes cleared: the card received goes, and the log's award counts follow.
    ip().call({app->log().tree(), "selection", "set", std::to_string(id)});
    app->log().edit_selected();
    EXPECT_EQ(var("::lb::edit_card_received"), "1");
    // Each invoke flips a box: received goes from ticked to clear, and sent from clear to ticked.
    // On saving, the first becomes empty and the second replaces R with Y.
    ip().call({app->log().cards_frame() + ".received", "invoke"});
    ip().call({app->log().cards_frame() + ".sent", "invoke"});
    app->log().update_contact();
    EXPECT_EQ(state(id).card_rcvd, "");
    EXPECT_EQ(state(id).card_sent, "Y");
}
