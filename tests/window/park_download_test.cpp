// The park list download in the real window against a local HTTPS server: success from the
// first-use question, failures over the main window and over the selector, and bad replies that
// must leave the stored parks as they were.
#include "support/app_fixture.h"

#include <filesystem>
#include <memory>

#include "support/https_server.h"

using namespace std::literals;

namespace {

// The first text goes to the main window's status, the second to the selector's own line. Both are
// progress texts that settled() doesn't accept, so a test that pumps on settled() waits past them
// for the outcome.
const char* kUpdating = "Downloading official POTA park database\u2026";
const char* kPreparing = "Downloading and preparing park database\u2026";

// Each test scripts the server's reply, starts the app itself and then pumps events until the
// download is over. SetUp only points the app at the local server, so nothing is running yet when
// a test body begins.
class ParkDownloadTest : public AppTest {
protected:
    TestHttpsServer srv;
    CaBundleEnv ca;
    // Held by pointer because it is made in SetUp, after curl's global initialisation and with the
    // address srv was given. As the last member it is destroyed before ca and srv.
    std::unique_ptr<EnvGuard> url;

    void SetUp() override {
        ensure_curl_global_init();
        url = std::make_unique<EnvGuard>("HALVORAN_POTA_PARKS_URL", srv.url("/all_parks_ext.csv"));
    }
    std::string sample() { return read_file(std::filesystem::path(LOGBOOK_TEST_DATA_DIR) / "all_parks_ext-head.csv"); }
    std::string status() { return var("::lb::status"); }
    // Compares only the beginnings, since the park count or the error text follows. A final text
    // left by an earlier download also counts as settled, so a test that downloads repeatedly
    // clears the status first. The text for a cancelled download matches neither prefix.
    bool settled() {
        const std::string s = status();
        return s.rfind("POTA park database updated", 0) == 0 || s.rfind("POTA database update failed", 0) == 0;
    }
    // An empty search matches every park, and the limit of 1000 is far above what these tests
    // store, so the result is the whole directory in park number order, one "number|name" string
    // for each park.
    std::vector<std::string> stored() {
        std::vector<std::string> out;
        for (const Row& r : app->db().search_pota_parks("", 1000)) out.push_back(r.str(0) + "|" + r.str(1));
        return out;
    }
    // Stores one official and one manual park, so a later comparison with stored() shows that a
    // failed update kept both kinds. With parks present the selector also opens without its
    // first-use question.
    void store_parks() {
        app->db().replace_pota_parks({{"US-0001", "Old Acadia", "", "", "", "", ""}});
        app->db().add_manual_pota_park("XX-0001", "Backyard");
    }
};

}  // namespace

TEST_F(ParkDownloadTest, FirstUseYesDownloadsAndFillsTheSelector) {
    srv.reply("/all_parks_ext.csv", 200, sample(), "text/csv");
    start();
    dialogs->yes_no_answers = {true};
    app->log().select_park_asked.emit(ParkField::Theirs);
    // The question is answered inside emit, so the download has already begun when it returns. The
    // progress texts can be read here because the events that bring the result are only handled by
    // pump_until below.
    EXPECT_EQ(status(), kUpdating);
    EXPECT_EQ(ip().str({app->parks().pota_selector_status(), "cget", "-text"}), kPreparing);
    ASSERT_TRUE(pump_until([&] { return settled(); }, 15000));

    EXPECT_EQ(status(), "POTA park database updated \u2022 5 parks available offline");
    EXPECT_EQ(ip().str({app->parks().pota_selector_status(), "cget", "-text"}), "5 shown \u2022 5 parks stored");
    EXPECT_EQ(ip().str({app->log().pota_db_status(), "cget", "-text"}), "Park database: 5 parks");
    // The expected stamp is a constant, so this relies on the app running with a fixed clock.
    EXPECT_EQ(app->db().get_setting("pota_db_updated"), "2026-03-14 15:09 UTC");
    // Rows are ordered by park number, so index 4 is the last of the five. Its name holds a comma
    // and quotation marks and its location a comma, which would split the record if quoted fields
    // were read wrongly.
    EXPECT_EQ(tree_values(app->parks().pota_tree(), tree_items(app->parks().pota_tree())[4]),
              (std::vector<std::string>{"US-1234", "Example Trail, \"North\" Section", "US-CT,US-MA", "FN31ov"}));
    // An ASSERT, because the next line reads the first request and needs it to exist.
    ASSERT_EQ(srv.count("/all_parks_ext.csv"), 1);
    EXPECT_EQ(srv.requests()[0].user_agent, "Halvoran Amateur Radio Logbook/1.1.0");
    EXPECT_EQ(dialogs->shown.size(), 1u);  // only the question
}

