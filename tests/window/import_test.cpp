// The "Import ADIF" button in the real window: the sample files in the shapes other programs
// write, checked in the store field by field; duplicates; cancel; a failed backup; a file that
// is no ADIF log; hostile values; the list, counter and map following.
#include "support/app_fixture.h"

#include <filesystem>
#include <map>

#include <sys/stat.h>

#include <sqlite3.h>

#include "log/log_import.h"
#include "maps/geodata.h"
#include "platform/text.h"
#include "store/backup.h"

namespace fs = std::filesystem;

namespace {

// Joins the path only and does not check that the file exists, so a misspelled sample name shows
// up later as the box "The file could not be read."
std::string sample(const std::string& name) {
    return (fs::path(LOGBOOK_TEST_DATA_DIR) / "adif" / name).string();
}

// Counties of two states, enough for the CNTY lookups of the samples.
constexpr const char* kCounties = R"({"type":"FeatureCollection","features":[
 {"type":"Feature","id":"09003","properties":{"NAME":"Hartford"},
  "geometry":{"type":"Polygon","coordinates":[[[-73,42],[-72,42],[-72,41],[-73,41],[-73,42]]]}},
 {"type":"Feature","id":"48029","properties":{"NAME":"Bexar"},
  "geometry":{"type":"Polygon","coordinates":[[[-99,30],[-98,30],[-98,29],[-99,29],[-99,30]]]}}]})";

// Runs imports through the real button: a scripted answer stands in for the file dialog, the event
// loop is pumped until the import ends, and the result is then read from the info box and the
// store. The helpers use app with no check, so a test calls start() before any of them.
class ImportTest : public AppTest {
protected:
    // Clicks "Import ADIF", answers the dialog with `path` and waits for the import to end.
    void import_file(const std::string& path) {
        // The answer has to be queued before the button is invoked, because the file dialog is
        // asked for during the invoke itself.
        dialogs->file_answers.push_back(path);
        ip().call({app->log_import().import_button(), "invoke"});
        // A timed-out ASSERT leaves only this helper and the calling test goes on. running() is
        // also false when no import started, so callers check the box or the store afterwards for
        // what really happened.
        ASSERT_TRUE(pump_until([&] { return !app->log_import().running(); }, 20000));
    }
    // Looks at the latest info box only. If there is none, or it carries another title, the text
    // "(no box)" makes the caller's comparison fail readably instead of following a null pointer.
    std::string last_box() {
        const ShownDialog* d = dialogs->last("info");
        return d && d->title == "Import ADIF" ? d->message : std::string("(no box)");
    }
    // Every contact, oldest id first, as column -> text.
    std::vector<std::map<std::string, std::string>> contacts() {
        std::vector<std::map<std::string, std::string>> out;
        std::vector<Row> rows = app->db().rows();
        // Ordering by id puts newly imported contacts after the earlier ones, which lets a test
        // find the records of one file by their offset.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.integer("id") < b.integer("id"); });
        for (const Row& r : rows) {
            std::map<std::string, std::string> m;
            for (size_t i = 0; i < r.size(); ++i) m[r.columns()[i]] = r.str(i);
            out.push_back(std::move(m));
        }
        return out;
    }
    // Counts every entry in the backups folder, whatever its name. The error_code form of the
    // iterator does not throw when the folder is missing, so that case gives 0.
    size_t backups() {
        size_t n = 0;
        std::error_code ec;
        for (fs::directory_iterator it(fs::path(data_dir()) / "backups", ec), end; !ec && it != end; ++it) ++n;
        return n;
    }
};

using Fields = std::map<std::string, std::string>;

// The columns a test names must hold exactly those texts.
void expect_fields(const std::map<std::string, std::string>& row, const Fields& want, const std::string& what) {
    // at() throws on a column the row does not have, so a misspelled name fails the test rather
    // than comparing with an empty text. EXPECT lets all wrong columns of a row be reported in one
    // run; columns not named in want are not checked.
    for (const auto& [col, value] : want) EXPECT_EQ(row.at(col), value) << what << " column " << col;
}

}  // namespace

