// The lookup's pure steps: address encodings and the reading of saved and edited replies.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "lookup/lookup_parse.h"
#include "support/temp_dir.h"

using namespace lookup;

namespace {

// Reads from the top of the test data directory, not the callbook subfolder. The unnamed namespace
// keeps it apart from the helper of the same name in the callbook tests.
std::string fixture(const std::string& name) {
    return read_file(std::filesystem::path(LOGBOOK_TEST_DATA_DIR) / name);
}

// Turns a thrown LookupError into its text so that a table row can compare it. If nothing is
// thrown, the marker text fails the comparison visibly; exceptions of other types pass through and
// fail the test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const LookupError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(LookupAddress, CallsignKeepsSlashAndPercentEncodesTheRest) {
    // Letters, digits, "/", "-", "_", "." and "~" stay, and other characters are encoded byte by
    // byte, so Ä becomes %C3%84. Its literal is split before the B because a hex escape takes in
    // every hex digit that follows, and \x84B would be read as one value.
    struct Case { const char* in; const char* out; } cases[] = {
        {"W1AW", "W1AW"},
        {"W1AW/P", "W1AW/P"},
        {"DL/W1AW/MM", "DL/W1AW/MM"},
        {"K1_A.B-C~", "K1_A.B-C~"},
        {"W1\xC3\x84" "B", "W1%C3%84B"},  // Ä as UTF-8
        {"A B#?&%+", "A%20B%23%3F%26%25%2B"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_callsign(c.in), c.out) << c.in;
}

TEST(LookupAddress, FormEncodingUsesPlusForBlanks) {
    EXPECT_EQ(form_encode("41.714775"), "41.714775");
    EXPECT_EQ(form_encode("-72.727260"), "-72.727260");
    // The leading blank is kept as "+" and not trimmed, so odd coordinate text is sent on as it
    // was received.
    EXPECT_EQ(form_encode(" 41.7 N"), "+41.7+N");
    // Here the slash is encoded, unlike in a callsign, because the value goes into a query and not
    // into the path.
    EXPECT_EQ(form_encode("a&b=c/d"), "a%26b%3Dc%2Fd");
    EXPECT_EQ(form_encode("\xC3\xA9"), "%C3%A9");
}

TEST(LookupAddress, RequestAddresses) {
    // A slash at the end of the base address must not be doubled, while the one inside W1AW/P
    // stays as a path separator.
    EXPECT_EQ(callook_address("https://callook.example/", "W1AW/P"), "https://callook.example/W1AW/P/json");
    EXPECT_EQ(callook_address("https://h:1/api", "W1AW"), "https://h:1/api/W1AW/json");
    EXPECT_EQ(census_address("https://geo.example", "41.714775", "-72.727260"),
              "https://geo.example/api/census/block/find?latitude=41.714775&longitude=-72.727260&format=json");
    EXPECT_EQ(census_address("https://geo.example/", "41 N", "-72"),
              "https://geo.example/api/census/block/find?latitude=41+N&longitude=-72&format=json");
}

TEST(CallookReply, SavedValidReplyGivesGridAndTextCoordinates) {
    CallookReply r = parse_callook(fixture("callook-valid.json"));
    // Only the grid is set, so the comparison also requires state, county and fips to be empty and
    // the country to be the default one.
    LookupResult expected;
    expected.grid = "FN31pr";
    EXPECT_EQ(r.result, expected);
    EXPECT_EQ(r.result.country, "United States of America");
    ASSERT_TRUE(r.coordinates);
    EXPECT_EQ(r.coordinates->first, "41.714775");
    // The coordinates stay as text. Passed through a floating-point number, "-72.727260" would
    // normally lose its last zero and the census address would change.
    EXPECT_EQ(r.coordinates->second, "-72.727260");
}

TEST(CallookReply, MembersAndCoordinates) {
    struct Case {
        const char* body;
        const char* grid;
        const char* state;
        const char* county;
        const char* lat;  // nullptr: no census step
        const char* lon;
    } cases[] = {
        {R"({"status":"VALID","address":{"state":"CT","county":"Hartford"},"location":{"gridsquare":"FN31"}})",
         "FN31", "CT", "Hartford", nullptr, nullptr},
        {R"({"status":"VALID","location":{"latitude":41.5,"longitude":-72}})", "", "", "", "41.5", "-72"},
        {R"({"status":"VALID","location":{"latitude":0.1,"longitude":1e-5}})", "", "", "", "0.1", "1e-05"},
        {R"({"status":"VALID","location":{"latitude":"41.5"}})", "", "", "", nullptr, nullptr},
        {R"({"status":"VALID","location":{"latitude":"41.5","longitude":""}})", "", "", "", nullptr, nullptr},
        {R"({"status":"VALID","location":{"latitude":null,"longitude":"-72"}})", "", "", "", nullptr, nullptr},
        {R"({"status":"VALID","location":{"latitude":" 41.5 ","longitude":"-72"}})", "", "", "", " 41.5 ", "-72"},
        {R"({"status":"VALID","address":{"state":null},"location":{"gridsquare":null}})", "", "", "", nullptr, nullptr},
        {R"({"status":"VALID"})", "", "", "", nullptr, nullptr},
    };
    // Coordinates count only as a pair: if either one is missing, null or empty there are none.
    // JSON numbers are turned into text, so 1e-5 becomes "1e-05", while text such as " 41.5 "
    // keeps its blanks. Null names read as empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        CallookReply r = parse_callook(c.body);
        EXPECT_EQ(r.result.grid, c.grid);
        EXPECT_EQ(r.result.state, c.state);
        EXPECT_EQ(r.result.county, c.county);
        // Callook replies never fill the fips in these rows; that value comes from the census
        // step.
        EXPECT_EQ(r.result.fips, "");
        EXPECT_EQ(r.result.country, "United States of America");
        if (!c.lat) {
            EXPECT_FALSE(r.coordinates);
        } else {
            ASSERT_TRUE(r.coordinates);
            EXPECT_EQ(r.coordinates->first, c.lat);
            EXPECT_EQ(r.coordinates->second, c.lon);
        }
    }
}

