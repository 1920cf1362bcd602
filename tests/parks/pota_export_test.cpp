// The upload files of a park activation: names, records of a two-fer with park-to-park contacts
// read back by two independent readers, the box text, and writes that stay inside the folder.
// Under Wine too, but for the npm reader, links, and the file-size limit that stands in for a
// full disk (POSIX only).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>

#include "../../fuzz/adif_reader.h"
#include "adif/adif.h"
#include "parks/pota_export.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "support/outside_reader.h"

extern char** environ;
#endif

namespace fs = std::filesystem;
using namespace parks;

namespace {

using Fields = std::map<std::string, std::string>;

// The defaults describe a plain activator contact with no other park; a park-to-park row passes
// both last arguments.
PotaContact qso(long long id, std::string utc, std::string call, std::string band, std::string mode,
                std::string freq, std::string my, std::string their = "", std::string role = "Activator") {
    PotaContact c;
    c.id = id;
    c.qso_utc = std::move(utc);
    c.callsign = std::move(call);
    c.band = std::move(band);
    c.mode = std::move(mode);
    c.frequency = std::move(freq);
    c.my_pota_ref = std::move(my);
    c.their_pota_ref = std::move(their);
    c.pota_role = std::move(role);
    return c;
}

// Sets the first day and leaves last_day as the type has it, which the tests below expect to mean
// that single day. The operator is left unset too, so the export has to take it from the station
// call.
PotaExportRequest request(std::string station, std::string day) {
    PotaExportRequest r;
    r.station_callsign = std::move(station);
    r.program_id = "Halvoran Amateur Radio Logbook";
    r.first_day = std::move(day);
    return r;
}

// A two-fer from two parks on 2026-03-14 by a portable call, with park-to-park contacts, one of
// them with a station activating two parks itself; plus rows that must stay out.
std::vector<PotaContact> two_fer() {
    // The rows are deliberately out of time order: contact 5 at 12:20 comes first. The files are
    // expected in time order, with 3 before 4 in their shared minute.
    return {
        qso(5, "2026-03-14 12:20", "K3TWO", "20m", "SSB", "14.286", "US-1234,US-5678", "us-9002, CA-0100",
            "Park-to-Park"),
        qso(2, "2026-03-14 12:00", "K1ABC", "20m", "SSB", "14.250", "US-1234,US-5678"),
        qso(3, "2026-03-14 12:10", "N2PTP", "40m", "CW", "7.030", "US-1234,US-5678", "US-9001", "Park-to-Park"),
        qso(4, "2026-03-14 12:10", "K1ABC", "20m", "SSB", "14.251", "US-1234,US-5678"),  // a dupe, same minute as 3
        qso(6, "2026-03-14 12:30", "N6HUN", "20m", "SSB", "14.250", "US-1234", "US-7777", "Hunter"),
        qso(7, "2026-03-14 23:59:40", "W7LATE", "17m", "FT8", "18.100", "US-1234"),
        qso(8, "2026-03-15 00:00", "W8NEXT", "17m", "FT8", "18.100", "US-1234"),  // the next UTC day
        qso(9, "2026-03-13 23:59", "W9PREV", "17m", "FT8", "18.100", "US-1234"),  // the day before
    };
}

// The records each upload file must hold, as field name (lower case) -> value.
Fields record(const std::string& call, const std::string& time, const std::string& band, const std::string& mode,
              const std::string& freq, const std::string& park, const std::string& other = "") {
    // The operator is the station call without its /P. The keys are lower case for the JSON given
    // to the npm reader; upper_keys converts them for the other reader.
    Fields f = {{"station_callsign", "W1AW/P"}, {"operator", "W1AW"}, {"call", call},
                {"qso_date", "20260314"},       {"time_on", time},      {"band", band},
                {"mode", mode},                 {"freq", freq},         {"my_sig", "POTA"},
                {"my_sig_info", park},          {"my_pota_ref", park}};
    // The fields are left out, not set to empty, when there is no other park: the maps are
    // compared whole, so an extra empty field in a file would count as a difference.
    if (!other.empty()) {
        f["sig"] = "POTA";
        f["sig_info"] = other;
        f["pota_ref"] = other;
    }
    return f;
}

// One park's view of two_fer. K3TWO was at two parks, so that one contact becomes two records that
// differ in the other park alone; this makes five records, or six with the late contact.
std::vector<Fields> expected_records(const std::string& park, bool with_late) {
    std::vector<Fields> r = {
        record("K1ABC", "1200", "20m", "SSB", "14.250", park),
        record("N2PTP", "1210", "40m", "CW", "7.030", park, "US-9001"),
        record("K1ABC", "1210", "20m", "SSB", "14.251", park),
        record("K3TWO", "1220", "20m", "SSB", "14.286", park, "US-9002"),
        record("K3TWO", "1220", "20m", "SSB", "14.286", park, "CA-0100"),
    };
    // W7LATE was logged from US-1234 alone, so the second park's file lacks it. Its time 23:59:40
    // is expected as 2359, cut to the minute and not rounded into the next day.
    if (with_late) r.push_back(record("W7LATE", "2359", "17m", "FT8", "18.100", park));
    return r;
}

Fields upper_keys(const Fields& f) {
    Fields out;
    for (const auto& [key, v] : f) {
        std::string k = key;
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char first.
        for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out[k] = v;
    }
    return out;
}

#ifndef _WIN32
using outside_reader::json_object;
using outside_reader::run;
#endif

}  // namespace