TEST_F(ParkDownloadTest, FailureWithTheSelectorClosedWarnsOverTheMainWindow) {
    srv.reply("/all_parks_ext.csv", 503, "busy", "text/plain");
    start();
    store_parks();
    app->parks().download_pota_database();
    EXPECT_EQ(status(), kUpdating);
    ASSERT_TRUE(pump_until([&] { return settled(); }, 15000));
    const ShownDialog* w = dialogs->last("warning");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title, "POTA Park Database");
    // An empty parent stands for the main window. With the selector open the same warning names
    // ".pota" instead.
    EXPECT_EQ(w->parent, "");
    // The reason is cut out of the status text and then looked for in the dialog, so both must
    // carry the same words. Only the "503" in it is fixed here, not the rest of the wording.
    const std::string error = status().substr(std::string("POTA database update failed: ").size());
    EXPECT_NE(error.find("503"), std::string::npos) << error;
    EXPECT_EQ(w->message, "The park database could not be updated.\n\n" + error +
                              "\n\nExisting offline parks remain available.");
    EXPECT_EQ(stored(), (std::vector<std::string>{"US-0001|Old Acadia", "XX-0001|Backyard"}));
}

TEST_F(ParkDownloadTest, FailureWithTheSelectorOpenWarnsOverIt) {
    // The transfer itself succeeds with status 200, so the failure has to come from reading the
    // content, unlike the 503 case.
    srv.reply("/all_parks_ext.csv", 200, "<html><body>Maintenance</body></html>", "text/html");
    start();
    // Stored before the selector opens, so that no first-use question comes up.
    store_parks();
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    ip().call({app->parks().pota_window() + ".body.top.update", "invoke"});
    ASSERT_TRUE(pump_until([&] { return settled(); }, 15000));
    EXPECT_EQ(status(), "POTA database update failed: The downloaded file contained no recognizable park records");
    const ShownDialog* w = dialogs->last("warning");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parent, ".pota");
    EXPECT_EQ(w->message,
              "The park database could not be updated.\n\nThe downloaded file contained no recognizable park "
              "records\n\nExisting offline parks remain available.");
    // The selector's line keeps its download text until the list is next refreshed.
    EXPECT_EQ(ip().str({app->parks().pota_selector_status(), "cget", "-text"}), kPreparing);
    EXPECT_EQ(stored(), (std::vector<std::string>{"US-0001|Old Acadia", "XX-0001|Backyard"}));
    app->parks().refresh_pota_results();
    EXPECT_EQ(ip().str({app->parks().pota_selector_status(), "cget", "-text"}), "2 shown \u2022 2 parks stored");
}