TEST(CallookReply, RejectedReplies) {
    // The status must be exactly the text VALID, and it is checked before the members: the
    // UPDATING row has a malformed address but is still reported as not found. A location that is
    // null is an error, whereas one left out is accepted in the table above.
    struct Case { std::string body; std::string error; } cases[] = {
        {fixture("callook-invalid.json"), "Callsign was not found"},
        {R"({"type":"PERSON"})", "Callsign was not found"},
        {R"({"status":"valid"})", "Callsign was not found"},
        {R"({"status":" VALID"})", "Callsign was not found"},
        {R"({"status":1})", "Callsign was not found"},
        {R"({"status":"UPDATING","address":"x"})", "Callsign was not found"},
        {R"({"status":"VALID","address":"12 Antenna Rd"})", "the Callook reply's \"address\" member is not an object"},
        {R"({"status":"VALID","location":[1,2]})", "the Callook reply's \"location\" member is not an object"},
        {R"({"status":"VALID","location":null})", "the Callook reply's \"location\" member is not an object"},
        {R"(["VALID"])", "the Callook reply is not a JSON object"},
        {R"("VALID")", "the Callook reply is not a JSON object"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { parse_callook(c.body); }), c.error) << c.body;
    // Only the start of the message is fixed, because the detail after it describes the particular
    // syntax error. The bodies are an HTML page, nothing at all and an object without its closing
    // brace.
    for (const char* bad : {"<html>Service unavailable</html>", "", "{\"status\":\"VALID\""}) {
        std::string e = error_of([&] { parse_callook(bad); });
        EXPECT_EQ(e.rfind("the Callook reply is not valid JSON: ", 0), 0u) << bad << " -> " << e;
    }
}

namespace {
// State and county hold values that no census reply here contains, so each check can tell a kept
// value from a replaced one.
LookupResult from_callook() {
    LookupResult r;
    r.grid = "FN31pr";
    r.state = "CT?";
    r.county = "Callook county";
    return r;
}
}  // namespace

