// Mapping of ADIF records into contacts field by field, refused records, the duplicates rule and
// the export -> read -> map -> export round trip on random logs.
#include <gtest/gtest.h>

#include <random>

#include "adif/adif.h"
#include "adif/adif_import.h"
#include "contacts/band.h"
#include "support/temp_dir.h"

namespace {

// The text is read in full from the adif folder under LOGBOOK_TEST_DATA_DIR. The same sample files
// feed adif_reader_test.cpp, so a changed sample can break expectations in both places.
std::string sample(const std::string& name) { return read_file(std::string(LOGBOOK_TEST_DATA_DIR) + "/adif/" + name); }

// Reads the text and maps its records in file order, with refused ones kept in the list so that
// positions still match the file. The log's error is not passed on: text that is no ADIF at all
// shows up here as an empty list. The loop runs over a member of a temporary, which the language
// keeps alive until the loop ends.
std::vector<adif::MappedRecord> map_file(const std::string& text, const adif::FipsLookup& fips = {}) {
    std::vector<adif::MappedRecord> out;
    for (const auto& r : adif::read_adif(text).records) out.push_back(adif::map_record(r, fips));
    return out;
}

// Every column of a contact, in table order, as one comparable list.
std::vector<std::string> columns(const Contact& c) {
    // make() fills these 17 columns from a list in the same order. A column left out here would
    // drop out of the whole-contact comparisons without a failure, so a new one belongs in both
    // functions.
    return {c.qso_utc, c.callsign, c.frequency, c.band, c.mode, c.rst_sent, c.rst_received, c.grid, c.state,
            c.county, c.fips, c.notes, c.lookup_source, c.pota_role, c.my_pota_ref, c.their_pota_ref, c.country};
}

// Builds the expected contact by position: value 0 is the time, 3 the band, 11 the notes, 13 the
// POTA role. A shorter list leaves the remaining columns as a new Contact has them; a list may not
// hold more than 17 values, because the pointer table ends there.
Contact make(std::vector<std::string> v) {
    Contact c;
    std::string* f[] = {&c.qso_utc, &c.callsign, &c.frequency, &c.band, &c.mode, &c.rst_sent, &c.rst_received,
                        &c.grid, &c.state, &c.county, &c.fips, &c.notes, &c.lookup_source, &c.pota_role,
                        &c.my_pota_ref, &c.their_pota_ref, &c.country};
    for (size_t i = 0; i < v.size(); ++i) *f[i] = v[i];
    return c;
}

// row_of() gives its 20 values in exactly this order. A name inserted here needs its value at the
// same position there, or the values after it would sit under the wrong names.
const std::vector<std::string> kTable = {
    "id",    "qso_utc", "callsign", "frequency", "band",          "mode",       "rst_sent",
    "rst_received", "grid", "state", "county", "fips", "notes", "lookup_source", "created_at",
    "pota_role", "my_pota_ref", "their_pota_ref", "country", "adif_extra"};

// The row the store would give back for an imported contact.
Row row_of(const adif::ImportedContact& ic, long long id) {
    // Built on the first call and shared by the rows made afterwards, instead of a copy of the
    // names for each row.
    static auto cols = std::make_shared<const std::vector<std::string>>(kTable);
    const Contact& c = ic.contact;
    // created_at gets a fixed text, so it cannot make two rows of the same contact differ or tie a
    // result to the clock.
    std::vector<std::optional<std::string>> v = {
        std::to_string(id), c.qso_utc, c.callsign, c.frequency, c.band, c.mode, c.rst_sent, c.rst_received, c.grid,
        c.state, c.county, c.fips, c.notes, c.lookup_source, std::string("2026-01-01 00:00:00"), c.pota_role,
        c.my_pota_ref, c.their_pota_ref, c.country, ic.adif_extra};
    return Row(cols, std::move(v));
}

}  // namespace