// The station call is repaired while the park and day are refused. Each unsuitable character of
// the call becomes one dash, so the six characters of "../../" give six dashes. A park reference
// or day with anything unexpected in it gives no name at all, since a changed reference would name
// another park.
TEST(PotaExport, FileNamesOfPortableCalls) {
    struct Case {
        std::string station, park, day;
        // Empty when no name can be made: an empty call, a malformed park reference, or a day that
        // is not in the calendar, such as 30 February.
        std::optional<std::string> name;
    } cases[] = {
        {"W1AW/P", "US-1234", "2026-03-14", "W1AW-P@US-1234-20260314.adi"},
        {" w1aw/p ", "US-1234", "2026-03-14", "W1AW-P@US-1234-20260314.adi"},
        {"VE3/W1AW/M", "VE-12345", "2026-01-02", "VE3-W1AW-M@VE-12345-20260102.adi"},
        {"W1AW", "9A-0042", "2024-02-29", "W1AW@9A-0042-20240229.adi"},
        {"../../W1AW", "US-1234", "2026-03-14", "------W1AW@US-1234-20260314.adi"},
        {"W1AW\\..", "US-1234", "2026-03-14", "W1AW---@US-1234-20260314.adi"},
        {std::string("W1\0AW", 5), "US-1234", "2026-03-14", "W1-AW@US-1234-20260314.adi"},
        // Characters Windows forbids in a file name never reach one.
        {"W1AW:P", "US-1234", "2026-03-14", "W1AW-P@US-1234-20260314.adi"},
        {"W1AW<>\"|?*", "US-1234", "2026-03-14", "W1AW------@US-1234-20260314.adi"},
        {"W1AW", "US:1234", "2026-03-14", std::nullopt},
        {"W1AW", "US-1234:x", "2026-03-14", std::nullopt},
        {"W1AW", "C:-1234", "2026-03-14", std::nullopt},
        {"", "US-1234", "2026-03-14", std::nullopt},
        {"W1AW", "../US-1234", "2026-03-14", std::nullopt},
        {"W1AW", "US-1234/..", "2026-03-14", std::nullopt},
        {"W1AW", "us-1234", "2026-03-14", "W1AW@us-1234-20260314.adi"},  // callers hand in stored references
        {"W1AW", "US-1234", "2026-02-30", std::nullopt},
        {"W1AW", "US-1234", "2026-03-14/../../x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(upload_file_name(c.station, c.park, c.day), c.name) << c.station << " " << c.park << " " << c.day;
        if (c.name) {
            // A name equal to its own last path component has no directory part, so joining it to
            // a folder stays in that folder.
            EXPECT_EQ(fs::path(*c.name).filename().string(), *c.name);
        }
    }
}

TEST(PotaExport, TwoFerFilesReadBackFieldByField) {
    auto rows = two_fer();
    PotaExport out = build_pota_export(rows, request("W1AW/P", "2026-03-14"));
    ASSERT_EQ(out.files.size(), 2u);
    EXPECT_TRUE(out.unrecognised.empty());

    const auto& a = out.files[0];
    EXPECT_EQ(a.name, "W1AW-P@US-1234-20260314.adi");
    EXPECT_EQ(a.park, "US-1234");
    EXPECT_EQ(a.day, "2026-03-14");
    // Contacts 2, 3, 4, 5 and 7 belong to this park. Contact 5 names two other parks and is
    // written twice, hence six records for five contacts.
    EXPECT_EQ(a.records, 6);
    EXPECT_EQ(a.contacts, 5);
    EXPECT_EQ(a.activation_count, 4);  // K1ABC twice on 20m SSB counts once
    EXPECT_FALSE(a.valid());
    const auto& b = out.files[1];
    EXPECT_EQ(b.name, "W1AW-P@US-5678-20260314.adi");
    // The same without W7LATE, who was worked from the first park alone: each of the three counts
    // is one lower.
    EXPECT_EQ(b.records, 5);
    EXPECT_EQ(b.contacts, 4);
    EXPECT_EQ(b.activation_count, 3);

    // The header and the first record exactly, lengths in characters, lines ended as on the system.
    const std::string eol(adif::kLineEnd);
    // Takes the text up to and including the first newline, so the line ending is compared as
    // well. The 30 is the length of the program name.
    EXPECT_EQ(a.text.substr(0, a.text.find('\n') + 1),
              "<ADIF_VER:5>3.1.4<PROGRAMID:30>Halvoran Amateur Radio Logbook<EOH>" + eol);
    // The leading line end pins the match to the start of a line, so nothing can stand before the
    // station call in the record.
    EXPECT_NE(a.text.find(eol + "<STATION_CALLSIGN:6>W1AW/P<OPERATOR:4>W1AW<CALL:5>K1ABC<QSO_DATE:8>20260314"
                                "<TIME_ON:4>1200<BAND:3>20m<MODE:3>SSB<FREQ:6>14.250<MY_SIG:4>POTA"
                                "<MY_SIG_INFO:7>US-1234<MY_POTA_REF:7>US-1234<EOR>" + eol),
              std::string::npos);

    // Our test-side reader.
    for (const auto& [file, park, late] : {std::tuple{&a, "US-1234", true}, std::tuple{&b, "US-5678", false}}) {
        auto doc = adif_test::read(file->text);
        ASSERT_TRUE(doc) << file->name;
        EXPECT_EQ(doc->header, (adif_test::Fields{{"ADIF_VER", "3.1.4"}, {"PROGRAMID", "Halvoran Amateur Radio Logbook"}}));
        auto want = expected_records(park, late);
        ASSERT_EQ(doc->records.size(), want.size()) << file->name;
        // Compared by position, so the order of the records is checked along with their fields.
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(doc->records[i], upper_keys(want[i])) << file->name << " #" << i;
    }

    // Written to a folder and read by the independent reader of the export tests.
    TempDir dir;
    auto paths = write_pota_files(dir.str(), out.files);
    ASSERT_EQ(paths.size(), 2u);
    // The writer returns full paths in the order of the files it was given.
    EXPECT_EQ(paths[0], (dir / a.name).string());
    // The listing must hold the two final names and nothing else, which also shows that no
    // temporary file stays behind.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{a.name, b.name}));
    EXPECT_EQ(read_file(dir / a.name), a.text);

#ifndef _WIN32
    const fs::path tools = fs::path(LOGBOOK_TEST_DATA_DIR).parent_path() / "tools";
    // GTEST_SKIP leaves the test at once. This part therefore stands last, after all the checks
    // that need no npm package.
    if (!fs::exists(tools / "node_modules" / "adif-parser-ts" / "package.json"))
        GTEST_SKIP() << "adif-parser-ts not installed (run " << (tools / "install-readers").string() << ")";
    for (const auto& [file, park, late] : {std::tuple{&a, "US-1234", true}, std::tuple{&b, "US-5678", false}}) {
        // Builds one JSON document with the header and the list of records, which the script is
        // given together with the upload file. The closing brackets are added when it is written
        // out.
        std::string expected = "{\"header\":" +
                               json_object({{"adif_ver", "3.1.4"}, {"programid", "Halvoran Amateur Radio Logbook"}}) +
                               ",\"records\":[";
        auto want = expected_records(park, late);
        for (size_t i = 0; i < want.size(); ++i) expected += (i ? "," : "") + json_object(want[i]);
        TempDir work;
        write_file(work / "expected.json", expected + "]}");
        // What the script prints goes to a file, so a mismatch can be shown in the failure message
        // below.
        const std::string said_path = (work / "reader.txt").string();
        int rc = run({"node", (tools / "adif_interop.cjs").string(), (dir / file->name).string(),
                      (work / "expected.json").string()},
                     said_path);
        // A return of -1 is taken as node not having started, and skips the test; other non-zero
        // codes are failures.
        if (rc == -1) GTEST_SKIP() << "node is not available";
        std::string said = read_file(said_path);
        EXPECT_EQ(rc, 0) << file->name << ": " << said;
    }
#endif
}

TEST(PotaExport, DayRangeOperatorAndRefusals) {
    auto rows = two_fer();
    PotaExportRequest r = request("W1AW/P", "2026-03-13");
    // Both ends of the range belong to it, so the contacts of the 13th and the 15th, left out of
    // the single-day export, now get files.
    r.last_day = "2026-03-15";
    // Given in lower case to check that an operator set by hand is written in capitals.
    r.operator_callsign = "w1aw";
    PotaExport out = build_pota_export(rows, r);
    std::vector<std::string> names;
    for (const auto& f : out.files) names.push_back(f.name);
    // Files are ordered by day first and by park within the day. Only the 14th has contacts from
    // US-5678, so the three days give four files.
    EXPECT_EQ(names, (std::vector<std::string>{"W1AW-P@US-1234-20260313.adi", "W1AW-P@US-1234-20260314.adi",
                                               "W1AW-P@US-5678-20260314.adi", "W1AW-P@US-1234-20260315.adi"}));
    auto doc = adif_test::read(out.files[3].text);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->records.size(), 1u);
    EXPECT_EQ(doc->records[0]["OPERATOR"], "W1AW");
    EXPECT_EQ(doc->records[0]["STATION_CALLSIGN"], "W1AW/P");
    EXPECT_EQ(doc->records[0]["QSO_DATE"], "20260315");

    // A day without contacts is a valid request with an empty result; a blank station call or a
    // malformed day throws.
    EXPECT_TRUE(build_pota_export(rows, request("W1AW", "2026-03-16")).files.empty());
    EXPECT_THROW(build_pota_export(rows, request("  ", "2026-03-14")), PotaExportError);
    EXPECT_THROW(build_pota_export(rows, request("W1AW", "2026-3-14")), PotaExportError);
    EXPECT_THROW(build_pota_export(rows, request("W1AW", "")), PotaExportError);
}

