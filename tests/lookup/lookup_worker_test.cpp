// The lookup worker against real HTTPS stand-ins of the callsign and census services.
#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "app/constants.h"
#include "log/log_tab.h"
#include "support/https_server.h"
#include "support/temp_dir.h"

using namespace lookup;

namespace {

// Reads a reply body from the test data directory, so the larger service answers stay out of the
// code; short ones are written inline below.
std::string fixture(const std::string& name) {
    return read_file(std::filesystem::path(LOGBOOK_TEST_DATA_DIR) / name);
}

// GoogleTest builds a new fixture object for each TEST_F, so routes and recorded requests do not
// carry over from one test to the next. Two separate servers let a test count the requests to one
// service without filtering out the other's.
class LookupWorker : public ::testing::Test {
protected:
    TestHttpsServer callook;
    TestHttpsServer census;

    // The Callook address already contains its path prefix, while the census address is only the
    // base to which the worker adds /api/census/block/find. The timeout is in seconds.
    LookupEndpoints where(int timeout = 5) {
        return {callook.url("/callook/"), census.base(), test_ca_file(), timeout, user_agent()};
    }
    void callook_answers(const std::string& call, int status, const std::string& body) {
        callook.reply("/callook/" + call + "/json", status, body);
    }
    void census_answers(int status, const std::string& body, const std::string& type = "application/json") {
        census.reply("/api/census/block/find", status, body, type);
    }
    // Turns the worker's exception into text that can be compared. A lookup that unexpectedly
    // succeeds yields "(no failure)", which matches none of the expected messages, so the check
    // still fails.
    std::string failure(const std::string& call, int timeout = 5) {
        try {
            LogTab::_lookup_worker(call, where(timeout));
            return "(no failure)";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

}  // namespace

TEST_F(LookupWorker, CallookThenCensusFillsEveryField) {
    callook_answers("W1XYZ", 200, fixture("callook-valid.json"));
    census_answers(200, fixture("census-block.json"));
    LookupOutcome out = LogTab::_lookup_worker("W1XYZ", where());
    EXPECT_EQ(out.source, "Callook + FCC Census");
    EXPECT_EQ(out.values.grid, "FN31pr");
    EXPECT_EQ(out.values.state, "CT");
    EXPECT_EQ(out.values.county, "Hartford County");
    EXPECT_EQ(out.values.fips, "09003");
    EXPECT_EQ(out.values.country, "United States of America");

    auto sent = census.requests();
    // ASSERT rather than EXPECT, because sent[0] below must not be read from an empty list.
    ASSERT_EQ(sent.size(), 1u);
    // The trailing zero of -72.727260 has to survive; a coordinate handled as a number would lose
    // it, as the next test shows.
    EXPECT_EQ(sent[0].target, "/api/census/block/find?latitude=41.714775&longitude=-72.727260&format=json");
    EXPECT_EQ(sent[0].user_agent, "Halvoran Amateur Radio Logbook/1.1.0");
    ASSERT_EQ(callook.requests().size(), 1u);
    EXPECT_EQ(callook.requests()[0].target, "/callook/W1XYZ/json");
    EXPECT_EQ(callook.requests()[0].user_agent, "Halvoran Amateur Radio Logbook/1.1.0");
}

// JSON numbers go into the query without padding: 40.25 stays 40.25 and -74 gains no decimals. The
// numeric FIPS 34021 must likewise come back as the text "34021".
TEST_F(LookupWorker, NumericCoordinatesAreSentInShortestForm) {
    callook_answers("K2ABC", 200, R"({"status":"VALID","location":{"latitude":40.25,"longitude":-74,"gridsquare":"FN20"}})");
    census_answers(200, R"({"County":{"name":"Mercer County","FIPS":34021},"State":{"code":"NJ"}})");
    LookupOutcome out = LogTab::_lookup_worker("K2ABC", where());
    EXPECT_EQ(census.requests().at(0).target, "/api/census/block/find?latitude=40.25&longitude=-74&format=json");
    EXPECT_EQ(out.values.fips, "34021");
    EXPECT_EQ(out.values.state, "NJ");
}

TEST_F(LookupWorker, CallsignPathKeepsSlashAndEncodesOtherCharacters) {
    TestReply valid;
    valid.body = R"({"status":"VALID","location":{"gridsquare":"FN42"}})";
    // The pattern (.+) also spans slashes, so one route serves W1AW/P as well as the encoded
    // callsigns.
    callook.route_regex(R"(/callook/(.+)/json)", [valid](const TestRequest&) { return valid; });
    LogTab::_lookup_worker("W1AW/P", where());
    // The literal is split because a hex escape takes in every hex digit that follows, and B is
    // one. The two UTF-8 bytes C3 84 are encoded separately as %C3%84.
    LogTab::_lookup_worker("W1\xC3\x84" "B", where());  // Ä
    // Left unencoded, # would start a fragment and ? a query, cutting the callsign short; the
    // space becomes %20.
    LogTab::_lookup_worker("W1 #?", where());
    auto sent = callook.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].target, "/callook/W1AW/P/json");
    EXPECT_EQ(sent[1].target, "/callook/W1%C3%84B/json");
    EXPECT_EQ(sent[2].target, "/callook/W1%20%23%3F/json");
    EXPECT_EQ(census.requests().size(), 0u);  // no coordinates, no census request
}

// A failed Callook step throws and the census step is not tried. The census server has a good
// answer ready, so its zero requests show that the worker stopped, not that the second service was
// unavailable.
TEST_F(LookupWorker, CallookFailuresEndTheLookup) {
    callook_answers("NOPE", 200, fixture("callook-invalid.json"));
    callook_answers("BOOM", 500, "{}");
    callook_answers("HTML", 200, "<html>maintenance</html>");
    callook_answers("LIST", 200, "[]");
    // Accepts the request but sends nothing back, so only the client's own timeout can end this
    // call; it is set to 1 s below to keep the test short.
    callook.stall("/callook/SLOW/json", TestStall::before_headers);
    census_answers(200, fixture("census-block.json"));
    EXPECT_EQ(failure("NOPE"), "Callsign was not found");
    EXPECT_EQ(failure("BOOM"), "HTTP 500 Internal Server Error from " + test_host());
    // rfind with position 0 is a starts-with test. The parser's own detail after the prefix is
    // left open.
    EXPECT_EQ(failure("HTML").rfind("the Callook reply is not valid JSON: ", 0), 0u);
    EXPECT_EQ(failure("LIST"), "the Callook reply is not a JSON object");
    EXPECT_EQ(failure("SLOW", 1), "no data received for 1 s from " + test_host());
    EXPECT_EQ(census.requests().size(), 0u);

    LookupEndpoints nowhere = where();
    // Nothing accepts connections on this port, so the failure comes from connecting, and only the
    // host is expected in the message.
    nowhere.callook_url = "https://127.0.0.1:" + std::to_string(refused_port()) + "/";
    try {
        LogTab::_lookup_worker("W1XYZ", nowhere);
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
}

// Once Callook has answered, a census failure does not throw: the Callook values stay and the
// source reads "Callook" without the census part.
TEST_F(LookupWorker, CensusFailuresKeepTheCallookResult) {
    callook_answers("W1XYZ", 200,
                    R"({"status":"VALID","address":{"state":"CT","county":"Hartford"},)"
                    R"("location":{"latitude":"41.7","longitude":"-72.7","gridsquare":"FN31pr"}})");
    // In the third row the census county and FIPS are still taken over, replacing "Hartford" and
    // the empty FIPS, although State is text instead of an object. The source nevertheless remains
    // "Callook".
    struct Case {
        const char* what;
        int status;
        std::string body;
        const char* county;
        const char* fips;
        const char* state;
    } cases[] = {
        {"error status", 500, "{}", "Hartford", "", "CT"},
        {"not JSON", 200, "<html>busy</html>", "Hartford", "", "CT"},
        {"State as text", 200, R"({"County":{"name":"Hartford County","FIPS":"09003"},"State":"CT"})",
         "Hartford County", "09003", "CT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting the reply again replaces the previous row's answer for the same path.
        census_answers(c.status, c.body);
        LookupOutcome out = LogTab::_lookup_worker("W1XYZ", where());
        EXPECT_EQ(out.source, "Callook");
        EXPECT_EQ(out.values.grid, "FN31pr");
        EXPECT_EQ(out.values.county, c.county);
        EXPECT_EQ(out.values.fips, c.fips);
        EXPECT_EQ(out.values.state, c.state);
    }

    LookupEndpoints down = where();
    down.census_url = "https://127.0.0.1:" + std::to_string(refused_port());
    LookupOutcome out = LogTab::_lookup_worker("W1XYZ", down);
    EXPECT_EQ(out.source, "Callook");
    EXPECT_EQ(out.values.county, "Hartford");

    // Here the headers arrive but the body does not, so the timeout must also cover reading the
    // body.
    census.stall("/api/census/block/find", TestStall::after_headers);
    out = LogTab::_lookup_worker("W1XYZ", where(1));
    EXPECT_EQ(out.source, "Callook");
    EXPECT_EQ(out.values.state, "CT");
}

// The fast lookup finishes while the slow one is still waiting, so state shared between calls
// would show up as swapped or equal grids. Neither reply has coordinates, which keeps the census
// service out of it.
TEST_F(LookupWorker, TwoLookupsInFlightGetTheirOwnResults) {
    TestReply slow;
    slow.delay_ms = 400;
    slow.body = R"({"status":"VALID","location":{"gridsquare":"AA11"}})";
    callook.route("/callook/SLOW/json", [slow](const TestRequest&) { return slow; });
    callook_answers("FAST", 200, R"({"status":"VALID","location":{"gridsquare":"BB22"}})");
    // launch::async forces a thread for each lookup; with the default policy they could run one
    // after the other inside get().
    auto a = std::async(std::launch::async, [&] { return LogTab::_lookup_worker("SLOW", where()); });
    auto b = std::async(std::launch::async, [&] { return LogTab::_lookup_worker("FAST", where()); });
    EXPECT_EQ(b.get().values.grid, "BB22");
    EXPECT_EQ(a.get().values.grid, "AA11");
}