// MODE is MFSK and SUBMODE is FT4 in this file, and the contact's mode becomes FT4. TIME_ON 143215
// becomes 14:32, with the seconds dropped, while the frequency keeps its digits as written. Fields
// without a column go to adif_extra as ADI tags, in file order, with their values unchanged.
TEST(AdifImport, DigitalModeRecordsTakeTheSubmodeAndKeepTheRest) {
    auto m = map_file(sample("digital_mode.adi"));
    ASSERT_EQ(m.size(), 2u);
    ASSERT_TRUE(m[0].ok) << m[0].problem;
    EXPECT_EQ(columns(m[0].ok->contact),
              columns(make({"2024-05-01 14:32", "K1ABC", "14.081234", "20m", "FT4", "-08", "-14", "FN42", "", "", "", "",
                            "ADIF import", "Not POTA", "", "", ""})));
    EXPECT_EQ(m[0].ok->adif_extra,
              "<QSO_DATE_OFF:8>20240501<TIME_OFF:6>143300<STATION_CALLSIGN:5>N0CAL<MY_GRIDSQUARE:6>EM10ab<TX_PWR:2>50");
    EXPECT_EQ(m[0].ok->record_number, 1u);
    ASSERT_TRUE(m[1].ok);
    // The second record's FREQ is 21.075500, which lies in the 15m band.
    EXPECT_EQ(m[1].ok->contact.band, "15m");
    EXPECT_EQ(m[1].ok->contact.mode, "FT8");
}

TEST(AdifImport, ConfirmationReportCountiesParksAndBandWithoutFrequency) {
    // Collects the lookup's calls over both records. The check for a single entry therefore also
    // shows that the second record, the park contact, asked for no county.
    std::vector<std::pair<std::string, std::string>> asked;
    auto m = map_file(sample("confirmation_report.adi"), [&](const std::string& state, const std::string& county) {
        asked.emplace_back(state, county);
        // The answer has four digits, yet the contact must hold "09003": the mapping pads the code
        // to five. For other pairs the answer is empty.
        return std::string(state == "CT" && county == "HARTFORD" ? "9003" : "");
    });
    ASSERT_EQ(m.size(), 2u);
    ASSERT_TRUE(m[0].ok) << m[0].problem;
    // CNTY reads "CT,HARTFORD" in the file and is split, so the county column holds HARTFORD
    // alone. BAND "40M" comes out as 40m, and 7.02500 keeps its trailing zeros.
    EXPECT_EQ(columns(m[0].ok->contact),
              columns(make({"2024-01-15 03:15", "W1AW", "7.02500", "40m", "CW", "", "", "", "CT", "HARTFORD", "09003",
                            "", "ADIF import", "Not POTA", "", "", ""})));
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"CT", "HARTFORD"}}));
    EXPECT_EQ(m[0].ok->adif_extra,
              "<APP_CSVC_OWNCALL:5>N0CAL<STATION_CALLSIGN:5>N0CAL<APP_CSVC_MODEGROUP:2>CW<QSL_RCVD:1>Y"
              "<QSLRDATE:8>20240120");
    ASSERT_TRUE(m[1].ok) << m[1].problem;
    const Contact& hunt = m[1].ok->contact;
    EXPECT_EQ(hunt.band, "20m");  // the file's "20M", in our spelling
    EXPECT_EQ(hunt.frequency, "");
    EXPECT_EQ(hunt.mode, "SSB");  // SSB is no container: USB stays with the extras
    // The file has SIG_INFO "us-0001", which is put in upper case. A park on the other side and
    // none on ours makes the role Hunter.
    EXPECT_EQ(hunt.their_pota_ref, "US-0001");
    EXPECT_EQ(hunt.pota_role, "Hunter");
    EXPECT_EQ(m[1].ok->adif_extra, "<APP_CSVC_OWNCALL:5>N0CAL<SUBMODE:3>USB<QSL_RCVD:1>Y");
}

