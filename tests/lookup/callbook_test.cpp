// The callbooks: their replies read into records (saved real-shaped replies), the portable
// forms asked as base calls, and the sessions against real HTTPS stand-ins of both services.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "lookup/callbook.h"
#include "lookup/callbook_client.h"
#include "lookup/lookup_chain.h"
#include "platform/http.h"
#include "support/https_server.h"
#include "support/query.h"
#include "support/temp_dir.h"

using namespace lookup;

namespace {

std::string fixture(const std::string& name) {
    return read_file(std::filesystem::path(LOGBOOK_TEST_DATA_DIR) / "callbook" / name);
}

CallbookFetch fetch_with_test_ca() {
    ensure_curl_global_init();
    return [](const std::string& url) {
        HttpOptions opts;
        opts.timeout_seconds = 5;
        opts.ca_bundle = test_ca_file();
        return https_get(url, opts);
    };
}

}  // namespace

TEST(CallbookReplies, QrzRepliesReadAsTheServiceMeansThem) {
    QrzReply found = parse_qrz(fixture("qrz-found.xml"));
    // ASSERT rather than EXPECT, because the lines below dereference the optional and the test has
    // to stop here if it is empty.
    ASSERT_TRUE(found.record);
    EXPECT_EQ(found.problem, CallbookProblem::None);
    EXPECT_EQ(found.key, "2331uf894c4bd29f3923f3bacf02c532d7bd9");
    EXPECT_EQ(found.count, "124");
    EXPECT_EQ(found.sub_exp, "Wed Jan 1 12:34:03 2027");
    // The values are given by position. A field added to or moved within CallbookRecord shifts
    // them, so this list and the others like it need the same change.
    EXPECT_EQ(*found.record, (CallbookRecord{"G4ABC", "Jane Smith", "IO81mk", "", "", "England", "M0XYZ", 14, 27, true}));

    // Problem and record are independent. A login reply has neither, since it brings only a key,
    // while a reply without a grid still yields a record and no problem.
    struct Case {
        const char* file;
        CallbookProblem problem;
        bool record;
    } cases[] = {
        {"qrz-login.xml", CallbookProblem::None, false},
        {"qrz-nogrid.xml", CallbookProblem::None, true},
        {"qrz-notfound.xml", CallbookProblem::NotFound, false},
        {"qrz-timeout.xml", CallbookProblem::SessionExpired, false},
        {"qrz-badlogin.xml", CallbookProblem::BadLogin, false},
    };
    for (const Case& c : cases) {
        QrzReply r = parse_qrz(fixture(c.file));
        EXPECT_EQ(r.problem, c.problem) << c.file;
        EXPECT_EQ(r.record.has_value(), c.record) << c.file;
    }
    // A missing grid is an empty string inside the record, not a missing record.
    EXPECT_EQ(parse_qrz(fixture("qrz-nogrid.xml")).record->grid, "");
    // A reply that carries neither a key nor a record asks for a new session.
    EXPECT_EQ(parse_qrz("<QRZDatabase><Session></Session></QRZDatabase>").problem, CallbookProblem::SessionExpired);
}

TEST(CallbookReplies, HamQthRepliesReadAsTheServiceMeansThem) {
    HamQthReply found = parse_hamqth(fixture("hamqth-found.xml"));
    ASSERT_TRUE(found.record);
    // The grid is expected as "jo70gg", so letter case is not brought into line with the "IO81mk"
    // form seen from QRZ.
    EXPECT_EQ(*found.record, (CallbookRecord{"OK7AN", "Petr Novak", "jo70gg", "", "", "Czech Republic", "OK1ABC", 15, 28, true}));
    EXPECT_EQ(parse_hamqth(fixture("hamqth-login.xml")).session_id, "09b0ae90050be03c452ad235a1f2915ad684393c");
    EXPECT_EQ(parse_hamqth(fixture("hamqth-notfound.xml")).problem, CallbookProblem::NotFound);
    EXPECT_EQ(parse_hamqth(fixture("hamqth-expired.xml")).problem, CallbookProblem::SessionExpired);
    EXPECT_EQ(parse_hamqth(fixture("hamqth-badlogin.xml")).problem, CallbookProblem::BadLogin);
}

