/*
 * Checks the CSV export byte by byte: how one value is quoted, which columns the header names, and
 * in what order rows are written. Stored contacts are read back through db.rows() and handed to
 * csv_export::document, whose header follows the table's own columns. One test first builds an
 * older table through a raw connection, then lets Database bring it up to date.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "adif/csv_export.h"
#include "support/temp_dir.h"

namespace {

// The UTF-8 byte order mark, expected even ahead of an empty log.
const char* kBom = "\xEF\xBB\xBF";
const char* kFullHeader =
    "id,qso_utc,callsign,frequency,band,mode,rst_sent,rst_received,grid,state,county,fips,notes,"
    "lookup_source,created_at,pota_role,my_pota_ref,their_pota_ref,country,adif_extra,dxcc,entity,continent,"
    "cq_zone,itu_zone\r\n";

// ASSERT_EQ may only be used in a function that returns void; a failure here ends this helper, not
// the test that called it.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

}  // namespace

// Commas, double quotes, carriage returns and line feeds force quotes, and inner quotes are
// doubled, so a lone " becomes four. Blanks, semicolons and apostrophes do not.
TEST(CsvExport, QuotesOnlyWhatNeedsIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"\"", "\"\"\"\""},
        {" leading and trailing ", " leading and trailing "},
        {"semi;colon'tick", "semi;colon'tick"},
        {"Dob\xC5\x99" "e", "Dob\xC5\x99" "e"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(csv_export::field(in), want) << in;
}

// No row means no column list to take the header from, so two fixed names are written.
TEST(CsvExport, EmptyLogIsBomAndTwoColumnHeader) {
    EXPECT_EQ(csv_export::document({}), std::string(kBom) + "qso_utc,callsign\r\n");
}

TEST(CsvExport, EveryColumnNewestFirstEqualTimesHigherIdFirst) {
    TempDir dir;
    Database db((dir / "logbook.db").string());
    Contact a;
    a.qso_utc = "2024-05-02 10:00";
    a.callsign = "B2";
    a.notes = "worked, then \"lost\"\r\nagain";
    a.band = "20m";
    db.add(a);  // id 1
    Contact b;
    b.qso_utc = "2024-05-01 09:00";
    b.callsign = "A1";
    db.add(b);  // id 2
    Contact c = a;
    c.callsign = "C3";
    c.notes = "";
    db.add(c);  // id 3, same time as id 1
    // A null column (a row stored by an older program) is an empty value.
    exec(db.conn(), "UPDATE qsos SET mode=NULL, created_at='2024-06-01 00:00:00' WHERE 1");

    std::string doc = csv_export::document(db.rows());
    // Row 3 comes before row 1 because equal times go by higher id. The line break in the notes of
    // row 1 stays inside the quotes, so that record runs over two lines.
    EXPECT_EQ(doc, std::string(kBom) + kFullHeader +
                       "3,2024-05-02 10:00,C3,,20m,,,,,,,,,,2024-06-01 00:00:00,,,,,,,,,,\r\n"
                       "1,2024-05-02 10:00,B2,,20m,,,,,,,,\"worked, then \"\"lost\"\"\r\nagain\",,"
                       "2024-06-01 00:00:00,,,,,,,,,,\r\n"
                       "2,2024-05-01 09:00,A1,,,,,,,,,,,,2024-06-01 00:00:00,,,,,,,,,,\r\n");
}

TEST(CsvExport, HeaderOfAMigratedOldTableKeepsTableOrder) {
    TempDir dir;
    std::string path = (dir / "logbook.db").string();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        exec(raw,
             "CREATE TABLE qsos (id INTEGER PRIMARY KEY, qso_utc TEXT NOT NULL, callsign TEXT NOT NULL,"
             " frequency TEXT, band TEXT, mode TEXT, rst_sent TEXT, rst_received TEXT, grid TEXT, state TEXT,"
             " county TEXT, fips TEXT, notes TEXT, lookup_source TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
             " country TEXT);"
             "INSERT INTO qsos (qso_utc, callsign, band, notes, created_at, country)"
             " VALUES ('2020-01-01 00:00', 'K1OLD', '40m', NULL, '2020-01-01 00:00:01', 'Canada');");
        sqlite3_close(raw);
    }
    Database db(path);  // adds pota_role, my_pota_ref, their_pota_ref at the end
    // country stays ahead of pota_role, where a new table has it after their_pota_ref; the header
    // follows the table, not a fixed list.
    EXPECT_EQ(csv_export::document(db.rows()),
              std::string(kBom) +
                  "id,qso_utc,callsign,frequency,band,mode,rst_sent,rst_received,grid,state,county,fips,notes,"
                  "lookup_source,created_at,country,pota_role,my_pota_ref,their_pota_ref,adif_extra,dxcc,entity,"
                  "continent,cq_zone,itu_zone\r\n"
                  "1,2020-01-01 00:00,K1OLD,,40m,,,,,,,,,,2020-01-01 00:00:01,Canada,,,,,,,,,\r\n");
}