TEST_F(ParkDownloadTest, BadRepliesLeaveTheStoredParks) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        const char* error_part;
    };
    // Each row pairs a reply with a fragment of the expected error. In "quote never closed" the
    // open quote takes in the line break and the whole US-2 record, so the end of the data is
    // reached inside a field and US-2 can't be read as a park.
    const Case cases[] = {
        {"empty reply", 200, "", "no recognizable park records"},
        {"header only", 200, "\"reference\",\"name\"\r\n", "no recognizable park records"},
        {"blank records only", 200, "reference,name\n,\n \" \" , \n\n", "no recognizable park records"},
        {"no name column", 200, "reference,locationDesc\nUS-1,US-ME\n", "no recognizable park records"},
        {"JSON", 200, "{\"reference\": \"US-1\", \"name\": \"x\"}", "no recognizable park records"},
        {"quote never closed", 200, "reference,name\nUS-1,\"Acadia\nUS-2,Zion\n", "never closed"},
        {"not found", 404, "missing", "404"},
        // Damage after many parks: the batches already written are rolled back.
        {"quote never closed after 10,000 parks", 200, [] {
             // The good records run from US-10000 to US-19999, and none shares a number with a
             // stored park. If even one batch stayed behind, stored() would return extra rows and
             // the comparison would fail.
             std::string body = "reference,name\n";
             for (int i = 0; i < 10000; ++i) body += "US-" + std::to_string(10000 + i) + ",Park " + std::to_string(i) + "\n";
             return body + "US-2,\"Zion\n";
         }(), "never closed"},
    };
    start();
    store_parks();
    for (const Case& c : cases) {
        srv.reply("/all_parks_ext.csv", c.status, c.body, "text/csv");
        // Without this the failure text of the previous case would satisfy settled() at once,
        // before the new download had finished.
        app->status().show("");
        app->parks().download_pota_database();
        ASSERT_TRUE(pump_until([&] { return settled(); }, 15000)) << c.what;
        EXPECT_NE(status().find(c.error_part), std::string::npos) << c.what << ": " << status();
        EXPECT_EQ(stored(), (std::vector<std::string>{"US-0001|Old Acadia", "XX-0001|Backyard"})) << c.what;
    }
}

// Covers two failures that come before any HTTP reply: a port that refuses the connection, and a
// server whose certificate comes from an unknown authority.
TEST_F(ParkDownloadTest, UnreachableOrUntrustedServerFails) {
    TestHttpsServer stranger(TestTrust::unknown_ca);
    stranger.reply("/all_parks_ext.csv", 200, "reference,name\nUS-1,Fake\n", "text/csv");
    const std::string urls[] = {"https://127.0.0.1:" + std::to_string(refused_port()) + "/all_parks_ext.csv",
                                stranger.url("/all_parks_ext.csv")};
    for (const std::string& u : urls) {
        // Lives for one turn of the loop. The app is restarted after it is set, so that it comes
        // up with the new address.
        EnvGuard url_env("HALVORAN_POTA_PARKS_URL", u);
        stop();
        start();
        // The stored parks may outlast the restart, so they are added only when the directory is
        // empty.
        if (app->db().pota_park_count() == 0) store_parks();
        app->status().show("");
        app->parks().download_pota_database();
        ASSERT_TRUE(pump_until([&] { return settled(); }, 15000)) << u;
        EXPECT_EQ(status().rfind("POTA database update failed: ", 0), 0u) << status();
        // Some reason must follow the prefix. Its wording differs between the two failures, so
        // only its presence is checked.
        EXPECT_GT(status().size(), std::string("POTA database update failed: ").size());
        EXPECT_EQ(stored(), (std::vector<std::string>{"US-0001|Old Acadia", "XX-0001|Backyard"})) << u;
    }
    EXPECT_EQ(stranger.count("/all_parks_ext.csv"), 0);  // refused before any request was read
}

