/*
 * Holds the ADIF export to its exact text: tag order, lengths, record order and the counts of
 * dates and times left out. Some tests store contacts in a temporary database and export
 * db.rows(), so storage and export are checked together. Others build a Row by hand and pass it to
 * adif::record, which gives control over null, empty and absent columns.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "adif/adif.h"
#include "app/constants.h"
#include "support/temp_dir.h"

namespace {

// Position matters: make_row puts each value at the index of its name. adif_extra is not in the
// list, so a test that needs it builds its own columns.
const std::vector<std::string> kColumns = {
    "id",    "qso_utc", "callsign", "frequency", "band",          "mode",      "rst_sent",
    "rst_received", "grid", "state", "county", "fips", "notes", "lookup_source", "created_at",
    "pota_role", "my_pota_ref", "their_pota_ref", "country"};

// A full row of the table with the given columns set; every other column null.
Row make_row(std::initializer_list<std::pair<const char*, const char*>> set) {
    auto cols = std::make_shared<const std::vector<std::string>>(kColumns);
    // Each slot starts as nullopt, which stands for null; a "" passed in the set becomes an empty
    // string instead. A name that is not in kColumns matches no slot and is dropped without an
    // error.
    std::vector<std::optional<std::string>> vals(kColumns.size());
    for (const auto& [name, value] : set)
        for (size_t i = 0; i < kColumns.size(); ++i)
            if (kColumns[i] == name) vals[i] = value;
    return Row(cols, std::move(vals));
}

Contact contact(std::string utc, std::string call) {
    Contact c;
    c.qso_utc = std::move(utc);
    c.callsign = std::move(call);
    return c;
}

}  // namespace

// One my_pota_ref yields three tags, while lookup_source, pota_role and fips are set but yield
// none.
TEST(Adif, ExampleContactLineByteForByte) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    Contact c = contact("2024-05-01 14:32", "N0CALL");
    c.frequency = "14.074";
    c.band = "20m";
    c.mode = "FT8";
    c.rst_sent = "-10";
    c.rst_received = "-12";
    c.grid = "FN31";
    c.my_pota_ref = "US-1234";
    c.lookup_source = "automatic/manual";
    c.pota_role = "Activator";
    c.fips = "12345";  // not exported
    db.add(c);
    EXPECT_EQ(adif::document(db.rows(), "\n", APP_NAME),
              "<ADIF_VER:5>3.1.4<PROGRAMID:30>Halvoran Amateur Radio Logbook<EOH>\n"
              "<QSO_DATE:8>20240501<TIME_ON:4>1432<CALL:6>N0CALL<FREQ:6>14.074<BAND:3>20m<MODE:3>FT8"
              "<RST_SENT:3>-10<RST_RCVD:3>-12<GRIDSQUARE:4>FN31<MY_POTA_REF:7>US-1234<MY_SIG:4>POTA"
              "<MY_SIG_INFO:7>US-1234<EOR>\n");
}

TEST(Adif, EmptyLogIsTheHeaderLineAlone) {
    EXPECT_EQ(adif::document({}, "\r\n", APP_NAME), "<ADIF_VER:5>3.1.4<PROGRAMID:30>Halvoran Amateur Radio Logbook<EOH>\r\n");
#ifdef _WIN32
    EXPECT_EQ(adif::kLineEnd, "\r\n");
#else
    EXPECT_EQ(adif::kLineEnd, "\n");
#endif
}

// A park reference writes its three tags together, own park before the other one, and an empty
// reference drops its whole triple.
TEST(Adif, ParkTriplesSitBetweenCountryAndComment) {
    struct Case {
        const char* mine;
        const char* theirs;
        const char* want;
    } cases[] = {
        {"", "", "<CALL:2>K1<COUNTRY:3>USA<COMMENT:2>hi<EOR>"},
        {"US-1", "", "<CALL:2>K1<COUNTRY:3>USA<MY_POTA_REF:4>US-1<MY_SIG:4>POTA<MY_SIG_INFO:4>US-1<COMMENT:2>hi<EOR>"},
        {"", "CA-22", "<CALL:2>K1<COUNTRY:3>USA<POTA_REF:5>CA-22<SIG:4>POTA<SIG_INFO:5>CA-22<COMMENT:2>hi<EOR>"},
        {"US-1", "CA-22",
         "<CALL:2>K1<COUNTRY:3>USA<MY_POTA_REF:4>US-1<MY_SIG:4>POTA<MY_SIG_INFO:4>US-1"
         "<POTA_REF:5>CA-22<SIG:4>POTA<SIG_INFO:5>CA-22<COMMENT:2>hi<EOR>"},
    };
    for (const auto& c : cases) {
        Row r = make_row({{"callsign", "K1"}, {"country", "USA"}, {"notes", "hi"}, {"my_pota_ref", c.mine},
                          {"their_pota_ref", c.theirs}});
        EXPECT_EQ(adif::record(r), c.want) << "mine '" << c.mine << "' theirs '" << c.theirs << "'";
    }
}

// Tag order is fixed by the export, not by the table: country is the last column here, but its tag
// comes before COMMENT. The values of id, fips, lookup_source, created_at and pota_role must not
// appear.
TEST(Adif, EveryFieldInOrderAndUnexportedColumnsLeftOut) {
    Row r = make_row({{"id", "7"}, {"qso_utc", "2025-12-31 23:59"}, {"callsign", "W1AW"}, {"frequency", "3.573"},
                      {"band", "Other"}, {"mode", "CW"}, {"rst_sent", "599"}, {"rst_received", "579"},
                      {"grid", "FN31pr"}, {"state", "CT"}, {"county", "Hartford"}, {"fips", "09003"},
                      {"notes", "n"}, {"lookup_source", "automatic/manual"}, {"created_at", "2025-12-31 23:59:59"},
                      {"pota_role", "Hunter"}, {"country", "United States"}});
    EXPECT_EQ(adif::record(r),
              "<QSO_DATE:8>20251231<TIME_ON:4>2359<CALL:4>W1AW<FREQ:5>3.573<BAND:5>Other<MODE:2>CW"
              "<RST_SENT:3>599<RST_RCVD:3>579<GRIDSQUARE:6>FN31pr<STATE:2>CT<CNTY:8>Hartford"
              "<COUNTRY:13>United States<COMMENT:1>n<EOR>");
}

TEST(Adif, LengthCountsCodePointsNotBytes) {
    // Some literals are split before an "e" because a hex escape takes in the hex digits that
    // follow it; "\x99e" would be read as one escape.
    const std::pair<const char*, size_t> cases[] = {
        {"", 0}, {"abc", 3}, {"Bexar", 5}, {"Dob\xC5\x99" "e", 5} /* Dobře: 6 bytes */,
        {"\xE2\x80\x94", 1} /* em dash */, {"\xF0\x9F\x93\xBB" "x", 2} /* radio emoji, x */};
    for (const auto& [text, n] : cases) EXPECT_EQ(adif::code_points(text), n) << text;

    // "Niñez" takes 6 bytes but 5 code points, so the tag says 5.
    Row r = make_row({{"callsign", "K1"}, {"county", "Ni\xC3\xB1" "ez"}});  // Niñez
    EXPECT_EQ(adif::record(r), "<CALL:2>K1<CNTY:5>Ni\xC3\xB1" "ez<EOR>");
    // The length tells a reader where the value ends, so <, > and : go out unescaped.
    EXPECT_EQ(adif::tag("COMMENT", "a<b>:c"), "<COMMENT:6>a<b>:c");
    EXPECT_EQ(adif::tag("COMMENT", ""), "");
}