TEST_F(ImportTest, ButtonOpensTheImportDialogBesideTheExports) {
    start();
    const std::string bar = app->pages().log_tab + ".toolbar";
    EXPECT_EQ(ip().str({app->log_import().import_button(), "cget", "-text"}), "Import ADIF");
    EXPECT_EQ(ip().str({"winfo", "parent", app->log_import().import_button()}), bar);
    // Packed right after "Export CSV"; the cancel button is not shown while nothing runs.
    auto packed = ip().call({"pack", "slaves", bar}).elements();
    std::vector<std::string> names;
    for (auto& o : packed) names.push_back(o.text());
    auto csv = std::find(names.begin(), names.end(), bar + ".csv");
    // Both asserts guard the lines after them: csv + 1 may only be formed when csv is not the end,
    // and only be read when it is not the end itself.
    ASSERT_NE(csv, names.end());
    ASSERT_NE(csv + 1, names.end());
    EXPECT_EQ(*(csv + 1), app->log_import().import_button());
    // The list comes from "pack slaves", so a cancel button that exists but is not packed counts
    // as 0.
    EXPECT_EQ(std::count(names.begin(), names.end(), app->log_import().cancel_button()), 0);

    // An empty optional is the answer of a user who closes the dialog without a file: the request
    // is still recorded, but no import starts and nothing is stored.
    dialogs->file_answers.push_back(std::nullopt);
    ip().call({app->log_import().import_button(), "invoke"});
    ASSERT_EQ(dialogs->file_requests.size(), 1u);
    EXPECT_EQ(dialogs->file_requests[0].title, "Import ADIF");
    EXPECT_EQ(dialogs->file_requests[0].types,
              (std::vector<std::pair<std::string, std::string>>{{"ADIF files", "*.adi *.adif"}, {"All files", "*.*"}}));
    EXPECT_FALSE(app->log_import().running());
    EXPECT_TRUE(contacts().empty());
}