TEST(PotaExport, BoxTextMarksParkDaysBelowTen) {
    std::vector<PotaContact> rows;
    // Ten different calls on one band and mode, so each counts and the park reaches ten, the
    // lowest number shown without the note on validity.
    for (int i = 0; i < 10; ++i)
        rows.push_back(qso(i, "2026-03-14 15:00", "K" + std::to_string(i) + "AB", "20m", "SSB", "14.250", "US-1234"));
    rows.push_back(qso(50, "2026-03-14 16:00", "W1ONE", "40m", "CW", "7.030", "US-5678"));
    // One good and one bad reference in the same row: the contact still counts for US-5678, making
    // two there, and the bad part is reported in capitals.
    rows.push_back(qso(51, "2026-03-14 16:01", "W2BAD", "40m", "CW", "7.030", "US-5678,../etc-1234"));
    PotaExport out = build_pota_export(rows, request("W1AW", "2026-03-14"));
    EXPECT_EQ(export_box_text(out, "/home/op/pota"),
              "Wrote 2 files to /home/op/pota:\n"
              "W1AW@US-1234-20260314.adi: 10 contacts\n"
              "W1AW@US-5678-20260314.adi: 2 contacts (not yet a valid activation)\n"
              "Passed over, park reference not recognised: ../ETC-1234");
    // Trims the result by hand to reach the singular wording. The number shown follows
    // activation_count, since the ten records in the file's text are still there.
    out.files.resize(1);
    out.files[0].activation_count = 1;
    out.unrecognised.clear();
    EXPECT_EQ(export_box_text(out, "/x"),
              "Wrote 1 file to /x:\nW1AW@US-1234-20260314.adi: 1 contact (not yet a valid activation)");
    // An export with no files gets a sentence of its own instead of "Wrote 0 files".
    EXPECT_EQ(export_box_text(PotaExport{}, "/x"), "No activation contacts on the chosen days.");
}