TEST(CensusReply, SavedRepliesReplaceCountyFipsAndState) {
    LookupResult r = from_callook();
    // The census step edits the result in place: it replaces county, fips and state, and leaves
    // the grid and country from Callook alone.
    apply_census(fixture("census-block.json"), r);
    EXPECT_EQ(r.county, "Hartford County");
    EXPECT_EQ(r.fips, "09003");
    EXPECT_EQ(r.state, "CT");
    EXPECT_EQ(r.grid, "FN31pr");
    EXPECT_EQ(r.country, "United States of America");

    // Outside the USA every member is null: nothing usable, and null names count as empty.
    LookupResult out = from_callook();
    // Null names inside a present County or State clear the earlier values. That differs from a
    // County or State that is itself null, which leaves them as they were.
    apply_census(fixture("census-outside.json"), out);
    EXPECT_EQ(out.county, "");
    EXPECT_EQ(out.fips, "");
    EXPECT_EQ(out.state, "");
}

TEST(CensusReply, FipsForms) {
    // Numbers and text are both accepted and padded to five digits, so 1001 gives "01001"; longer
    // text is not cut. A numeric zero means no code, but the text "0" is padded to "00000".
    struct Case { const char* fips_json; const char* fips; } cases[] = {
        {"1001", "01001"},     {"\"1001\"", "01001"}, {"\"09003\"", "09003"}, {"6037", "06037"},
        {"\"123456\"", "123456"}, {"\"\"", ""},       {"0", ""},             {"0.0", ""},
        {"null", ""},          {"\"0\"", "00000"},    {"1001.0", "01001"},
    };
    for (const auto& c : cases) {
        LookupResult r = from_callook();
        // A leftover value shows that fips is overwritten even when the reply has none to give, as
        // in the null row.
        r.fips = "stale";
        apply_census(std::string(R"({"County":{"name":"X County","FIPS":)") + c.fips_json + "}}", r);
        EXPECT_EQ(r.fips, c.fips) << c.fips_json;
        EXPECT_EQ(r.county, "X County");
    }
}

TEST(CensusReply, EmptyOrOddMembers) {
    // Empty values of any type count as absent, but non-empty ones of the wrong type fail the
    // step. The parts are applied in the order name, FIPS, state, and a failure keeps what was
    // already written: with FIPS true the new county name stays, fips is empty and the state is
    // still "CT?".
    struct Case {
        const char* body;
        const char* county;
        const char* fips;
        const char* state;
        bool fails;
    } cases[] = {
        {R"({})", "Callook county", "", "CT?", false},
        {R"({"County":null,"State":null})", "Callook county", "", "CT?", false},
        {R"({"County":"","State":{}})", "Callook county", "", "CT?", false},
        {R"({"County":[],"State":[]})", "Callook county", "", "CT?", false},
        {R"({"County":{"FIPS":"09003"},"State":{"name":"Connecticut"}})", "Callook county", "09003", "CT?", false},
        // State as text: the county part stays, the state is not replaced, the step fails.
        {R"({"County":{"name":"Hartford County","FIPS":9003},"State":"CT"})", "Hartford County", "09003", "CT?", true},
        {R"({"County":"Hartford County","State":{"code":"CT"}})", "Callook county", "", "CT?", true},
        {R"({"County":{"name":"Hartford County","FIPS":true},"State":{"code":"CT"}})", "Hartford County", "", "CT?", true},
        {R"({"County":{"name":12},"State":{"code":"CT"}})", "Callook county", "", "CT?", true},
        {R"({"County":{"name":"A"},"State":{"code":7}})", "A", "", "CT?", true},
        {R"([1,2])", "Callook county", "", "CT?", true},
        {R"(<html>busy</html>)", "Callook county", "", "CT?", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LookupResult r = from_callook();
        bool failed = false;
        // Caught here and not through error_of, because the result has to be examined after the
        // failure too.
        try {
            apply_census(c.body, r);
        } catch (const LookupError&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(r.county, c.county);
        EXPECT_EQ(r.fips, c.fips);
        EXPECT_EQ(r.state, c.state);
    }
}

TEST(LookupResult, OrderedKeysOfTheForm) {
    LookupResult r;
    r.grid = "FN31";
    // A vector of pairs makes the order part of the check, and empty values must still be listed,
    // not skipped.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"grid", "FN31"}, {"state", ""}, {"county", ""}, {"fips", ""}, {"country", "United States of America"}};
    EXPECT_EQ(r.ordered(), expected);
}