TEST_F(ImportTest, SampleFilesLandInTheStoreFieldByField) {
    start();
    // The counties must be in place before the first import, since fips is looked up from them.
    // The second sample's county is stored as HARTFORD and still finds the feature named Hartford,
    // id 09003, so the lookup ignores case.
    app->boundaries()._set_geojson(maps::parse_boundaries(kCounties, maps::SetKind::Counties));
    struct Case {
        const char* file;
        std::string box;
        std::vector<Fields> rows;
    };
    // This text sits inside a value. A reader that searched for <EOR> instead of counting the
    // declared length would end the record there and cut the note short.
    const std::string eor_note = "first <EOR> of the year";
    // box is compared as a prefix, which lets the truncated file leave the reason after "Record 2:
    // " open. Lengths in adif_extra count characters, not bytes: the name tagged 4 takes six bytes
    // in UTF-8. Some literals are split, as in "\xC5\x99" "e", because a hex escape would
    // otherwise take the following e as one more digit.
    const Case cases[] = {
        {"digital_mode.adi",
         "Imported 2 contacts \u2022 0 duplicates skipped \u2022 0 records not readable",
         {{{"qso_utc", "2024-05-01 14:32"}, {"callsign", "K1ABC"}, {"frequency", "14.081234"}, {"band", "20m"},
           {"mode", "FT4"}, {"rst_sent", "-08"}, {"rst_received", "-14"}, {"grid", "FN42"}, {"state", ""},
           {"county", ""}, {"fips", ""}, {"notes", ""}, {"lookup_source", "ADIF import"}, {"pota_role", "Not POTA"},
           {"my_pota_ref", ""}, {"their_pota_ref", ""}, {"country", "United States of America"},
           {"adif_extra", "<QSO_DATE_OFF:8>20240501<TIME_OFF:6>143300<STATION_CALLSIGN:5>N0CAL"
                          "<MY_GRIDSQUARE:6>EM10ab<TX_PWR:2>50"}},
          {{"qso_utc", "2024-05-01 15:00"}, {"callsign", "JA1XYZ"}, {"band", "15m"}, {"mode", "FT8"},
           {"frequency", "21.075500"}, {"adif_extra", "<STATION_CALLSIGN:5>N0CAL"}}}},
        {"confirmation_report.adi",
         "Imported 2 contacts \u2022 0 duplicates skipped \u2022 0 records not readable",
         {{{"qso_utc", "2024-01-15 03:15"}, {"callsign", "W1AW"}, {"frequency", "7.02500"}, {"band", "40m"},
           {"mode", "CW"}, {"state", "CT"}, {"county", "HARTFORD"}, {"fips", "09003"}, {"pota_role", "Not POTA"}},
          {{"qso_utc", "2024-03-02 17:12"}, {"callsign", "K7PRK"}, {"frequency", ""}, {"band", "20m"},
           {"mode", "SSB"}, {"their_pota_ref", "US-0001"}, {"my_pota_ref", ""}, {"pota_role", "Hunter"}}}},
        {"no_header.adi",
         "Imported 2 contacts \u2022 0 duplicates skipped \u2022 0 records not readable",
         {{{"qso_utc", "2023-07-04 09:00"}, {"callsign", "DL1ABC"}, {"frequency", "3.573"}, {"band", "80m"},
           {"mode", "FT8"}},
          {{"qso_utc", "2023-07-04 09:15"}, {"callsign", "G4XYZ"}, {"frequency", ""}, {"band", "80m"}, {"mode", "CW"}}}},
        {"header_lt.adi",
         "Imported 1 contacts \u2022 0 duplicates skipped \u2022 0 records not readable",
         {{{"qso_utc", "1998-12-31 23:59"}, {"callsign", "VE3ZZZ"}, {"frequency", "14.2"}, {"band", "20m"},
           {"mode", "SSB"}, {"rst_sent", "59"}, {"rst_received", "57"}, {"notes", eor_note}}}},
        {"utf8_bytes.adi",
         "Imported 1 contacts \u2022 0 duplicates skipped \u2022 0 records not readable",
         {{{"callsign", "OK1ABC"}, {"notes", "Dob\xC5\x99" "e, M\xC3\xBCller \xE2\x80\x94 73"},
           {"adif_extra", "<NAME:4>Ji\xC5\x99\xC3\xAD<QTH:5>Plze\xC5\x88"}, {"band", "40m"}}}},
        {"latin1.adi",
         "Imported 1 contacts \u2022 0 duplicates skipped \u2022 0 records not readable",
         {{{"callsign", "PY2ABC"}, {"notes", "Gr\xC3\xBC\xC3\x9F" "e, se\xC3\xB1or"},
           {"adif_extra", "<QTH:9>S\xC3\xA3o Paulo"}, {"band", "Other"}, {"mode", "CW"}}}},
        {"truncated.adi",
         "Imported 1 contacts \u2022 0 duplicates skipped \u2022 1 records not readable\n\nRecord 2: ",
         {{{"callsign", "W5AAA"}, {"qso_utc", "2024-06-01 01:00"}}}},
        {"our_export.adi",
         "Imported 2 contacts \u2022 0 duplicates skipped \u2022 0 records not readable",
         {{{"qso_utc", "2024-05-01 14:32"}, {"callsign", "N0CALL"}, {"my_pota_ref", "US-1234"},
           {"pota_role", "Activator"}, {"rst_sent", "-10"}, {"grid", "FN31"}, {"adif_extra", ""}},
          {{"callsign", "EA4XYZ"}, {"county", "Ni\xC3\xB1" "ez"}, {"country", "Espa\xC3\xB1" "a"},
           {"their_pota_ref", "ES-0042"}, {"notes", "\xC2\xA1Hola! 73 \xF0\x9F\x93\xBB"}, {"adif_extra", ""}}}},
        {"sample.adx",
         "Imported 1 contacts \u2022 0 duplicates skipped \u2022 0 records not readable",
         {{{"qso_utc", "2024-03-03 10:10"}, {"callsign", "SM5ABC"}, {"band", "30m"}, {"mode", "FT4"},
           {"notes", "G\xC3\xB6teborg & more"}}}},
    };
    // All cases go into the same log, so before holds the number of contacts stored by the earlier
    // files and is the index of the first record of the current one. The counts run 2, 4, 6, 7, 8,
    // 9, 10, 12 and end at 13.
    size_t before = 0;
    for (const Case& c : cases) {
        import_file(sample(c.file));
        const std::string box = last_box();
        EXPECT_EQ(box.substr(0, c.box.size()), c.box) << c.file;
        auto all = contacts();
        // Must be an ASSERT: the loop below indexes all[before + i] and would run past the end if
        // fewer contacts had been stored.
        ASSERT_EQ(all.size(), before + c.rows.size()) << c.file << "\n" << box;
        for (size_t i = 0; i < c.rows.size(); ++i)
            expect_fields(all[before + i], c.rows[i], std::string(c.file) + " record " + std::to_string(i + 1));
        before = all.size();
    }
    // The list and its counter follow.
    EXPECT_EQ(listed_count(), before);
    EXPECT_EQ(ip().str({app->log().count_label(), "cget", "-text"}), std::to_string(before) + " contacts");
}