TEST(PotaExport, HostileReferencesNeverLeaveTheFolder) {
    TempDir root;
    const fs::path folder = root / "chosen";
    fs::create_directories(folder);
    std::vector<PotaContact> rows;
    long long id = 1;
    // Strings with a NUL inside need their length given, or they would end at it. The last one is
    // also split, because \034 would be read as a single octal escape.
    for (const std::string& ref : std::vector<std::string>{"../US-1234", "US-1234/../../x", "../../escape-1234", "/tmp/US-1234", "..\\US-1234",
                            "[exec touch /tmp/pwned]-1234", "'); DROP TABLE qsos;--", "$HOME-1234", "..",
                            std::string("US-1234\0/../x", 13), std::string("US-12\0""34", 8)})
        rows.push_back(qso(id++, "2026-03-14 12:00", "K1ABC", "20m", "SSB", "14.250", ref,
                           ref, "Park-to-Park"));  // as the other park, too: written only as a value
    // The one row with a good park of its own. Its other parks are split at the comma and written
    // in capitals as field values, giving two records.
    rows.push_back(qso(id++, "2026-03-14 12:01", "K2OK", "20m", "SSB", "14.250", "US-1234", "../x,[exec ls]"));
    PotaExport out = build_pota_export(rows, request("../W1AW/..", "2026-03-14"));
    ASSERT_EQ(out.files.size(), 1u);
    EXPECT_EQ(out.files[0].name, "---W1AW---@US-1234-20260314.adi");
    // One for each of the eleven rows in the list above. The odd other parks of the last row are
    // not reported here.
    EXPECT_EQ(out.unrecognised.size(), 11u);
    auto doc = adif_test::read(out.files[0].text);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->records.size(), 2u);
    EXPECT_EQ(doc->records[0]["SIG_INFO"], "../X");
    EXPECT_EQ(doc->records[1]["SIG_INFO"], "[EXEC LS]");

    write_pota_files(folder.string(), out.files);
    // Lists the root and not just the chosen folder, so a file written one level up would show.
    EXPECT_EQ(listing(root.path()), (std::vector<std::string>{"chosen", "chosen/" + out.files[0].name}));

    // The writer guards its own names as well.
    // Nor a name Windows forbids (a ':' there names a stream of the file before it, C:x a drive).
    for (const std::string& name : std::vector<std::string>{"../escape.adi", "sub/x.adi", "..", ".", "", "/tmp/abs.adi", "a\\b.adi",
                             std::string("ok.adi\0../x", 11), "W1AW@US-1234:x.adi", "C:x.adi", "a<b.adi", "a>b.adi",
                             "a\"b.adi", "a|b.adi", "a?b.adi", "a*b.adi"}) {
        PotaFile f;
        f.name = name;
        f.text = "x";
        // Each name is passed alone in a span of one, so each has to be refused on its own
        // account.
        EXPECT_THROW(write_pota_files(folder.string(), std::span(&f, 1)), PotaExportError) << name;
    }
    // Unchanged from before the loop: the refused names left no file, and the upload written
    // earlier is still there.
    EXPECT_EQ(listing(root.path()), (std::vector<std::string>{"chosen", "chosen/" + out.files[0].name}));
}