TEST(AdifImport, OtherProgramsFiles) {
    auto none = map_file(sample("no_header.adi"));
    ASSERT_TRUE(none[0].ok);
    // This file writes the frequency as "3,573" with a decimal comma. The reader passes it on as
    // it stands, and the mapping turns the comma into a point before the band is worked out.
    EXPECT_EQ(none[0].ok->contact.frequency, "3.573");
    EXPECT_EQ(none[0].ok->contact.band, "80m");
    ASSERT_TRUE(none[1].ok);
    EXPECT_EQ(none[1].ok->contact.band, "80m");

    auto old = map_file(sample("header_lt.adi"));
    ASSERT_TRUE(old[0].ok);
    EXPECT_EQ(old[0].ok->contact.qso_utc, "1998-12-31 23:59");
    EXPECT_EQ(old[0].ok->contact.band, "20m");
    // The end mark inside the comment is covered by the field's length, so it does not end the
    // record.
    EXPECT_EQ(old[0].ok->contact.notes, "first <EOR> of the year");

    auto bytes = map_file(sample("utf8_bytes.adi"));
    ASSERT_TRUE(bytes[0].ok);
    EXPECT_EQ(bytes[0].ok->contact.notes, "Dob\u0159e, M\u00fcller \u2014 73");
    // The name takes 6 bytes in UTF-8 but has 4 letters, and the extras are written with the 4,
    // whichever way the file counted.
    EXPECT_EQ(bytes[0].ok->adif_extra, "<NAME:4>Ji\u0159\u00ed<QTH:5>Plze\u0148");  // lengths in code points

    auto latin = map_file(sample("latin1.adi"));
    ASSERT_TRUE(latin[0].ok);
    EXPECT_EQ(latin[0].ok->contact.notes, "Gr\u00fc\u00dfe, se\u00f1or");
    // The letter with the tilde is one byte in the file and two in our UTF-8 text. The length
    // stays 9 because it counts characters.
    EXPECT_EQ(latin[0].ok->adif_extra, "<QTH:9>S\u00e3o Paulo");

    auto ours = map_file(sample("our_export.adi"));
    ASSERT_EQ(ours.size(), 2u);
    ASSERT_TRUE(ours[0].ok && ours[1].ok);
    // The role follows from the parks: the first contact has only our own park and is Activator,
    // the second has only the other station's and is Hunter.
    EXPECT_EQ(columns(ours[0].ok->contact),
              columns(make({"2024-05-01 14:32", "N0CALL", "14.074", "20m", "FT8", "-10", "-12", "FN31", "", "", "", "",
                            "ADIF import", "Activator", "US-1234", "", ""})));
    EXPECT_EQ(ours[0].ok->adif_extra, "");
    EXPECT_EQ(columns(ours[1].ok->contact),
              columns(make({"2024-05-02 08:10", "EA4XYZ", "7.074", "40m", "FT8", "", "", "", "", "Ni\u00f1ez", "",
                            "\u00a1Hola! 73 \U0001F4FB", "ADIF import", "Hunter", "", "ES-0042", "Espa\u00f1a"})));

    auto adx = map_file(sample("sample.adx"));
    ASSERT_TRUE(adx[0].ok);
    EXPECT_EQ(adx[0].ok->contact.mode, "FT4");
    EXPECT_EQ(adx[0].ok->contact.band, "30m");
    // Fields from an XML log are kept in the same ADI tag form as those of an .adi file, so
    // adif_extra has one format for both.
    EXPECT_EQ(adx[0].ok->adif_extra, "<APP_XMLLOG_RATING:1>5<EPC:4>1234");
}

