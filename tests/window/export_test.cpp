/*
 * Drives the ADIF and CSV exports through the running window and checks the save-dialog options,
 * the bytes on disk and the status line. Each test queues its answer for the save dialog before it
 * triggers an export, because the dialog is answered from that queue. The writing happens on a
 * worker, so file and status are read only after the wait macro has seen the export end. Cancelled
 * and failing exports are covered too.
 */
#include "support/app_fixture.h"

#include <filesystem>

#include "adif/adif.h"

namespace fs = std::filesystem;

namespace {

// Sets only what these tests need; the fields left empty produce no tags in the ADIF record
// expected below.
Contact contact(std::string utc, std::string call, std::string county = "") {
    Contact c;
    c.qso_utc = std::move(utc);
    c.callsign = std::move(call);
    c.county = std::move(county);
    return c;
}

}  // namespace

// The export runs on its worker: the window's events are served until it has finished.
#define WAIT_FOR_EXPORT() ASSERT_TRUE(ip().pump_until([&] { return !app->log().exporting(); }, 20000))

TEST_F(AppTest, ExportAdifAsksForAFileWritesItAndReports) {
    start();
    // The literal is split because a hex escape takes in every hex digit that follows, so an
    // unsplit "\x99e" would swallow the final e.
    app->db().add(contact("2024-05-01 14:32", "N0CALL", "Dob\xC5\x99" "e"));
    std::string path = (home / "out.adi").string();
    dialogs->file_answers.push_back(path);
    ip().call({app->pages().log_tab + ".toolbar.adif", "invoke"});  // the "Export ADIF" button
    WAIT_FOR_EXPORT();

    ASSERT_EQ(dialogs->file_requests.size(), 1u);
    const FileDialogOptions& o = dialogs->file_requests[0];
    EXPECT_EQ(o.default_extension, ".adi");
    EXPECT_EQ(o.initial_file, "amateur-radio-logbook.adi");
    EXPECT_EQ(o.types, (std::vector<std::pair<std::string, std::string>>{{"ADIF", "*.adi"}}));
    EXPECT_EQ(o.title, "");
    // Lengths count characters, not bytes: the county takes six bytes in UTF-8, since C5 99 is one
    // letter, yet its tag says 5.
    EXPECT_EQ(read_file(path), std::string("<ADIF_VER:5>3.1.4<PROGRAMID:30>Halvoran Amateur Radio Logbook<EOH>") +
                                   std::string(adif::kLineEnd) +
                                   "<QSO_DATE:8>20240501<TIME_ON:4>1432<CALL:6>N0CALL<CNTY:5>Dob\xC5\x99" "e<EOR>" +
                                   std::string(adif::kLineEnd));
    EXPECT_EQ(var("::lb::status"), "ADIF export complete");
}

TEST_F(AppTest, ExportCsvCountsContactsInPlainDecimalAlwaysPlural) {
    start();
    std::string path = (home / "out.csv").string();
    // The first number is how many contacts to add, not the total: 0, then 0+1=1, then 1+11=12.
    const std::pair<int, const char*> steps[] = {{0, "Exported 0 contacts to CSV"},
                                                 {1, "Exported 1 contacts to CSV"},
                                                 {11, "Exported 12 contacts to CSV"}};
    for (const auto& [add, want] : steps) {
        // Numbering restarts at K0 in each step, so the third adds a second K0 with the same time;
        // the total of 12 needs both kept.
        for (int i = 0; i < add; ++i) app->db().add(contact("2024-05-01 14:32", "K" + std::to_string(i)));
        dialogs->file_answers.push_back(path);
        ip().call({app->pages().log_tab + ".toolbar.csv", "invoke"});  // the "Export CSV" button
        WAIT_FOR_EXPORT();
        EXPECT_EQ(var("::lb::status"), want);
    }
    const FileDialogOptions& o = dialogs->file_requests.back();
    EXPECT_EQ(o.default_extension, ".csv");
    EXPECT_EQ(o.initial_file, "amateur-radio-logbook.csv");
    EXPECT_EQ(o.types, (std::vector<std::pair<std::string, std::string>>{{"CSV", "*.csv"}}));
    std::string text = read_file(path);
    // Three bytes of UTF-8 byte order mark, then the first column name and its comma.
    EXPECT_EQ(text.substr(0, 6), "\xEF\xBB\xBFid,");
    // One header line plus 12 contacts; the earlier exports to the same path must have been
    // replaced, not appended to.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
}

TEST_F(AppTest, CancelledExportWritesNothingAndKeepsTheStatus) {
    start();
    app->status().show("before");
    // An empty optional stands for a dismissed dialog.
    dialogs->file_answers.push_back(std::nullopt);
    app->log().export_adif();
    dialogs->file_answers.push_back(std::nullopt);
    app->log().export_csv();
    EXPECT_EQ(dialogs->file_requests.size(), 2u);
    EXPECT_EQ(var("::lb::status"), "before");
    EXPECT_FALSE(fs::exists(home / "amateur-radio-logbook.adi"));
}

TEST_F(AppTest, UnwritableExportPathIsReportedNotCalledComplete) {
    start();
    app->db().add(contact("2024-05-01 14:32", "N0CALL"));
    struct Case {
        std::string path;
        std::string adif_status, csv_status;
    } cases[] = {
        {(home / "no-such-folder" / "log.adi").string(),
         "ADIF export failed: " + (home / "no-such-folder" / "log.adi").string() + ": No such file or directory",
         "CSV export failed: " + (home / "no-such-folder" / "log.adi").string() + ": No such file or directory"},
        {"/dev/full", "ADIF export failed: /dev/full: No space left on device",
         "CSV export failed: /dev/full: No space left on device"},
    };
    // The missing folder fails on opening, while /dev/full opens normally and fails only when data
    // is written out, so both kinds of error must reach the status.
    for (const auto& c : cases) {
        app->status().show("before");
        dialogs->file_answers.push_back(c.path);
        app->log().export_adif();
        WAIT_FOR_EXPORT();
        EXPECT_EQ(var("::lb::status"), c.adif_status);
        dialogs->file_answers.push_back(c.path);
        app->log().export_csv();
        WAIT_FOR_EXPORT();
        EXPECT_EQ(var("::lb::status"), c.csv_status);
    }
    // Two paths times two formats.
    EXPECT_EQ(dialogs->shown.size(), 4u);  // the four save dialogs; no message box
}