TEST(CallbookReplies, BadBodiesAreRefusedAndEntitiesNeverExpanded) {
    // An empty body, plain text, markup with a foreign root and a document cut off in the middle
    // all throw. They are not reported through the problem field, which is kept for replies that
    // could be read.
    for (const char* body : {"", "not xml", "<html><body>Maintenance</body></html>", "<QRZDatabase><Session>"})
        EXPECT_THROW(parse_qrz(body), CallbookError) << body;
    // An empty HamQTH root throws, unlike the empty QRZ session above, which reads as an expired
    // session.
    EXPECT_THROW(parse_hamqth("<HamQTH></HamQTH>"), CallbookError);

    // The document type declares an entity and the first name refers to it. The reply must still
    // give a record, but the replacement text must not appear in it. The surname looks like a
    // command and SQL, and has to come through as plain text.
    const std::string with_doctype =
        "<?xml version=\"1.0\"?><!DOCTYPE QRZDatabase [<!ENTITY a8 \"EXPANDED\">]>"
        "<QRZDatabase><Callsign><call>G4ABC</call><fname>&a8;</fname><name>[exit 1]; DROP TABLE qsos</name>"
        "</Callsign><Session><Key>k</Key></Session></QRZDatabase>";
    QrzReply r = parse_qrz(with_doctype);
    ASSERT_TRUE(r.record);
    // Searching instead of comparing the whole name leaves open what stands in place of the
    // unexpanded reference.
    EXPECT_EQ(r.record->name.find("EXPANDED"), std::string::npos);
    EXPECT_NE(r.record->name.find("[exit 1]; DROP TABLE qsos"), std::string::npos);

    // 5 MB of well-formed XML is read without trouble (the fetch caps what it accepts).
    std::string big = "<QRZDatabase><Callsign><call>G4ABC</call><name>";
    // 5 * 1024 * 1024 is 5,242,880 characters. The reply has no Session element at all, which
    // shows that a record can be read without a key.
    big.append(5 * 1024 * 1024, 'x');
    big += "</name></Callsign></QRZDatabase>";
    // The exact size also shows that no joining blank is added when there is no first name.
    EXPECT_EQ(parse_qrz(big).record->name.size(), 5u * 1024 * 1024);
}

