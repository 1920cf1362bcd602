// Reads an exported ADIF file with an independent reader, the npm package adif-parser-ts run by
// tests/tools/adif_interop.cjs. Skipped when node or the package is absent (tests/tools/install-readers).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "adif/adif.h"
#include "app/constants.h"
#include "support/outside_reader.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Fields = std::map<std::string, std::string>;

using outside_reader::json_object;
using outside_reader::run;

}  // namespace

TEST(AdifInterop, IndependentReaderReadsEveryFieldOfEveryRecord) {
    // parent_path() takes off the last component, which leads from the data folder to its
    // neighbour tools. With a slash at the end of LOGBOOK_TEST_DATA_DIR it would take off just the
    // slash.
    const fs::path tools = fs::path(LOGBOOK_TEST_DATA_DIR).parent_path() / "tools";
    if (!fs::exists(tools / "node_modules" / "adif-parser-ts" / "package.json"))
        GTEST_SKIP() << "adif-parser-ts not installed (run " << (tools / "install-readers").string() << ")";

    // Declared before the database and so destroyed after it, which keeps the folder's owner alive
    // as long as the database in it.
    TempDir dir;
    Database db((dir / "logbook.db").string());
    struct Case {
        Contact in;
        Fields want;  // as an outside reader must see it
    };
    // Kept in the order the export must have, oldest first, because the expected records are
    // written in the order of this list.
    std::vector<Case> cases;
    {
        Contact c;
        c.qso_utc = "2024-05-01 14:32";
        c.callsign = "N0CALL";
        c.frequency = "14.074";
        c.band = "20m";
        c.mode = "FT8";
        c.rst_sent = "-10";
        c.rst_received = "-12";
        c.grid = "FN31";
        c.my_pota_ref = "US-1234";
        // One park of ours is expected in three fields: my_pota_ref, and the pair my_sig and
        // my_sig_info. Columns left unset, such as the state, have no entry.
        cases.push_back({c, {{"qso_date", "20240501"}, {"time_on", "1432"}, {"call", "N0CALL"}, {"freq", "14.074"},
                             {"band", "20m"}, {"mode", "FT8"}, {"rst_sent", "-10"}, {"rst_rcvd", "-12"},
                             {"gridsquare", "FN31"}, {"my_pota_ref", "US-1234"}, {"my_sig", "POTA"},
                             {"my_sig_info", "US-1234"}}});
    }
    {
        Contact c;
        // The seconds are not exported: time_on is expected as 0805.
        c.qso_utc = "2024-06-02 08:05:44";
        c.callsign = "XE2ABC";
        c.frequency = "7.185";
        c.band = "40m";
        c.mode = "SSB";
        c.state = "NM";
        // The literal is split because a hex escape takes in each hex digit that follows, and the
        // "a" would become part of the byte.
        c.county = "Do\xC3\xB1" "a Ana";  // Doña Ana
        c.country = "\xC3\x85land Islands / M\xC3\xA9xico \xE2\x80\x94 test";
        // The typed tags must arrive as plain text. A reader that searched for tags instead of
        // counting would end the record inside this note.
        c.notes = "rig <IC-705> ratio 5:9, \"<EOR>\" typed <CALL:4>FAKE \xE2\x80\xA2 caf\xC3\xA9";
        c.my_pota_ref = "US-0001";
        c.their_pota_ref = "XE-0042";
        cases.push_back({c, {{"qso_date", "20240602"}, {"time_on", "0805"}, {"call", "XE2ABC"}, {"freq", "7.185"},
                             {"band", "40m"}, {"mode", "SSB"}, {"state", "NM"}, {"cnty", c.county},
                             {"country", c.country}, {"my_pota_ref", "US-0001"}, {"my_sig", "POTA"},
                             {"my_sig_info", "US-0001"}, {"pota_ref", "XE-0042"}, {"sig", "POTA"},
                             {"sig_info", "XE-0042"}, {"comment", c.notes}}});
    }
    {
        Contact c;
        c.qso_utc = "2024-06-02 08:05:44";  // same time as above, saved later: after it
        c.callsign = "K1ABC";
        c.band = "Other";
        c.notes = "two\nlines";
        c.their_pota_ref = "CA-0100";
        cases.push_back({c, {{"qso_date", "20240602"}, {"time_on", "0805"}, {"call", "K1ABC"}, {"band", "Other"},
                             {"pota_ref", "CA-0100"}, {"sig", "POTA"}, {"sig_info", "CA-0100"},
                             {"comment", "two\nlines"}}});
    }
    // Added in list order, so the third contact gets the later id, which decides its place after
    // the second with the same time.
    for (const auto& c : cases) db.add(c.in);

    write_file(dir / "log.adi", adif::document(db.rows(), adif::kLineEnd, APP_NAME));
    // The program name is spelled out here while the export gets APP_NAME, so a change of that
    // constant must be repeated here.
    std::string expected = "{\"header\":" +
                           json_object({{"adif_ver", "3.1.4"}, {"programid", "Halvoran Amateur Radio Logbook"}}) +
                           ",\"records\":[";
    // Oldest first: the 2024-05-01 contact, then the two of 2024-06-02 08:05:44 by id.
    for (size_t i = 0; i < cases.size(); ++i) expected += (i ? "," : "") + json_object(cases[i].want);
    write_file(dir / "expected.json", expected + "]}");

    const std::string out = (dir / "reader.txt").string();
    int rc = run({"node", (tools / "adif_interop.cjs").string(), (dir / "log.adi").string(),
                  (dir / "expected.json").string()},
                 out);
    // -1 stands for a reader that did not start, as opposed to one that ran and found a
    // difference. It has to be sorted out before the check for 0, or a machine without node would
    // fail the test.
    if (rc == -1) GTEST_SKIP() << "node is not available";
    std::string said = read_file(out);
    EXPECT_EQ(rc, 0) << said;
    std::printf("%s", said.c_str());
}
