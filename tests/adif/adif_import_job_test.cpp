// The import job on real SQLite files: the round trip export -> import -> export of random logs,
// duplicates and cancel; and the county FIPS lookup from boundary names.
#include <gtest/gtest.h>

#include <random>

#include "adif/adif.h"
#include "adif/adif_import_job.h"
#include "contacts/band.h"
#include "maps/county_fips.h"
#include "store/database.h"
#include "support/temp_dir.h"

namespace {

// Both exports of the round trip get this same name, so it cannot make the two files differ.
constexpr const char* kProgram = "Halvoran Amateur Radio Logbook";

// A log as the form and earlier imports store it: band derived from the frequency, upper-case
// calls, no two contacts alike under the duplicates rule.
std::vector<Contact> random_log(uint32_t seed, size_t n) {
    // A fixed seed repeats the same log in one build. Another compiler may give a different one,
    // as the rng() calls among snprintf's arguments have no fixed order.
    std::mt19937 gen(seed);
    auto rng = [&] { return static_cast<unsigned>(gen()); };
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    const std::vector<std::string> freqs = {"", "1.840", "3.573", "7.074", "14.074", "21.0755", "28.4", "50.313", "146.52", "432.1"};
    const std::vector<std::string> modes = {"SSB", "CW", "FT8", "FT4", "RTTY", "FM", "PSK31", "Other"};
    // Values that try the file format: multi-byte UTF-8, tags inside a value, quotes and a line
    // break. The literal after \x99 is split because the e would otherwise be read as another hex
    // digit.
    const std::vector<std::string> texts = {"", "Dob\xC5\x99" "e", "M\xC3\xBCller \xE2\x80\x94 73", "a<EOR>b<CALL:3>X1Y",
                                            "\xF0\x9F\x93\xBB QRP", "[exec x] $y {z", "'; DROP TABLE qsos; --", "line\r\nbreak"};
    // The empty entry stands twice, so two picks in five have no park.
    const std::vector<std::string> parks = {"", "", "US-1234", "K-0001", "VE-0042"};
    // The length in a tag counts characters here: NAME:4 covers four characters held in six bytes.
    const std::vector<std::string> extras = {"", "<TX_PWR:2>50", "<NAME:4>Ji\xC5\x99\xC3\xAD<APP_X_Y:1>1",
                                             "<STATION_CALLSIGN:5>N0CAL"};
    std::vector<Contact> out;
    for (size_t i = 0; i < n; ++i) {
        Contact c;
        char utc[32];
        // Years run from 1990 to 2025, and days stop at 28 so that the date exists in every month.
        std::snprintf(utc, sizeof utc, "%04u-%02u-%02u %02u:%02u", 1990u + rng() % 36, 1u + rng() % 12,
                      1u + rng() % 28, rng() % 24, rng() % 60);
        c.qso_utc = utc;
        // The index makes each callsign unique (K0AB, K1AB and so on), so no two contacts are
        // duplicates even when their times and bands agree.
        c.callsign = "K" + std::to_string(i) + "AB";
        c.frequency = pick(freqs);
        c.band = frequency_to_band(c.frequency);
        c.mode = pick(modes);
        c.rst_sent = rng() % 2 ? "59" : "-10";
        c.rst_received = rng() % 2 ? "579" : "";
        c.grid = rng() % 2 ? "FN31PR" : "";
        c.state = rng() % 2 ? "CT" : "";
        c.county = pick(texts);
        c.country = rng() % 2 ? "Espa\xC3\xB1" "a" : "";
        c.notes = pick(texts);
        c.my_pota_ref = pick(parks);
        c.their_pota_ref = pick(parks);
        c.adif_extra = pick(extras);
        c.lookup_source = "automatic/manual";
        c.pota_role = "Not POTA";
        out.push_back(c);
    }
    return out;
}

// The default flag is a temporary that lives until the calling expression ends, which covers the
// whole call.
adif::ImportOutcome import_into(const std::string& db_path, const std::string& file,
                                const std::atomic<bool>& cancel = std::atomic<bool>(false)) {
    return adif::run_import({file, db_path, kProgram, {}}, cancel);
}

}  // namespace