TEST_F(ImportTest, DuplicatesOfTheLogAndOfTheFileAreSkippedAndASecondImportAddsNothing) {
    start();
    Contact logged;
    logged.qso_utc = "2024-05-01 14:33";  // one minute after the file's K1ABC
    logged.callsign = "K1ABC";
    logged.band = "20m";
    logged.mode = "FT4";
    // Added straight to the store, so it is already in the log when the file is compared with it.
    // The file's k1abc matches although its callsign is in lower case, its band comes from 14.080
    // and its mode from the submode.
    app->db().add(logged);
    const std::string path = (home / "dupes.adi").string();
    write_file(path,
               "<EOH>\n"
               "<CALL:5>k1abc<QSO_DATE:8>20240501<TIME_ON:4>1432<FREQ:6>14.080<MODE:4>MFSK<SUBMODE:3>FT4<EOR>\n"  // log
               "<CALL:5>W2XYZ<QSO_DATE:8>20240501<TIME_ON:4>1500<BAND:3>40m<MODE:2>CW<EOR>\n"
               "<CALL:5>W2XYZ<QSO_DATE:8>20240501<TIME_ON:6>150130<BAND:3>40m<MODE:2>cw<EOR>\n"    // file, 90 s
               "<CALL:5>W2XYZ<QSO_DATE:8>20240501<TIME_ON:4>1503<BAND:3>40m<MODE:2>CW<EOR>\n"      // 3 min: new
               "<CALL:5>W2XYZ<QSO_DATE:8>20240501<TIME_ON:4>1500<BAND:3>20m<MODE:2>CW<EOR>\n");    // other band
    import_file(path);
    // Skipped are k1abc, one minute from the logged contact, and the W2XYZ at 15:01:30, 90 s after
    // the one at 15:00. New are 15:00, 15:03 and the 15:00 on 20m, so the log grows from 1 to 4.
    EXPECT_EQ(last_box(), "Imported 3 contacts \u2022 2 duplicates skipped \u2022 0 records not readable");
    EXPECT_EQ(contacts().size(), 4u);
    import_file(path);
    // Now all five records meet a match in the log, including the two that were skipped the first
    // time, so the log stays at 4.
    EXPECT_EQ(last_box(), "Imported 0 contacts \u2022 5 duplicates skipped \u2022 0 records not readable");
    EXPECT_EQ(contacts().size(), 4u);
}

TEST_F(ImportTest, ImportedContactsReachTheListCounterAndMap) {
    start();
    app->boundaries()._set_geojson(maps::parse_boundaries(kCounties, maps::SetKind::Counties));
    int changed = 0;
    // Connected after start() and before the import, so the count covers the import alone.
    app->log().contacts_changed.connect([&] { ++changed; });
    const std::string path = (home / "tx.adi").string();
    // CNTY carries state and county in one value: "TX,Bexar" is split at the comma, and the pair
    // gives fips 48029 from the counties set above. The file has no <EOH> and starts directly with
    // a record.
    write_file(path, "<CALL:4>W5XX<QSO_DATE:8>20240501<TIME_ON:4>1432<MODE:2>CW<CNTY:8>TX,Bexar<EOR>");
    import_file(path);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(contacts().size(), 1u);
    expect_fields(contacts()[0], {{"state", "TX"}, {"county", "Bexar"}, {"fips", "48029"}}, "W5XX");
    EXPECT_EQ(app->db().worked().size(), 1u);
    EXPECT_EQ(tree_items(app->log().tree()).size(), 1u);
    // The counter uses the singular for one contact, while the status line keeps "1 contacts"; the
    // two texts are made separately.
    EXPECT_EQ(ip().str({app->log().count_label(), "cget", "-text"}), "1 contact");
    EXPECT_EQ(var("::lb::status"), "Imported 1 contacts from tx.adi");
}

