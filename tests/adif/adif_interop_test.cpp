// Reads an exported ADIF file with an independent reader, the npm package adif-parser-ts run by
// tests/tools/adif_interop.cjs. Skipped when node or the package is absent (tests/tools/install-readers).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "adif/adif.h"
#include "adif/export_job.h"
#include "contacts/band.h"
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
    const fs::path tools = fs::path(LOGBOOK_TEST_DATA_DIR).parent_path() / "tools";
    if (!fs::exists(tools / "node_modules" / "adif-parser-ts" / "package.json"))
        GTEST_SKIP() << "adif-parser-ts not installed (run " << (tools / "install-readers").string() << ")";

    TempDir dir;
    Database db((dir / "logbook.db").string());
    struct Case {
        Contact in;
        Fields want;  // as an outside reader must see it
    };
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
        cases.push_back({c, {{"qso_date", "20240501"}, {"time_on", "1432"}, {"call", "N0CALL"}, {"freq", "14.074"},
                             {"band", "20m"}, {"mode", "FT8"}, {"rst_sent", "-10"}, {"rst_rcvd", "-12"},
                             {"gridsquare", "FN31"}, {"my_pota_ref", "US-1234"}, {"my_sig", "POTA"},
                             {"my_sig_info", "US-1234"}}});
    }
    {
        Contact c;
        c.qso_utc = "2024-06-02 08:05:44";
        c.callsign = "XE2ABC";
        c.frequency = "7.185";
        c.band = "40m";
        c.mode = "SSB";
        c.state = "NM";
        c.county = "Do\xC3\xB1" "a Ana";  // Doña Ana
        c.country = "\xC3\x85land Islands / M\xC3\xA9xico \xE2\x80\x94 test";
        c.notes = "rig <IC-705> ratio 5:9, \"<EOR>\" typed <CALL:4>FAKE \xE2\x80\xA2 caf\xC3\xA9";
        c.my_pota_ref = "US-0001";
        c.their_pota_ref = "XE-0042";
        cases.push_back({c, {{"qso_date", "20240602"}, {"time_on", "0805"}, {"call", "XE2ABC"}, {"freq", "7.185"},
                             {"band", "40m"}, {"mode", "SSB"}, {"state", "NM"}, {"cnty", "NM," + c.county},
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
        cases.push_back({c, {{"qso_date", "20240602"}, {"time_on", "0805"}, {"call", "K1ABC"},
                             {"pota_ref", "CA-0100"}, {"sig", "POTA"}, {"sig_info", "CA-0100"},
                             {"comment", "two\nlines"}}});
    }
    // Modes ADIF lists as submodes, the bands the HF table lacked, and values of older logs that
    // are no ADIF values (left out).
    const std::tuple<const char*, const char*, const char*, const char*, Fields> more[] = {
        {"FT4", "14.080", "FN31", "CT", {{"mode", "MFSK"}, {"submode", "FT4"}, {"band", "20m"}, {"gridsquare", "FN31"}, {"state", "CT"}}},
        {"PSK31", "0.1365", "ZZ99", "New York", {{"mode", "PSK"}, {"submode", "PSK31"}, {"band", "2190m"}}},
        {"JS8", "1296.1", "FN3", "", {{"mode", "MFSK"}, {"submode", "JS8"}, {"band", "23cm"}}},
        {"Q65", "223.5", "", "", {{"mode", "MFSK"}, {"submode", "Q65"}, {"band", "1.25m"}}},
        {"FST4", "0.475", "", "", {{"mode", "MFSK"}, {"submode", "FST4"}, {"band", "630m"}}},
        {"USB", "903.1", "", "", {{"mode", "SSB"}, {"submode", "USB"}, {"band", "33cm"}}},
        {"Other", "", "", "", {}},
    };
    int minute = 10;
    for (const auto& [mode, freq, grid, state, want] : more) {
        Contact c;
        c.qso_utc = "2024-07-01 12:" + std::to_string(minute++);
        c.callsign = "W1AW";
        c.mode = mode;
        c.frequency = freq;
        c.band = frequency_to_band(freq);
        c.grid = grid;
        c.state = state;
        c.county = *state ? "Hartford" : "";
        Fields w = want;
        w["qso_date"] = "20240701";
        w["time_on"] = "12" + std::to_string(minute - 1);
        w["call"] = "W1AW";
        if (*freq) w["freq"] = freq;
        if (*state) w["cnty"] = std::string(w.count("state") ? "CT," : "") + "Hartford";
        cases.push_back({c, w});
    }
    for (const auto& c : cases) db.add(c.in);

    // Written as "Export ADIF" writes it: the export worker's job, page by page.
    const std::atomic<bool> no_cancel(false);
    adif::run_adif_export((dir / "logbook.db").string(), (dir / "log.adi").string(), APP_NAME, no_cancel);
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
    if (rc == -1) GTEST_SKIP() << "node is not available";
    std::string said = read_file(out);
    EXPECT_EQ(rc, 0) << said;
    std::printf("%s", said.c_str());
}