// Exports 150 contacts from one database, imports the file into a second and exports that.
// Comparing whole documents also catches a changed order of contacts, not only a changed field.
TEST(AdifImportJob, ExportImportExportOfRandomLogsGivesTheSameFile) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        TempDir dir;
        std::string first;
        {
            Database a((dir / "a.db").string());
            for (const Contact& c : random_log(seed, 150)) a.add(c);
            first = adif::document(a.rows(), adif::kLineEnd, kProgram);
        }
        write_file(dir / "a.adi", first);
        {
            Database b((dir / "b.db").string());  // creates the tables
        }
        const adif::ImportOutcome o = import_into((dir / "b.db").string(), (dir / "a.adi").string());
        EXPECT_EQ(o.imported, 150u) << seed << adif::import_summary(o);
        EXPECT_EQ(o.duplicates + o.unreadable, 0u) << adif::import_summary(o);
        Database b((dir / "b.db").string());
        const std::string second = adif::document(b.rows(), adif::kLineEnd, kProgram);
        // The first differing line, so a failure stays readable.
        size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
        // Start of the line that holds the difference: one past the last newline at or before it,
        // or 0 on the first line. In "ab\ncd" a difference at 4 gives 3.
        const size_t line = first.rfind('\n', at) == std::string::npos ? 0 : first.rfind('\n', at) + 1;
        EXPECT_EQ(second, first) << "seed " << seed << " first difference in: " << first.substr(line, 400) << "\nvs "
                                 << second.substr(line, 400);
    }
}

// One stored contact and five records cover each outcome: a duplicate of the log, a duplicate
// within the file, new contacts and an unreadable record.
TEST(AdifImportJob, DuplicatesOfTheLogAndTheFileAndCancel) {
    TempDir dir;
    const std::string db_path = (dir / "log.db").string();
    {
        Database db(db_path);
        Contact c;
        c.qso_utc = "2024-05-01 14:31";
        c.callsign = "W1AW";
        // Only the band is stored, while the records give only a frequency, so a match depends on
        // the band derived from 7.030.
        c.band = "40m";
        c.mode = "CW";
        db.add(c);
    }
    write_file(dir / "f.adi",
               "<EOH><CALL:4>W1AW<QSO_DATE:8>20240501<TIME_ON:4>1433<FREQ:5>7.030<MODE:2>CW<EOR>"  // log, 2 min
               "<CALL:4>W1AW<QSO_DATE:8>20240501<TIME_ON:4>1434<FREQ:5>7.030<MODE:2>CW<EOR>"      // 3 min: new
               "<CALL:4>w1aw<QSO_DATE:8>20240501<TIME_ON:4>1435<FREQ:5>7.030<MODE:2>CW<EOR>"      // the file's
               "<CALL:4>W1AW<QSO_DATE:8>20240501<TIME_ON:4>1434<FREQ:6>14.030<MODE:2>CW<EOR>"     // other band
               "<QSO_DATE:8>20240501<TIME_ON:4>1434<EOR>");                                       // no CALL
    // The flag is set before the import starts, so the log must still hold just its one contact
    // afterwards.
    const std::atomic<bool> cancelled(true);
    const adif::ImportOutcome c = import_into(db_path, (dir / "f.adi").string(), cancelled);
    EXPECT_TRUE(c.cancelled);
    EXPECT_EQ(Database(db_path).rows().size(), 1u);

    const adif::ImportOutcome o = import_into(db_path, (dir / "f.adi").string());
    EXPECT_FALSE(o.cancelled);
    // Records 2 and 4 are new. Record 1 repeats the log's contact, and record 3 repeats record 2,
    // one minute later and in lower case; it is four minutes from the log's own contact, so only
    // the file can make it a duplicate.
    EXPECT_EQ(o.imported, 2u);
    EXPECT_EQ(o.duplicates, 2u);
    EXPECT_EQ(o.unreadable, 1u);
    ASSERT_EQ(o.problems.size(), 1u);
    // The number is the record's place in the file from 1, with duplicates and imported records
    // counted.
    EXPECT_EQ(o.problems[0].substr(0, 10), "Record 5: ");
    EXPECT_EQ(Database(db_path).rows().size(), 3u);
    // A second import of the same file adds nothing, because each readable record now has a match
    // in the log.
    EXPECT_EQ(import_into(db_path, (dir / "f.adi").string()).imported, 0u);
}