TEST(PotaExport, UnwritableFolderLeavesNothingBehind) {
    TempDir root;
    auto out = build_pota_export(two_fer(), request("W1AW/P", "2026-03-14"));
    ASSERT_EQ(out.files.size(), 2u);

    // A folder below a regular file cannot exist (tests run as root, so permissions do not stop it).
    write_file(root / "plain-file", "not a folder");
    const std::string folder = (root / "plain-file" / "pota").string();
    // Written as try and catch because the message is checked as well. If nothing is thrown, FAIL
    // leaves the test.
    try {
        write_pota_files(folder, out.files);
        FAIL() << "wrote into a folder below a file";
    } catch (const PotaExportError& e) {
#ifdef _WIN32
        const char* why = ": No such file or directory";
#else
        const char* why = ": Not a directory";
#endif
        // The message is the full path of the first file, then the system's reason, whose wording
        // differs on Windows.
        EXPECT_EQ(std::string(e.what()), (fs::path(folder) / out.files[0].name).string() + why);
    }
    EXPECT_EQ(listing(root.path()), std::vector<std::string>{"plain-file"});

    // A missing folder.
    EXPECT_THROW(write_pota_files((root / "missing").string(), out.files), PotaExportError);
    EXPECT_EQ(listing(root.path()), std::vector<std::string>{"plain-file"});

#ifndef _WIN32
    // A final name taken by a folder or a link (POSIX links) is refused, and nothing else appears.
    const fs::path chosen = root / "chosen";
    // Creates the chosen folder and, inside it, a folder with the first upload's name.
    fs::create_directories(chosen / out.files[0].name);
    // The link points at a real file, so a writer that followed it would overwrite that file; its
    // content is read back below.
    fs::create_symlink(root / "plain-file", chosen / out.files[1].name);
    // Tried one at a time, since refusing the first would otherwise keep the second from being
    // reached.
    for (size_t i : {0u, 1u}) {
        try {
            write_pota_files(chosen.string(), std::span(&out.files[i], 1));
            FAIL() << out.files[i].name;
        } catch (const PotaExportError& e) {
            EXPECT_EQ(std::string(e.what()), (chosen / out.files[i].name).string() + ": exists and is not a regular file");
        }
    }
    EXPECT_EQ(read_file(root / "plain-file"), "not a folder");
    EXPECT_EQ(listing(chosen), (std::vector<std::string>{out.files[0].name, out.files[1].name}));
#endif
}