TEST(CallbookReplies, PortableFormsAreAskedAsTheBaseCall) {
    // The home call may stand first (W1AW/KH6), last (KH6/W1AW) or in the middle (F/G4ABC/P), so
    // taking a fixed part of the text would fail some of these rows.
    const std::pair<const char*, const char*> cases[] = {
        {"VP8/G4ABC", "G4ABC"}, {"W1AW/P", "W1AW"},     {"W1AW/KH6", "W1AW"}, {"KH6/W1AW", "W1AW"},
        {"G4ABC", "G4ABC"},     {"DL1ABC/P", "DL1ABC"}, {"W1AW/MM", "W1AW"},  {"F/G4ABC/P", "G4ABC"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(callbook_call(in), out) << in;
}

TEST(CallbookReplies, CacheTextRoundTripsEveryField) {
    // The name holds a newline and a backslash, which a text form must escape to read them back
    // unchanged. The two empty fields in the middle check that blanks keep their place and do not
    // shift the later values.
    CallbookRecord r{"G4ABC", "Jane\nSmith \\ co", "IO81mk", "", "", "England", "M0XYZ", 14, 27, true};
    EXPECT_EQ(record_from_text(record_to_text(r)), r);
    // Text that can't be read gives no record and does not throw, so a damaged or empty cache
    // entry can be treated as a miss.
    EXPECT_FALSE(record_from_text("garbage"));
    EXPECT_FALSE(record_from_text(""));
}

namespace {

// Stand-ins of both services on one HTTPS server: /qrz and /hamqth, scripted per request.
class CallbookSessionsTest : public ::testing::Test {
protected:
    TestHttpsServer srv;
    // Atomic because the route handlers change these counters while the test thread is waiting
    // inside a fetch.
    std::atomic<int> qrz_logins{0}, qrz_lookups{0}, hamqth_logins{0}, hamqth_lookups{0};
    // One-shot switches: the next lookup that reads a set flag also clears it, so exactly one
    // request is refused and the retry can succeed.
    std::atomic<bool> qrz_expire_next{false}, hamqth_expire_next{false};
    // A clock moved by hand, so session age can be tested without waiting. It starts 1000 hours
    // after the zero time point, which leaves a default time point far in the past.
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
    // The lambda reads now_ on each call, so adding to now_ ages the sessions already held. now_
    // is declared first and is therefore set before this member is built.
    CallbookSessions sessions{[this] { return now_; }};
    CallbookFetch fetch = fetch_with_test_ca();

    void SetUp() override {
        srv.route("/qrz", [this](const TestRequest& r) {
            auto q = query_params(r.target);
            // A user name in the query marks a login; anything else counts as a lookup. Indexing
            // the map with an absent name gives an empty string, so a missing password or key is
            // handled as a wrong one.
            if (q.count("username")) {
                ++qrz_logins;
                // \xC3\xBC is ü as two UTF-8 bytes. The comparison is made on the decoded query,
                // so it only matches if the client encoded "#", "&", ";", the blank and the ü
                // correctly.
                return TestReply{200, fixture(q["password"] == "p#&; \xC3\xBC" ? "qrz-login.xml" : "qrz-badlogin.xml"), "text/xml"};
            }
            ++qrz_lookups;
            // The exchange stands first so that it runs on every lookup and uses up the flag. With
            // the flag clear, the key alone decides whether the session counts as alive.
            if (qrz_expire_next.exchange(false) || q["s"] != "2331uf894c4bd29f3923f3bacf02c532d7bd9")
                return TestReply{200, fixture("qrz-timeout.xml"), "text/xml"};
            if (q["callsign"] == "G4ABC") return TestReply{200, fixture("qrz-found.xml"), "text/xml"};
            if (q["callsign"] == "JA1XYZ") return TestReply{200, fixture("qrz-nogrid.xml"), "text/xml"};
            return TestReply{200, fixture("qrz-notfound.xml"), "text/xml"};
        });
        srv.route("/hamqth", [this](const TestRequest& r) {
            auto q = query_params(r.target);
            // Same script as for QRZ, but this service marks a login with "u", takes the password
            // in "p" and expects the session in "id".
            if (q.count("u")) {
                ++hamqth_logins;
                return TestReply{200, fixture(q["p"] == "p#&; \xC3\xBC" ? "hamqth-login.xml" : "hamqth-badlogin.xml"), "text/xml"};
            }
            ++hamqth_lookups;
            if (hamqth_expire_next.exchange(false) || q["id"] != "09b0ae90050be03c452ad235a1f2915ad684393c")
                return TestReply{200, fixture("hamqth-expired.xml"), "text/xml"};
            if (q["callsign"] == "OK7AN") return TestReply{200, fixture("hamqth-found.xml"), "text/xml"};
            return TestReply{200, fixture("hamqth-notfound.xml"), "text/xml"};
        });
    }
    CallbookAccount account(Callbook kind, std::string password = "p#&; \xC3\xBC") {
        return {kind, "user name", password, srv.url("/qrz"), srv.url("/hamqth"), "HalvoranLogbook/1.1.0"};
    }
};

}  // namespace

TEST_F(CallbookSessionsTest, QrzLogsInOnceRenewsOnTimeoutAndSaysWhatWentWrong) {
    CallbookAnswer a = sessions.look_up(account(Callbook::Qrz), "G4ABC", fetch);
    ASSERT_TRUE(a.record) << a.message;
    EXPECT_EQ(a.record->grid, "IO81mk");
    EXPECT_EQ(a.count, "124");
    EXPECT_EQ(a.sub_exp, "Wed Jan 1 12:34:03 2027");
    sessions.look_up(account(Callbook::Qrz), "G4ABC", fetch);
    EXPECT_EQ(qrz_logins, 1);  // the key of each reply is used for the next

    qrz_expire_next = true;
    EXPECT_TRUE(sessions.look_up(account(Callbook::Qrz), "G4ABC", fetch).record);
    EXPECT_EQ(qrz_logins, 2);  // logged in again once, then asked again

    // A record and a message can come together: the entry was found, and the message says why it
    // has no grid. Callers can't take a non-empty message as failure.
    CallbookAnswer nogrid = sessions.look_up(account(Callbook::Qrz), "JA1XYZ", fetch);
    ASSERT_TRUE(nogrid.record);
    EXPECT_EQ(nogrid.message, "QRZ.com gives JA1XYZ without a grid (A subscription is required to access the complete record.)");
    CallbookAnswer missing = sessions.look_up(account(Callbook::Qrz), "ZZ9ZZZ", fetch);
    EXPECT_EQ(missing.problem, CallbookProblem::NotFound);
    EXPECT_EQ(missing.message, "QRZ.com: Not found: ZZ9ZZZ");

    // Drops the held session so that the next lookup has to log in. Otherwise a key from the
    // earlier login could answer without the wrong password ever being sent.
    sessions.reset();
    CallbookAnswer refused = sessions.look_up(account(Callbook::Qrz, "wrong"), "G4ABC", fetch);
    EXPECT_EQ(refused.problem, CallbookProblem::BadLogin);
    EXPECT_EQ(refused.message, "QRZ.com: Username/password incorrect");
    EXPECT_FALSE(refused.record);
}

TEST_F(CallbookSessionsTest, HamQthRenewsBeforeTheHourAndOnExpiry) {
    CallbookAnswer a = sessions.look_up(account(Callbook::HamQth), "OK7AN", fetch);
    ASSERT_TRUE(a.record) << a.message;
    EXPECT_EQ(a.record->name, "Petr Novak");
    // Thirty minutes is still inside the session's life, so the login count stays at 1.
    now_ += std::chrono::minutes(30);
    sessions.look_up(account(Callbook::HamQth), "OK7AN", fetch);
    EXPECT_EQ(hamqth_logins, 1);
    now_ += std::chrono::minutes(26);  // 56 minutes into the session: renewed before asking
    sessions.look_up(account(Callbook::HamQth), "OK7AN", fetch);
    EXPECT_EQ(hamqth_logins, 2);
    // The other way to renew: the clock has not moved, but the service itself reports an expired
    // session, and the count goes from 2 to 3.
    hamqth_expire_next = true;
    EXPECT_TRUE(sessions.look_up(account(Callbook::HamQth), "OK7AN", fetch).record);
    EXPECT_EQ(hamqth_logins, 3);

    EXPECT_EQ(sessions.look_up(account(Callbook::HamQth), "ZZ9ZZZ", fetch).message, "HamQTH: Callsign not found");
    sessions.reset();
    EXPECT_EQ(sessions.look_up(account(Callbook::HamQth, "nope"), "OK7AN", fetch).message,
              "HamQTH: Wrong user name or password");
}

TEST_F(CallbookSessionsTest, PasswordsWithSpecialCharactersReachTheServiceIntact) {
    // The stand-ins accept only the exact password "p#&; ü" after decoding the query.
    EXPECT_TRUE(sessions.look_up(account(Callbook::Qrz), "G4ABC", fetch).record);
    EXPECT_TRUE(sessions.look_up(account(Callbook::HamQth), "OK7AN", fetch).record);
    // The server keeps the raw targets, so they are decoded again here. Only QRZ logins carry
    // "username"; lookups and HamQTH requests are passed over.
    for (const TestRequest& r : srv.requests()) {
        auto q = query_params(r.target);
        if (q.count("username")) {
            EXPECT_EQ(q["username"], "user name");
            EXPECT_EQ(q["agent"], "HalvoranLogbook/1.1.0");
        }
    }
}

TEST_F(CallbookSessionsTest, ALargeOrStalledReplyEndsTheCallbookStepWithAReason) {
    // The same well-formed 5 MB reply that the parser reads without trouble above, so the failure
    // here comes from the fetch limit and not from the XML.
    std::string big = "<QRZDatabase><Callsign><call>G4ABC</call><name>";
    big.append(5 * 1024 * 1024, 'x');
    big += "</name></Callsign></QRZDatabase>";
    srv.reply("/big", 200, big, "text/xml");
    // The headers arrive and then nothing more, so the request ends through the 300 ms idle limit
    // set below.
    srv.stall("/stall", TestStall::after_headers);
    HttpOptions opts;
    opts.ca_bundle = test_ca_file();
    opts.max_body_bytes = 2u * 1024 * 1024;  // what the lookup accepts of a callbook
    opts.idle_limit = std::chrono::milliseconds(300);
    const CallbookFetch capped = [opts](const std::string& url) { return https_get(url, opts); };
    for (const char* path : {"/big", "/stall"}) {
        ChainRequest r{"G4ABC", false, {}, account(Callbook::Qrz)};
        // No session exists yet, so the login is already the request that meets the oversized or
        // stalled reply.
        r.account.qrz_url = srv.url(path);
        // A failed callbook step must not throw out of the chain. It comes back as an outcome that
        // says the callbook was asked, holds no record and gives the reason as text.
        const ChainOutcome out = run_lookup_chain(r, sessions, capped);
        EXPECT_TRUE(out.asked_callbook) << path;
        EXPECT_FALSE(out.callbook.record) << path;
        // rfind with position 0 tests for a prefix. The wording after the service name depends on
        // how the fetch failed, so it is printed on failure but not fixed here.
        EXPECT_EQ(out.callbook_error.rfind("QRZ.com: ", 0), 0u) << path << ": " << out.callbook_error;
        EXPECT_FALSE(out.us) << path;  // a DX call never asks the US service
    }
}