TEST_F(ParkDownloadTest, LargeListWithOddRecordsIsImported) {
    // The header begins with a UTF-8 byte order mark, which must not become part of the first
    // column's name. The columns that matter are also mixed with others, such as "active" and
    // "entityId".
    std::string body = "\xEF\xBB\xBF\"reference\",\"name\",\"active\",\"entityId\",\"locationDesc\",\"latitude\",\"longitude\",\"grid\"\r\n";
    for (int i = 0; i < 40000; ++i)
        body += "\"us-" + std::to_string(10000 + i) + "\",\"Park " + std::to_string(i) +
                " [x] {y} $z\",\"1\",\"291\",\"US-ME\",\"44.3\",\"-68.2\",\"FN54vh\"\r\n";
    // The sv suffix keeps the literal's full length. As a plain C string it would end at the NUL
    // and lose the rest of the record.
    body += "\"US-X1\",\"Caf\xE9 \0 park\"\r\n"sv;  // invalid byte and NUL in a short row
    body += "\"\",\"No number\",\"1\"\r\n";
    body.push_back('\0');
    body += "\r\n";
    srv.reply("/all_parks_ext.csv", 200, body, "text/csv");
    start();
    app->db().add_manual_pota_park("US-10005", "Hand-entered");
    app->parks().download_pota_database();
    ASSERT_TRUE(pump_until([&] { return settled(); }, 60000));
    // 40,000 generated parks plus US-X1 make 40,001. The record with an empty number and the line
    // holding only a NUL add nothing, and the manual US-10005 is the same park as the downloaded
    // "us-10005", so it isn't counted twice.
    EXPECT_EQ(status(), "POTA park database updated \u2022 40,001 parks available offline");
    auto hit = app->db().search_pota_parks("us-10005");
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(hit[0].str("name"), "Park 5 [x] {y} $z");
    auto odd = app->db().search_pota_parks("US-X1");
    ASSERT_EQ(odd.size(), 1u);
    // The invalid byte and the NUL each become U+FFFD (EF BF BD), and the text after them is kept.
    EXPECT_EQ(odd[0].str("name"), "Caf\xEF\xBF\xBD \xEF\xBF\xBD park");
}

// "Cancel" while the list is still coming: the download ends, the stored parks stay, the
// selector offers the update again; the list is written by the download's own connection, so
// a later download goes through and the window's own connection sees it.
TEST_F(ParkDownloadTest, CancelEndsTheDownloadAndLeavesTheStoredParks) {
    // The server sends its headers and then nothing more, so the download can't finish by itself
    // before the test cancels it.
    srv.stall("/all_parks_ext.csv", TestStall::after_headers);
    start();
    store_parks();
    app->log().select_park_asked.emit(ParkField::Mine);
    ip().update();
    const std::string top = app->parks().pota_window() + ".body.top";
    EXPECT_FALSE(ip().call({"winfo", "ismapped", top + ".cancel"}).as_bool());
    ip().call({top + ".update", "invoke"});
    ip().update();
    EXPECT_TRUE(app->parks().pota_downloading());
    EXPECT_EQ(ip().str({top + ".cancel", "cget", "-text"}), "Cancel");
    EXPECT_TRUE(ip().call({"winfo", "ismapped", top + ".cancel"}).as_bool());
    EXPECT_TRUE(ip().call({top + ".update", "instate", "disabled"}).as_bool());
    // Waits until the server has the request, so that the cancel interrupts a transfer under way
    // and not one still connecting.
    ASSERT_TRUE(pump_until([&] { return srv.count("/all_parks_ext.csv") == 1; }, 15000));
    ip().call({top + ".cancel", "invoke"});
    // Waits on the downloading flag because settled() doesn't recognise the cancelled text.
    ASSERT_TRUE(pump_until([&] { return !app->parks().pota_downloading(); }, 15000));
    EXPECT_EQ(status(), "POTA database update cancelled \u2022 the stored parks are unchanged");
    EXPECT_EQ(dialogs->last("warning"), nullptr);
    EXPECT_EQ(stored(), (std::vector<std::string>{"US-0001|Old Acadia", "XX-0001|Backyard"}));
    ip().update();
    EXPECT_FALSE(ip().call({"winfo", "ismapped", top + ".cancel"}).as_bool());
    EXPECT_FALSE(ip().call({top + ".update", "instate", "disabled"}).as_bool());

    srv.reply("/all_parks_ext.csv", 200, sample(), "text/csv");
    ip().call({top + ".update", "invoke"});
    ASSERT_TRUE(pump_until([&] { return settled(); }, 15000));
    // The five downloaded parks replace the official ones stored before, and the manual XX-0001
    // stays: 5 + 1 = 6.
    EXPECT_EQ(status(), "POTA park database updated \u2022 6 parks available offline");
    EXPECT_EQ(ip().str({app->parks().pota_selector_status(), "cget", "-text"}), "6 shown \u2022 6 parks stored");
}