#ifndef _WIN32
TEST(PotaExport, FailedWriteLeavesNoPartialFileUnderTheFinalName) {
    TempDir root;
    auto out = build_pota_export(two_fer(), request("W1AW/P", "2026-03-14"));
    const fs::path target = root / out.files[0].name;
    // Something already stands under the final name, so the test can tell an untouched file from a
    // replaced or shortened one.
    write_file(target, "old upload");

    // A file-size limit below the text makes the write itself fail, as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the limit raises SIGXFSZ, which by default ends the process. When it is ignored, the
    // write returns an error instead, the "File too large" expected below.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers just the soft limit. The hard limit stays as it was, so the old value can be set
    // again afterwards without special rights.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept and checked after the limit is restored. A fatal assertion in between
    // would leave the test with the limit still on, and later tests could not write their files.
    std::string error;
    try {
        write_pota_files(root.str(), out.files);
    } catch (const PotaExportError& e) {
        error = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(error, target.string() + ": File too large");
    EXPECT_EQ(read_file(target), "old upload");  // the earlier file stays whole
    EXPECT_EQ(listing(root.path()), std::vector<std::string>{out.files[0].name});  // no temporary left
}

TEST(PotaExport, DiskFullBetweenTwoFilesListsWhatWasWritten) {
    TempDir root;
    // The sizes are chosen around the limit of 100 bytes: 5 fit, 500 do not. The third file would
    // fit as well, so finding it among the unwritten ones shows that the writer stops at the first
    // failure.
    std::vector<PotaFile> files(3);
    files[0].name = "W1AW@US-1234-20260314.adi";
    files[0].text = "small";
    files[1].name = "W1AW@US-5678-20260314.adi";
    files[1].text = std::string(500, 'x');
    files[2].name = "W1AW@US-9999-20260314.adi";
    files[2].text = "small";

    // The file-size limit lets the first file through and stops the second, as a disk that fills.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Keeps a copy of the exception beyond the catch block, so its lists can be checked once the
    // limit is lifted.
    std::optional<PotaWriteError> error;
    try {
        write_pota_files(root.str(), files);
    } catch (const PotaWriteError& e) {
        error = e;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->written, std::vector<std::string>{files[0].name});
    EXPECT_EQ(error->not_written, (std::vector<std::string>{files[1].name, files[2].name}));
    EXPECT_EQ(listing(root.path()), std::vector<std::string>{files[0].name});
    // The reason names the failed file by its full path, while the two lists give bare names, one
    // to a line.
    EXPECT_EQ(write_failure_text(*error),
              "The upload files could not all be written.\n\n" + (root / files[1].name).string() +
                  ": File too large\n\nWritten completely:\n" + files[0].name + "\n\nNot written:\n" + files[1].name +
                  "\n" + files[2].name);
}
#endif

TEST(PotaExport, StationPlaceAndValidModes) {
    // One row for each way a mode is treated: FT4 becomes a submode of MFSK, Other is not written,
    // and USB becomes a submode of SSB.
    std::vector<PotaContact> rows = {qso(1, "2026-03-14 12:00", "K1ABC", "20m", "FT4", "14.080", "US-1234"),
                                     qso(2, "2026-03-14 12:01", "K1ABD", "Other", "Other", "", "US-1234"),
                                     qso(3, "2026-03-14 12:02", "K1ABE", "20m", "USB", "14.250", "US-1234")};
    PotaExportRequest r = request("KH6/W1AW/M", "2026-03-14");
    r.my_state = "ct";
    r.my_grid = "FN31pr";
    r.my_county = "Hartford County";
    PotaExport out = build_pota_export(rows, r);
    ASSERT_EQ(out.files.size(), 1u);
    auto doc = adif_test::read(out.files[0].text);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->records.size(), 3u);
    EXPECT_EQ(doc->records[0]["OPERATOR"], "W1AW");
    EXPECT_EQ(doc->records[0]["MY_STATE"], "CT");
    EXPECT_EQ(doc->records[0]["MY_GRIDSQUARE"], "FN31PR");
    // With a state set, the county gets the state in front and loses the word County: "ct" and
    // "Hartford County" give "CT,Hartford".
    EXPECT_EQ(doc->records[0]["MY_CNTY"], "CT,Hartford");
    EXPECT_EQ(doc->records[0]["MODE"], "MFSK");
    EXPECT_EQ(doc->records[0]["SUBMODE"], "FT4");
    // Uses count because indexing the map would add a missing field as empty, and absent could not
    // be told from empty.
    EXPECT_EQ(doc->records[1].count("BAND"), 0u);
    EXPECT_EQ(doc->records[1].count("MODE"), 0u);
    EXPECT_EQ(doc->records[2]["MODE"], "SSB");
    EXPECT_EQ(doc->records[2]["SUBMODE"], "USB");

    // Settings left empty, or a grid that is no locator: those fields are not written.
    r.my_state = "";
    // The first two letters of a locator run from A to R, so ZZ99 has the right shape but names no
    // place.
    r.my_grid = "ZZ99";
    doc = adif_test::read(build_pota_export(rows, r).files[0].text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->records[0].count("MY_STATE"), 0u);
    EXPECT_EQ(doc->records[0].count("MY_GRIDSQUARE"), 0u);
    // Without a state there is nothing to put in front, and the county is written as it was
    // entered.
    EXPECT_EQ(doc->records[0]["MY_CNTY"], "Hartford County");

    // The home call is found whether the extra part stands before it, after it or on both sides.
    // The result is in capitals, and a blank call gives an empty one.
    const std::pair<const char*, const char*> calls[] = {
        {"W1AW/P", "W1AW"}, {"DL/W1AW", "W1AW"}, {"kh6/w1aw/m", "W1AW"}, {"W1AW", "W1AW"}, {" ", ""}};
    for (const auto& [in, want] : calls) EXPECT_EQ(base_callsign(in), want) << in;
}