// Each case adds its fields to a head that is valid by itself and checks one column of the result.
// Where two fields compete, the table fixes the winner: FREQ 14.074 beats BAND 40m and gives 20m,
// and STATE "ny" beats the "ct" in front of the county.
TEST(AdifImport, FieldRules) {
    struct Case {
        // The number in a tag must match its value, spaces included: " fn31pr" counts 7 with its
        // leading space, which the mapping then trims. "ct,Hartford" yields a state, but "St.
        // Louis, City" stays whole although it has a comma too.
        const char* fields;
        // One of the keys of the map below, where "extra" stands for adif_extra. An unknown name
        // makes at() throw, which fails the test.
        const char* column;
        // PSK with psk31 gives PSK31, but JT65 with JT65A stays JT65, so a submode does not always
        // replace the mode. Another programme in MY_SIG, such as WWFF, sets no park and keeps both
        // of its fields in the extras. A field of length 0 is dropped from them.
        const char* want;
    } cases[] = {
        {"<COMMENT:5>short<NOTES:4>long", "notes", "short \u2022 long"},
        {"<NOTES:4>long", "notes", "long"},
        {"<MY_SIG:4>pota<MY_SIG_INFO:7>us-1234<POTA_REF:7>CA-0010", "pota_role", "Park-to-Park"},
        {"<MY_SIG:4>pota<MY_SIG_INFO:7>us-1234", "my_pota_ref", "US-1234"},
        {"<MY_SIG:4>WWFF<MY_SIG_INFO:8>KFF-1234", "pota_role", "Not POTA"},
        {"<MY_SIG:4>WWFF<MY_SIG_INFO:8>KFF-1234", "extra", "<MY_SIG:4>WWFF<MY_SIG_INFO:8>KFF-1234"},
        {"<CNTY:11>ct,Hartford<STATE:2>ny", "state", "NY"},
        {"<CNTY:11>ct,Hartford", "state", "CT"},
        {"<CNTY:15>St. Louis, City", "county", "St. Louis, City"},
        {"<MODE:3>PSK<SUBMODE:5>psk31", "mode", "PSK31"},
        {"<MODE:4>JT65<SUBMODE:5>JT65A", "mode", "JT65"},
        {"<MODE:5>other", "mode", "Other"},
        {"", "mode", "Other"},
        {"<FREQ:6>14.074<BAND:3>40m", "band", "20m"},
        {"<BAND:4>23CM", "band", "Other"},
        {"<BAND:4>70CM", "band", "70cm"},
        {"<GRIDSQUARE:7> fn31pr", "grid", "FN31PR"},
        {"<CALL:4>DUPE", "callsign", "W1AW"},  // the first CALL counts, the second is dropped
        {"<APP_X_Y:0><TX_PWR:3>100", "extra", "<TX_PWR:3>100"},
    };
    for (const auto& c : cases) {
        // The head has a callsign with a leading space and in lower case, and a time with seconds.
        // Every case thus also passes through trimming, upper-casing and the cut from 030405 to
        // 03:04.
        auto rec = adif::read_adif_record(std::string("<CALL:5> w1aw<QSO_DATE:8>20240102<TIME_ON:6>030405") + c.fields);
        ASSERT_TRUE(rec) << c.fields;
        auto m = adif::map_record(*rec);
        ASSERT_TRUE(m.ok) << c.fields << ": " << m.problem;
        const Contact& k = m.ok->contact;
        const std::map<std::string, std::string> got = {
            {"notes", k.notes}, {"pota_role", k.pota_role}, {"my_pota_ref", k.my_pota_ref}, {"state", k.state},
            {"county", k.county}, {"mode", k.mode}, {"band", k.band}, {"grid", k.grid}, {"callsign", k.callsign},
            {"extra", m.ok->adif_extra}};
        EXPECT_EQ(got.at(c.column), c.want) << c.fields;
        EXPECT_EQ(k.qso_utc, "2024-01-02 03:04");
    }
}

// A refused record leaves ok empty and puts the reason in problem, with the record's number and,
// for a bad value, the value itself. 2023 is no leap year, so 29 February is refused; hour 24 and
// a date with dashes are refused too. "W1 AW" loses its line end in trimming, but the space inside
// is not removed to make it fit.
TEST(AdifImport, UnreadableRecordsAreRefusedWithTheirNumber) {
    struct Case {
        const char* record;
        const char* problem;
    } cases[] = {
        {"<QSO_DATE:8>20240101<TIME_ON:4>1200", "Record 1: no callsign (CALL)"},
        {"<CALL:4>W1AW<TIME_ON:4>1200", "Record 1: no date (QSO_DATE)"},
        {"<CALL:4>W1AW<QSO_DATE:8>20240101", "Record 1: no time (TIME_ON)"},
        {"<CALL:4>W1AW<QSO_DATE:8>20230229<TIME_ON:4>1200",
         "Record 1: the date/time \"20230229 1200\" is not a date and time"},
        {"<CALL:4>W1AW<QSO_DATE:8>20230228<TIME_ON:4>2400",
         "Record 1: the date/time \"20230228 2400\" is not a date and time"},
        {"<CALL:4>W1AW<QSO_DATE:10>2023-02-28<TIME_ON:4>1200",
         "Record 1: the date/time \"2023-02-28 1200\" is not a date and time"},
        {"<CALL:6>W1 AW\n<QSO_DATE:8>20240101<TIME_ON:4>1200",
         "Record 1: the callsign \"W1 AW\" is not a callsign"},
        {"<CALL:4>W1AW<QSO_DATE:8>20240101<TIME_ON:4>1200<FREQ:8>14.0 MHz",
         "Record 1: the frequency \"14.0 MHz\" is not a number in MHz"},
    };
    for (const auto& c : cases) {
        // A record read by itself has number 1, hence "Record 1" in each message.
        auto rec = adif::read_adif_record(c.record);
        ASSERT_TRUE(rec) << c.record;
        auto m = adif::map_record(*rec);
        EXPECT_FALSE(m.ok) << c.record;
        EXPECT_EQ(m.problem, c.problem);
    }
    auto cut = map_file(sample("truncated.adi"));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_TRUE(cut[0].ok);
    // The cut leaves "01" as TIME_ON. The message names the cut as the reason, not a bad time,
    // because a value from a cut record says nothing about what was logged.
    EXPECT_EQ(cut[1].problem, "Record 2: the file ends before this record's end (<EOR>)");
}