TEST_F(ImportTest, CancelLeavesTheLogAsItWasAndTheWindowWorksMeanwhile) {
    start();
    // A pipe holds the worker in its read until the test writes, so the cancel comes mid-import.
    const fs::path fifo = home / "slow.adi";
    // Opening a pipe for reading blocks until someone opens it for writing, so the import cannot
    // finish before the test lets it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const size_t backups_before = backups();
    clock->set(instant + std::chrono::hours(1));  // a backup of its own, not the start-up one's name
    // import_file() cannot be used here: it waits for the import to end, and this one ends only
    // after the test has written to the pipe.
    dialogs->file_answers.push_back(fifo.string());
    ip().call({app->log_import().import_button(), "invoke"});
    ASSERT_TRUE(app->log_import().running());
    EXPECT_EQ(ip().str({"winfo", "ismapped", app->log_import().cancel_button()}), "0");  // not drawn yet
    pump(50);
    EXPECT_EQ(ip().str({"winfo", "ismapped", app->log_import().cancel_button()}), "1");
    EXPECT_EQ(ip().str({app->log_import().cancel_button(), "cget", "-text"}), "Cancel Import");
    EXPECT_EQ(ip().str({app->log_import().import_button(), "cget", "-state"}), "disabled");
    EXPECT_EQ(var("::lb::status"), "Importing slow.adi\u2026");
    // The copy before the import is made on its worker.
    EXPECT_TRUE(pump_until([&] { return backups() == backups_before + 1; }));

    // The form saves while the import waits.
    set_field("callsign", "K9SAVE");
    set_field("frequency", "7.030");
    ip().call({app->pages().log_tab + ".form.save", "invoke"});
    // This one contact comes from the form, not from the file, and is the only one that may be
    // left after the cancel.
    ASSERT_EQ(contacts().size(), 1u);

    // Cancelled before any data is written, so the request is already there when the worker's read
    // returns.
    ip().call({app->log_import().cancel_button(), "invoke"});
    {
        std::string text = "<EOH>\n";
        // Dropping the first digit of 1000 + i leaves three digits, so i = 7 gives W007X and the
        // declared length 5 holds for each record. The callsigns repeat after 1000 records, which
        // does not matter as none is to be stored.
        for (int i = 0; i < 3000; ++i)
            text += "<CALL:5>W" + std::to_string(1000 + i).substr(1) + "X<QSO_DATE:8>20240501<TIME_ON:4>1432<MODE:2>CW<EOR>\n";
        std::FILE* f = std::fopen(fifo.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        // Closing the pipe gives the reader its end of file; without it the worker would go on
        // waiting for more data.
        std::fclose(f);
    }
    ASSERT_TRUE(pump_until([&] { return !app->log_import().running(); }, 20000));
    EXPECT_EQ(var("::lb::status"), "Import of slow.adi cancelled \u2022 the log is unchanged");
    // A cancelled import reports on the status line only, with no box.
    EXPECT_EQ(dialogs->last("info"), nullptr);
    auto all = contacts();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["callsign"], "K9SAVE");
    EXPECT_EQ(ip().str({"winfo", "ismapped", app->log_import().cancel_button()}), "0");
    EXPECT_EQ(ip().str({app->log_import().import_button(), "cget", "-state"}), "normal");
}

TEST_F(ImportTest, ALogThatCannotBeBackedUpIsNotImported) {
    start();
    // A plain file where the backups folder belongs.
    fs::remove_all(fs::path(data_dir()) / "backups");
    // With a plain file under that name the folder can be neither created nor written into, so the
    // backup before the import fails.
    write_file(fs::path(data_dir()) / "backups", "not a folder");
    import_file(sample("our_export.adi"));
    const std::string box = last_box();
    // The fixed sentence is 56 characters and the two line breaks make 58. The next check wants
    // more than that, so a reason has to follow.
    EXPECT_EQ(box.substr(0, 58), "The log could not be backed up, so nothing was imported.\n\n");
    EXPECT_GT(box.size(), 58u);
    EXPECT_TRUE(contacts().empty());
    EXPECT_FALSE(app->log_import().running());
}

TEST_F(ImportTest, AFileThatIsNoAdifLogImportsNothing) {
    start();
    // The picture's bytes contain zeros, so its length of 20 is given explicitly; without it the
    // string would end after the first eight bytes.
    const std::pair<const char*, std::string> files[] = {
        {"picture.adi", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20)},
        {"empty.adi", ""},
        {"log.csv", "call,date,time\nK1ABC,20240501,1432\n"},
    };
    for (const auto& [name, bytes] : files) {
        write_file(home / name, bytes);
        import_file((home / name).string());
        EXPECT_EQ(last_box(), "The file does not look like an ADIF log.") << name;
    }
    import_file((home / "missing.adi").string());
    // 27 characters of sentence, two line breaks and the "/" that opens the absolute path make 30,
    // so the box has to go on with the file's path.
    EXPECT_EQ(last_box().substr(0, 30), "The file could not be read.\n\n/");
    EXPECT_TRUE(contacts().empty());
}

