// Uploading to LoTW through the real tqsl (Debian's trustedqsl), offline: a test certificate
// made with openssl, the upload sent to a local HTTPS stand-in of LoTW.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "qslservices/lotw_upload.h"
#include "support/https_server.h"
#include "support/tqsl_fixture.h"

using namespace qslservices;

namespace {

// The number in each tag is the length of the value after it, so the two change together: DL1AB
// takes 5 and 14.025 takes 6. The log holds two contacts, each closed by <EOR>.
const char* kLog =
    "<ADIF_VER:5>3.1.4\n<EOH>\n"
    "<CALL:5>DL1AB<BAND:3>20m<MODE:2>CW<QSO_DATE:8>20240501<TIME_ON:4>1432<FREQ:6>14.025<EOR>\n"
    "<CALL:5>K1XYZ<BAND:3>40m<MODE:3>SSB<QSO_DATE:8>20240502<TIME_ON:4>1000<FREQ:5>7.200<EOR>\n";

std::string tqsl_program() { return process::find_on_path("tqsl"); }

struct UploadCase {
    const char* name;
    int status;
    std::string page;
    TqslResult::Kind kind;
};

}  // namespace

TEST(LotwUpload, TqslResultsOfTheServicesAnswers) {
    // A machine without tqsl fails here with a plain reason. Given an empty program path,
    // upload_with_tqsl would answer unknown, which says less.
    ASSERT_FALSE(tqsl_program().empty()) << "tqsl (trustedqsl) is not installed";
    // The three replies share status 200, so the result has to come from the text of the page. A
    // page that is neither acceptance nor rejection counts as a server error, not as a success.
    const UploadCase cases[] = {
        {"accepted", 200, TqslFixture::accepted_page(), TqslResult::success},
        {"rejected", 200, TqslFixture::rejected_page("Certificate not valid"), TqslResult::rejected},
        {"not an upload page", 200, "<html>maintenance</html>", TqslResult::server_error},
    };
    for (const auto& c : cases) {
        // Server, fixture and work folder are new for each case. tqsl remembers the contacts it
        // has uploaded, so after the accepted case a shared fixture would answer nothing_to_do and
        // send no request.
        TestHttpsServer lotw;
        lotw.reply("/lotw/upload", c.status, c.page, "text/html");
        TqslFixture tq(lotw.url("/lotw/upload"));
        TempDir work;
        auto r = upload_with_tqsl(tqsl_program(), TqslFixture::kLocation, kLog, work.str(), nullptr);
        EXPECT_EQ(r.kind, c.kind) << c.name << ": " << r.code << " " << r.messages;
        // Exactly one request arrives, so a rejection or an odd page does not lead to a second
        // try.
        EXPECT_EQ(lotw.count("/lotw/upload"), 1) << c.name;
        EXPECT_FALSE(std::filesystem::exists(work / "lotw-upload.adi")) << "the temporary file is removed";
    }
}

TEST(LotwUpload, SecondUploadOfTheSameContactsIsNothingToDo) {
    TestHttpsServer lotw;
    lotw.reply("/lotw/upload", 200, TqslFixture::accepted_page(), "text/html");
    TqslFixture tq(lotw.url("/lotw/upload"));
    // A work folder and a location with blanks, quotes and letters beyond ASCII reach tqsl intact.
    TempDir base;
    // Only the base folder exists at this point; the test hands over the name of the folder inside
    // it without creating it.
    const std::string work = (base.path() / "my log \"Q\" $(x) ü").string();
    auto first = upload_with_tqsl(tqsl_program(), TqslFixture::kLocation, kLog, work, nullptr);
    ASSERT_EQ(first.kind, TqslResult::success) << first.messages;
    // The same fixture is used again on purpose, because the record of the first upload lives with
    // it.
    auto again = upload_with_tqsl(tqsl_program(), TqslFixture::kLocation, kLog, work, nullptr);
    EXPECT_EQ(again.kind, TqslResult::nothing_to_do) << again.code << " " << again.messages;
    // Nothing was sent this time, yet the contacts count as sent because the first upload was
    // accepted. The request count below stays at 1.
    EXPECT_TRUE(again.marks_sent());
    EXPECT_EQ(lotw.count("/lotw/upload"), 1);
}

TEST(LotwUpload, FailuresMarkNothingAndSayWhy) {
    TestHttpsServer lotw;
    lotw.reply("/lotw/upload", 200, TqslFixture::accepted_page(), "text/html");
    {
        TqslFixture tq(lotw.url("/lotw/upload"));
        TempDir work;
        // The station location does not exist in the fixture, so tqsl refuses the command even
        // though the server would accept an upload.
        auto r = upload_with_tqsl(tqsl_program(), "Nowhere \"Q\" ü [x]", kLog, work.str(), nullptr);
        EXPECT_EQ(r.kind, TqslResult::command_error) << r.code << " " << r.messages;
        EXPECT_FALSE(r.marks_sent());
    }
    {
        // This fixture points at a local port that refuses connections instead of at the server
        // above, so the upload fails while connecting.
        TqslFixture tq("https://127.0.0.1:" + std::to_string(refused_port()) + "/lotw/upload");
        TempDir work;
        auto r = upload_with_tqsl(tqsl_program(), TqslFixture::kLocation, kLog, work.str(), nullptr);
        EXPECT_EQ(r.kind, TqslResult::no_connection) << r.code << " " << r.messages;
        EXPECT_NE(tqsl_summary(r, 2).find("nothing was marked"), std::string::npos);
    }
    {
        TempDir work;
        // No fixture is needed here, since tqsl never runs. An empty path is reported as "not
        // found", while a path that names no program gives "could not be started", which lets a
        // user tell the two apart.
        auto r = upload_with_tqsl("", TqslFixture::kLocation, kLog, work.str(), nullptr);
        EXPECT_EQ(r.kind, TqslResult::unknown);
        EXPECT_NE(r.messages.find("not found"), std::string::npos);
        auto missing = upload_with_tqsl((work.path() / "no-tqsl").string(), TqslFixture::kLocation, kLog, work.str(),
                                        nullptr);
        EXPECT_FALSE(missing.marks_sent());
        EXPECT_NE(missing.messages.find("could not be started"), std::string::npos) << missing.messages;
    }
}

TEST(LotwUpload, CancelEndsATqslThatWaitsOnLotw) {
    TestHttpsServer lotw;
    std::promise<void> arrived;
    std::atomic<bool> once{false};
    lotw.route("/lotw/upload", [&](const TestRequest&) {
        // A promise can be fulfilled only once and a second set_value throws, so the flag lets
        // just the first request signal, even if the handler is called again.
        if (!once.exchange(true)) arrived.set_value();
        TestReply r;
        // The reply stalls before its headers, which keeps tqsl waiting until it is cancelled.
        r.stall = TestStall::before_headers;
        return r;
    });
    TqslFixture tq(lotw.url("/lotw/upload"));
    TempDir work;
    process::CancelSignal cancel;
    // upload_with_tqsl blocks until tqsl ends, so it runs on its own thread while this one cancels
    // it.
    auto done = std::async(std::launch::async, [&] {
        return upload_with_tqsl(tqsl_program(), TqslFixture::kLocation, kLog, work.str(), &cancel);
    });
    // Waiting for the request makes sure tqsl is already talking to the server. A cancel sent
    // earlier could hit a process that had not yet got that far.
    arrived.get_future().wait();
    cancel.cancel();
    auto r = done.get();
    EXPECT_EQ(r.kind, TqslResult::cancelled);
    EXPECT_FALSE(r.marks_sent());
}