// Call, band and mode must match without regard to case, and the times may lie up to 120 seconds
// apart on either side. Against 14:32, both 14:34 and 14:30:00 are seen, while 14:34:01 is 121
// seconds away and new. The date counts: the same minute a day later is new.
TEST(AdifImport, DuplicatesMatchCallBandModeWithinTwoMinutes) {
    adif::DuplicateIndex index;
    index.add("W1AW", "20m", "FT8", "2024-05-01 14:32");
    // A second time under the same call, band and mode. 17:59 can only match this one, so the
    // index has to keep several times for one key.
    index.add("W1AW", "20m", "FT8", "2024-05-01 18:00");
    // A time that cannot be read matches just the identical text. It must not count as near to a
    // real time.
    index.add("K1ABC", "40m", "CW", "not a time");
    struct Case {
        const char *call, *band, *mode, *utc;
        bool seen;
    } cases[] = {
        {"W1AW", "20m", "FT8", "2024-05-01 14:32", true},    {"w1aw", "20M", "ft8", "2024-05-01 14:34", true},
        {"W1AW", "20m", "FT8", "2024-05-01 14:30:00", true}, {"W1AW", "20m", "FT8", "2024-05-01 14:34:01", false},
        {"W1AW", "20m", "FT8", "2024-05-01 14:35", false},   {"W1AW", "40m", "FT8", "2024-05-01 14:32", false},
        {"W1AW", "20m", "CW", "2024-05-01 14:32", false},    {"W1AX", "20m", "FT8", "2024-05-01 14:32", false},
        {"W1AW", "20m", "FT8", "2024-05-01 17:59", true},    {"K1ABC", "40m", "CW", "not a time", true},
        {"K1ABC", "40m", "CW", "2024-05-01 14:32", false},   {"W1AW", "20m", "FT8", "2024-05-02 14:32", false},
    };
    for (const auto& c : cases) EXPECT_EQ(index.seen(c.call, c.band, c.mode, c.utc), c.seen) << c.call << " " << c.utc;

    // Importing the same file twice adds nothing the second time.
    const std::string file = sample("digital_mode.adi") ;
    adif::DuplicateIndex log;
    size_t added[2] = {0, 0};
    // add_if_new() both asks and records. The first pass accepts the two contacts, and the second
    // meets each of them again at a distance of zero. The ok test comes first because a refused
    // record has no contact to hand over.
    for (size_t pass = 0; pass < 2; ++pass)
        for (const auto& m : map_file(file))
            if (m.ok && log.add_if_new(m.ok->contact)) ++added[pass];
    EXPECT_EQ(added[0], 2u);
    EXPECT_EQ(added[1], 0u);
}