TEST_F(ImportTest, HostileValuesAreStoredExactlyOrRefusedNeverExecuted) {
    start();
    // Evaluated as Tcl, this would create the file "pwned", whose absence is checked below. The
    // open brace and the backslash at the end would also break a command or list put together by
    // plain text joining.
    const std::string tcl = "[exec touch " + (home / "pwned").string() + "] $::env(HOME) {\\";
    const std::string sql = "'); DROP TABLE qsos; --";
    const std::string eor = "a <EOR> b <CALL:4>EVIL";
    // The length 8 keeps the zero byte and the text behind it; built from the bare literal, the
    // string would be just "nul".
    const std::string nul = std::string("nul\0byte", 8);
    const std::string big(1 << 20, 'x');
    // Writes one tag with the true byte length of its value, so f("CALL", "K1TCL") gives
    // <CALL:5>K1TCL. Values that contain tags or zero bytes are therefore still declared
    // correctly.
    auto f = [](const std::string& name, const std::string& v) {
        return "<" + name + ":" + std::to_string(v.size()) + ">" + v;
    };
    const std::string head = "<QSO_DATE:8>20240501<TIME_ON:4>1432<MODE:2>CW";
    // The seven records share date, time and mode and differ in callsign, so none is a duplicate
    // of another. The sixth has the Tcl text as its callsign and is the one to be refused.
    const std::string text = "<EOH>\n" +
                             f("CALL", "K1TCL") + head + f("NOTES", tcl) + f("APP_X_" "EVIL", tcl) + "<EOR>\n" +
                             f("CALL", "K1SQL") + head + f("COMMENT", sql) + "<EOR>\n" +
                             f("CALL", "K1EOR") + head + f("COMMENT", eor) + "<EOR>\n" +
                             f("CALL", "K1NUL") + head + f("COMMENT", nul) + "<EOR>\n" +
                             f("CALL", "K1BIG") + head + f("NOTES", big) + "<EOR>\n" +
                             f("CALL", tcl) + head + "<EOR>\n" +
                             "<CALL:99999999999>K1LEN" + head + "<EOR>\n";
    write_file(home / "hostile.adi", text);
    import_file((home / "hostile.adi").string());
    std::map<std::string, std::map<std::string, std::string>> by_call;
    // Reading by_call with [] adds an empty entry for a callsign that is not there, so a missing
    // contact shows up as a wrong field below, not in the size. The size of 6 catches extra
    // callsigns; count() is used for those that must be absent, as it adds nothing.
    for (auto& r : contacts()) by_call[r["callsign"]] = r;
    EXPECT_FALSE(fs::exists(home / "pwned"));
    EXPECT_EQ(by_call["K1TCL"]["notes"], tcl);
    EXPECT_EQ(by_call["K1TCL"]["adif_extra"], f("APP_X_EVIL", tcl));
    EXPECT_EQ(by_call["K1SQL"]["notes"], sql);
    EXPECT_EQ(by_call["K1EOR"]["notes"], eor);
    // EVIL would appear as a callsign if the <EOR> inside the comment had ended the record and the
    // tag after it had been read as a field.
    EXPECT_EQ(by_call.count("EVIL"), 0u);
    EXPECT_EQ(by_call["K1BIG"]["notes"], big);
    EXPECT_EQ(by_call["K1NUL"]["notes"], nul);
    // A length past the end of the file is read as the value up to the next tag.
    EXPECT_EQ(by_call["K1LEN"]["qso_utc"], "2024-05-01 14:32");
    EXPECT_EQ(by_call.count(tcl), 0u);
    EXPECT_EQ(by_call.size(), 6u);
    EXPECT_EQ(last_box(), "Imported 6 contacts \u2022 0 duplicates skipped \u2022 1 records not readable\n\n"
                          "Record 6: the callsign \"" + text::upper_ascii(tcl) + "\" is not a callsign");
    // The window still lists what was stored.
    EXPECT_EQ(tree_items(app->log().tree()).size(), by_call.size());
}