// With the separators removed, "2024-05-01 14:32:59" becomes 20240501143259; the first 8 digits
// are the date, the next 4 the time, and the last 2 are not used.
TEST(Adif, DateAndTimeAreCutFromTheCompactForm) {
    struct Case {
        const char* utc;
        const char* want;
    } cases[] = {
        {"2024-05-01 14:32", "<QSO_DATE:8>20240501<TIME_ON:4>1432"},
        {"2024-05-01 14:32:59", "<QSO_DATE:8>20240501<TIME_ON:4>1432"},  // seconds fall outside
        {"2024-05-01", "<QSO_DATE:8>20240501"},                           // empty time piece left out
    };
    for (const auto& c : cases) {
        Row r = make_row({{"qso_utc", c.utc}, {"callsign", "K1"}});
        EXPECT_EQ(adif::record(r), std::string(c.want) + "<CALL:2>K1<EOR>") << "qso_utc '" << c.utc << "'";
    }
    EXPECT_EQ(adif::compact_time("2024-05-01 14:32:07"), "20240501143207");
}

// Insert order differs from time order, so sorting by id alone would fail. The two contacts at
// 10:00 are told apart by id, B2 before C3.
TEST(Adif, RecordsOldestFirstAndEqualTimesByLowerIdFirst) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    db.add(contact("2024-05-02 10:00", "B2"));  // id 1
    db.add(contact("2024-05-01 09:00", "A1"));  // id 2
    db.add(contact("2024-05-02 10:00", "C3"));  // id 3, same time as id 1
    db.add(contact("", "D4"));                  // id 4, undated: sorts first
    std::string doc = adif::document(db.rows(), "\n", APP_NAME);
    std::vector<std::string> calls;
    // "<CALL:2>" is 8 characters long, so the call starts at p + 8, and stepping by 8 keeps find
    // from returning the same tag forever. Only calls of two characters are found.
    for (size_t p = 0; (p = doc.find("<CALL:2>", p)) != std::string::npos; p += 8) calls.push_back(doc.substr(p + 8, 2));
    EXPECT_EQ(calls, (std::vector<std::string>{"D4", "A1", "B2", "C3"}));
}