// Random logs as the store holds them -> export -> read -> map -> export gives the same file.
TEST(AdifImport, ExportReadMapExportGivesTheSameFile) {
    // The fixed seed repeats the same logs on each run with the same standard library. The
    // standard leaves the algorithm of uniform_int_distribution open, so another library may draw
    // other logs.
    std::mt19937 rng(20260314);
    // The list must not be empty, since size() - 1 would wrap around. Listing a value twice
    // doubles its chance.
    auto pick = [&](std::initializer_list<const char*> xs) {
        return std::string(xs.begin()[std::uniform_int_distribution<size_t>(0, xs.size() - 1)(rng)]);
    };
    auto number = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto two = [&](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    auto cols = std::make_shared<const std::vector<std::string>>(kTable);
    for (int round = 0; round < 40; ++round) {
        std::vector<Row> rows;  // newest first as rows() gives them; the order does not matter here
        // Both ends are included, so a log may have no contact at all. Its export must still be
        // read without an error.
        const int n = number(0, 30);
        for (int i = 0; i < n; ++i) {
            adif::ImportedContact ic;
            Contact& c = ic.contact;
            // Days stop at 28, which makes each date valid in February too. An invalid one would
            // be refused on the way back.
            c.qso_utc = std::to_string(number(1990, 2030)) + "-" + two(number(1, 12)) + "-" + two(number(1, 28)) + " " +
                        two(number(0, 23)) + ":" + two(number(0, 59));
            c.callsign = pick({"W1AW", "K1ABC/P", "VE3/G4XYZ", "JA1ZZZ", "2E0ABC"});
            c.frequency = pick({"", "14.074", "7.1", "146.52", "3.573", "1296.2"});
            // The band has to agree with the frequency, as the mapping takes it from FREQ and
            // would correct a random mismatch, which makes the second file differ. Without a
            // frequency the band travels in its own field.
            c.band = c.frequency.empty() ? pick({"Other", "20m", "70cm"}) : frequency_to_band(c.frequency);
            c.mode = pick({"FT8", "CW", "SSB", "FT4", "Other", "PSK31"});
            c.rst_sent = pick({"", "59", "-10", "599"});
            c.rst_received = pick({"", "57", "+03"});
            c.grid = pick({"", "FN31PR", "JO62"});
            c.state = pick({"", "CT", "NSW"});
            c.county = pick({"", "Hartford", "Ni\u00f1ez", "Miami-Dade"});
            // These texts hold an end mark, a tag, a line break and letters of several bytes. They
            // come back whole only if writer and reader agree on the lengths.
            c.notes = pick({"", "73 \U0001F4FB", "a <EOR> b", "Dob\u0159e; [exec] $x {y}", "line1\nline2", "\u00e9<b>"});
            c.my_pota_ref = pick({"", "", "US-1234", "US-1234,US-5678"});
            c.their_pota_ref = pick({"", "CA-0042"});
            c.country = pick({"", "United States of America", "Espa\u00f1a"});
            // The extras must look as the mapping writes them, with lengths in characters: the
            // APP_X_NOTE value has 4 characters in 6 bytes, one of them an opening bracket that
            // starts no tag.
            ic.adif_extra = pick({"", "<TX_PWR:3>100", "<APP_X_NOTE:4>\u00e9\u00e9<b<QSL_RCVD:1>Y", "<NAME:4>Ji\u0159\u00ed"});
            rows.push_back(row_of(ic, i + 1));
        }
        adif::ExportReport first_report, second_report;
        const std::string first = adif::document(rows, "\r\n", "Halvoran Amateur Radio Logbook", &first_report);
        EXPECT_EQ(first_report.without_date, 0u);

        auto log = adif::read_adif(first);
        ASSERT_FALSE(log.error);
        ASSERT_EQ(log.records.size(), rows.size());
        std::vector<Row> again;
        for (const auto& rec : log.records) {
            auto m = adif::map_record(rec);
            ASSERT_TRUE(m.ok) << m.problem;
            // The file runs from oldest to newest, so inserting at the front restores newest
            // first. The ids rise in file order, which keeps contacts of the same minute in their
            // order on the second export.
            again.insert(again.begin(), row_of(*m.ok, static_cast<long long>(again.size() + 1)));
        }
        // The files are compared, not the contacts: the mapping sets lookup_source to "ADIF
        // import", which the random contacts never had set.
        ASSERT_EQ(adif::document(again, "\r\n", "Halvoran Amateur Radio Logbook", &second_report), first) << "round " << round;
    }
}