TEST(PotaExport, DayRangeAsTyped) {
    struct Case {
        const char* typed;
        const char* first;  // nullptr: refused
        const char* last;
    };
    // A blank entry means the day passed as the second argument, and a single day means a range of
    // that day alone. A range running backwards is refused, not swapped, and so is text left over
    // after a valid day.
    const Case cases[] = {
        {"", "2026-03-14", "2026-03-14"},
        {"  ", "2026-03-14", "2026-03-14"},
        {"2026-03-10", "2026-03-10", "2026-03-10"},
        {" 2026-03-10 to 2026-03-14 ", "2026-03-10", "2026-03-14"},
        {"2026-03-10..2026-03-14", "2026-03-10", "2026-03-14"},
        {"2026-03-10 .. 2026-03-10", "2026-03-10", "2026-03-10"},
        {"2026-03-14 to 2026-03-10", nullptr, nullptr},
        {"2026-02-30", nullptr, nullptr},
        {"yesterday", nullptr, nullptr},
        {"2026-03-10 to", nullptr, nullptr},
        {"2026-03-10 12:00", nullptr, nullptr},
        {"2026-03-10,2026-03-11", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto r = parse_day_range(c.typed, "2026-03-14");
        // A null first day in the table stands for a refusal, which parse_day_range reports as an
        // empty optional and not by throwing.
        if (!c.first) {
            EXPECT_EQ(r, std::nullopt) << c.typed;
            continue;
        }
        ASSERT_TRUE(r) << c.typed;
        EXPECT_EQ(r->first_day, c.first) << c.typed;
        EXPECT_EQ(r->last_day, c.last) << c.typed;
    }
}