TEST(AdifImportJob, SummaryListsTheFirstTwentyProblems) {
    adif::ImportOutcome o;
    o.imported = 1200;
    o.duplicates = 3;
    // Two more than the problems listed below, which is where "and 2 more" comes from.
    o.unreadable = 22;
    for (int i = 1; i <= 20; ++i) o.problems.push_back("Record " + std::to_string(i) + ": no callsign (CALL)");
    const std::string s = adif::import_summary(o);
    // 87 counts bytes, not characters: each bullet takes three in UTF-8.
    EXPECT_EQ(s.substr(0, 87), "Imported 1200 contacts \u2022 3 duplicates skipped \u2022 22 records not readable\n\nRecord 1: ");
    EXPECT_NE(s.find("Record 20: no callsign (CALL)\n\u2026 and 2 more"), std::string::npos);
    // With no problems the count of 0 is still written, but the blank line and the list are left
    // out.
    o.unreadable = 0;
    o.problems.clear();
    EXPECT_EQ(adif::import_summary(o), "Imported 1200 contacts \u2022 3 duplicates skipped \u2022 0 records not readable");
    // The last field picks the wording: false marks the total as approximate with a ~, true says
    // "storing" and gives it as exact.
    EXPECT_EQ(adif::import_progress_text("log.adi", {12400, 65000, false}),
              "Importing log.adi\u2026 12,400 of ~65,000 contacts");
    EXPECT_EQ(adif::import_progress_text("log.adi", {5000, 65000, true}),
              "Importing log.adi\u2026 storing 5,000 of 65,000 contacts");
}

TEST(CountyFips, StatePrefixesAndCountyNames) {
    // Codes match in either case, and the prefix is text, so the leading zero of 09 stays. An
    // unknown or empty code gives an empty prefix.
    const std::pair<const char*, const char*> states[] = {{"CT", "09"}, {"ct", "09"}, {"TX", "48"}, {"DC", "11"},
                                                           {"PR", "72"}, {"AK", "02"}, {"XX", ""},  {"", ""}};
    for (const auto& [code, fips] : states) EXPECT_EQ(state_fips_prefix(code), fips) << code;

    maps::BoundarySet set;
    // The first two digits of a code are its state's prefix: 09 for CT, 22 for LA, 48 for TX.
    set.list = {{"09003", "Hartford", true, 0, 0}, {"22071", "Orleans", true, 0, 0}, {"48029", "Bexar", true, 0, 0},
                {"", "Nowhere", true, 0, 0}};
    const adif::FipsLookup lookup = county_fips_lookup(set);
    // Case and a trailing "County" or "Parish" do not matter, but the state does: Hartford is in
    // the set under 09, so asking for it in TX finds nothing. ZZ has no prefix, so Bexar is not
    // found there either.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"CT", "Hartford", "09003"}, {"ct", "HARTFORD", "09003"}, {"CT", "Hartford County", "09003"},
        {"LA", "Orleans Parish", "22071"}, {"TX", "Hartford", ""}, {"ZZ", "Bexar", ""}, {"TX", "", ""}};
    for (const auto& [st, county, want] : cases) EXPECT_EQ(lookup(st, county), want) << st << "," << county;
    // Without boundaries even a valid state and county give an empty code rather than an error.
    EXPECT_EQ(county_fips_lookup(maps::BoundarySet{})("CT", "Hartford"), "");
}