TEST(Adif, ColumnsAnOldTableLacksReadAsEmpty) {
    auto cols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"id", "qso_utc", "callsign"});
    Row r(cols, {std::string("1"), std::string("2020-01-02 03:04"), std::string("K1")});
    EXPECT_EQ(adif::record(r), "<QSO_DATE:8>20200102<TIME_ON:4>0304<CALL:2>K1<EOR>");
}

TEST(Adif, CheckedExportLeavesOutDatesAndTimesThatAreNoAdifValues) {
    struct Case {
        const char* utc;
        const char* want;
        // Expected counts for one record. An unreadable date drops the time as well but counts
        // only under without_date: "2026-02-30 10:00" gives 1 and 0. A good date with no usable
        // time gives 0 and 1.
        size_t without_date, without_time;
    } cases[] = {
        {"2024-05-01 14:32", "<QSO_DATE:8>20240501<TIME_ON:4>1432", 0, 0},
        {"2024-05-01 14:32:59", "<QSO_DATE:8>20240501<TIME_ON:4>1432", 0, 0},
        {"2024-02-29 00:00", "<QSO_DATE:8>20240229<TIME_ON:4>0000", 0, 0},
        {"2024-05-01", "<QSO_DATE:8>20240501", 0, 1},
        {"2024-05-01 99:99", "<QSO_DATE:8>20240501", 0, 1},
        {"yesterday", "", 1, 0},
        {"", "", 1, 0},
        {"2026-02-30 10:00", "", 1, 0},
        {"2026-13-45 99:99", "", 1, 0},
        {"1929-12-31 10:00", "", 1, 0},
        {"2024-5-1 9:05", "", 1, 0},
    };
    for (const auto& c : cases) {
        // Counts add up across the records that share a report, so each case starts with a new
        // one.
        adif::ExportReport report;
        Row r = make_row({{"qso_utc", c.utc}, {"callsign", "K1"}});
        EXPECT_EQ(adif::record(r, &report), std::string(c.want) + "<CALL:2>K1<EOR>") << c.utc;
        EXPECT_EQ(report.without_date, c.without_date) << c.utc;
        EXPECT_EQ(report.without_time, c.without_time) << c.utc;
    }
    adif::ExportReport report;
    std::vector<Row> rows = {make_row({{"qso_utc", "bad"}, {"callsign", "A1"}}),
                             make_row({{"qso_utc", "2024-01-01 10:00"}, {"callsign", "B2"}}),
                             make_row({{"qso_utc", ""}, {"callsign", "C3"}})};
    // The input runs from highest to lowest qso_utc as text ("bad", then the 2024 date, then ""),
    // and the document comes out the other way round. A contact without a readable date is still
    // written.
    EXPECT_EQ(adif::document(rows, "\n", APP_NAME, &report),
              "<ADIF_VER:5>3.1.4<PROGRAMID:30>Halvoran Amateur Radio Logbook<EOH>\n<CALL:2>C3<EOR>\n"
              "<QSO_DATE:8>20240101<TIME_ON:4>1000<CALL:2>B2<EOR>\n<CALL:2>A1<EOR>\n");
    EXPECT_EQ(adif::export_status(report),
              "ADIF export complete \u2022 2 contacts with an unreadable date written without QSO_DATE");
    EXPECT_EQ(adif::export_status({}), "ADIF export complete");
    // The two values are the date count and the time count. A count of 1 takes "contact", 2 takes
    // "contacts", and a zero count adds no part.
    EXPECT_EQ(adif::export_status({1, 1}),
              "ADIF export complete \u2022 1 contact with an unreadable date written without QSO_DATE \u2022 1 contact "
              "with an unreadable time written without TIME_ON");
}

TEST(Adif, KeptFieldsOfAnImportAreWrittenAfterOurs) {
    auto cols = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"id", "qso_utc", "callsign", "notes", "adif_extra"});
    // adif_extra holds text that is already tagged, and it goes in unchanged after COMMENT and
    // before <EOR>.
    Row r(cols, {std::string("1"), std::string("2020-01-02 03:04"), std::string("K1"), std::string("n"),
                 std::string("<TX_PWR:3>100<APP_X_Y:2>\xC3\xA9z")});
    EXPECT_EQ(adif::record(r), "<QSO_DATE:8>20200102<TIME_ON:4>0304<CALL:2>K1<COMMENT:1>n<TX_PWR:3>100<APP_X_Y:2>\xC3\xA9z<EOR>");
    Row null_extra(cols, {std::string("1"), std::string("2020-01-02 03:04"), std::string("K1"), std::nullopt, std::nullopt});
    EXPECT_EQ(adif::record(null_extra), "<QSO_DATE:8>20200102<TIME_ON:4>0304<CALL:2>K1<EOR>");
}
