// The services' replies read from saved bodies, and the request texts.
#include <gtest/gtest.h>

#include "qslservices/service_replies.h"
#include "qslservices/tqsl_result.h"

using namespace qslservices;

namespace {
// The header ends at <eoh> and each record at <eor>. The length in a tag bounds its value, so
// CNTY:12 takes exactly MA,MIDDLESEX and the newline after it is no part of it. The header counts
// three records, but the third has QSL_RCVD N, so the number of confirmations must come from the
// records themselves. The second record carries a submode, state and county that the first one
// lacks.
const char* kReport =
    "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<APP_LoTW_LASTQSL:19>2024-05-10 11:22:33\n"
    "<APP_LoTW_NUMREC:1>3\n<eoh>\n"
    "<APP_LoTW_OWNCALL:5>TE1ST\n<CALL:5>DL1AB\n<BAND:3>20M\n<MODE:2>CW\n<APP_LoTW_MODEGROUP:2>CW\n"
    "<QSO_DATE:8>20240501\n<TIME_ON:6>143200\n<QSL_RCVD:1>Y\n<QSLRDATE:8>20240509\n<DXCC:3>230\n"
    "<GRIDSQUARE:6>JO62QM\n<CQZ:2>14\n<ITUZ:2>28\n<eor>\n"
    "<CALL:5>K1XYZ\n<BAND:3>20M\n<MODE:4>MFSK\n<SUBMODE:3>FT4\n<APP_LoTW_MODEGROUP:4>DATA\n"
    "<QSO_DATE:8>20240502\n<TIME_ON:6>100000\n<QSL_RCVD:1>Y\n<QSLRDATE:8>20240510\n<STATE:2>MA\n"
    "<CNTY:12>MA,MIDDLESEX\n<eor>\n"
    "<CALL:5>W1NOT\n<BAND:3>20M\n<MODE:3>SSB\n<QSO_DATE:8>20240503\n<TIME_ON:4>1200\n<QSL_RCVD:1>N\n<eor>\n";
}

TEST(LotwReport, ReadsConfirmationsAndTheLastQslDate) {
    auto r = parse_lotw_report(kReport);
    ASSERT_FALSE(r.error) << *r.error;
    // The date comes unchanged from the header field APP_LoTW_LASTQSL. It has the form that
    // lotw_report_url takes for its since value, so it can go straight into the next request.
    EXPECT_EQ(r.last_qsl, "2024-05-10 11:22:33");
    ASSERT_EQ(r.confirmations.size(), 2u) << "the unconfirmed record is passed over";
    const auto& a = r.confirmations[0];
    EXPECT_EQ(a.callsign, "DL1AB");
    EXPECT_EQ(a.mode_group, "CW");
    // TIME_ON is 143200 in the report, and it must give the same second as the four-digit 1432.
    EXPECT_EQ(a.start, adif_seconds("20240501", "1432"));
    EXPECT_EQ(a.received_date, "20240509");
    EXPECT_EQ(a.grid, "JO62QM");
    EXPECT_EQ(a.cq_zone, 14);
    EXPECT_EQ(a.itu_zone, 28);
    EXPECT_EQ(a.dxcc, 230);
    const auto& b = r.confirmations[1];
    // Mode and submode are kept apart as reported. The matching needs both to find a contact that
    // was logged simply as FT4.
    EXPECT_EQ(b.mode, "MFSK");
    EXPECT_EQ(b.submode, "FT4");
    EXPECT_EQ(b.state, "MA");
    EXPECT_EQ(b.county, "MA,MIDDLESEX");
}

TEST(LotwReport, PagesThatAreNoReportAreALoginError) {
    // A login page, another HTML page, an empty body and plain text have no report header in
    // common, and they get the same message. The header decides, not the number of records, as the
    // check after the loop shows.
    for (const char* body : {"<html><body>Username/password incorrect</body></html>",
                             "<!DOCTYPE html>\n<html><head><title>LoTW</title></head></html>", "", "just text"}) {
        auto r = parse_lotw_report(body);
        // The error must be present before the next line reads through it.
        ASSERT_TRUE(r.error) << body;
        EXPECT_EQ(*r.error, kLotwLoginRefused);
        EXPECT_TRUE(r.confirmations.empty());
    }
    // A report with no records is a report.
    EXPECT_FALSE(parse_lotw_report("<APP_LoTW_NUMREC:1>0\n<eoh>\n").error);
}

TEST(LotwReport, AddressCarriesEveryQueryValueEncoded) {
    // An unencoded & or = in the password would begin a new parameter or value, so "p&ss w=rd/ü"
    // travels as p%26ss%20w%3Drd%2F%C3%BC. A blank becomes %20, not a plus sign, and ü becomes its
    // two UTF-8 bytes. The colons of the time are encoded as well.
    EXPECT_EQ(lotw_report_url("https://h/lotwreport.adi", "te1st", "p&ss w=rd/ü", "2024-05-10 11:22:33", "TE1ST"),
              "https://h/lotwreport.adi?login=te1st&password=p%26ss%20w%3Drd%2F%C3%BC&qso_query=1&qso_qsl=yes"
              "&qso_qslsince=2024-05-10%2011%3A22%3A33&qso_owncall=TE1ST&qso_mydetail=yes");
    // With no earlier date the qso_qslsince parameter is left out altogether instead of being sent
    // empty.
    EXPECT_EQ(lotw_report_url("https://h/r", "a", "b", "", "C"),
              "https://h/r?login=a&password=b&qso_query=1&qso_qsl=yes&qso_owncall=C&qso_mydetail=yes");
}

TEST(QrzLogbookReply, ReadsEachKindOfReply) {
    // RESULT=FAIL covers several outcomes, so the reason text tells them apart: a duplicate, a
    // wrong station_callsign, or else a general failure. The reason is percent-decoded, so
    // band%2Ffreq reads band/freq. A body that is no such reply at all still counts as failed,
    // with a reason supplied by the parser.
    struct Case {
        const char* body;
        QrzReply::Kind kind;
        const char* log_id;
        const char* reason;
    } cases[] = {
        {"RESULT=OK&LOGID=130877825&COUNT=1", QrzReply::ok, "130877825", ""},
        {"RESULT=FAIL&REASON=Unable to add QSO to database: duplicate&EXTENDED=", QrzReply::duplicate, "",
         "Unable to add QSO to database: duplicate"},
        {"RESULT=AUTH&REASON=invalid api key&EXTENDED=", QrzReply::auth, "", "invalid api key"},
        {"RESULT=FAIL&REASON=wrong station_callsign for this logbook TE1ST", QrzReply::wrong_call, "",
         "wrong station_callsign for this logbook TE1ST"},
        {"RESULT=FAIL&REASON=missing band%2Ffreq", QrzReply::failed, "", "missing band/freq"},
        {"<html>proxy error</html>", QrzReply::failed, "", "the reply was not from the QRZ Logbook API"},
    };
    for (const auto& c : cases) {
        auto r = parse_qrz_reply(c.body);
        EXPECT_EQ(r.kind, c.kind) << c.body;
        EXPECT_EQ(r.log_id, c.log_id) << c.body;
        EXPECT_EQ(r.reason, c.reason) << c.body;
        // Only a refused key or a wrong logbook stops the run, because the contacts after it would
        // meet the same refusal. A duplicate or a missing field concerns a single contact.
        EXPECT_EQ(r.stops_run(), c.kind == QrzReply::auth || c.kind == QrzReply::wrong_call);
    }
    // The fields keep the order they are given in. Letters, digits and the hyphen pass unchanged,
    // while <, : and > of the ADIF text become %3C, %3A and %3E.
    EXPECT_EQ(form_encode({{"KEY", "AB-12"}, {"ACTION", "INSERT"}, {"ADIF", "<CALL:4>K1AB<eor>"}}),
              "KEY=AB-12&ACTION=INSERT&ADIF=%3CCALL%3A4%3EK1AB%3Ceor%3E");
}

TEST(EqslReply, ReadsResultErrorAndWarningLines) {
    const char* page =
        "<HTML><BODY>\n<CENTER>Received: 1 record</CENTER><BR>\nResult: 1 out of 1 records added<BR>\n"
        "Warning: Y=2024 M=05 D=01 DL1AB 20M CW Bad record: Duplicate<BR>\n</BODY></HTML>";
    // Only the lines that begin with Result, Warning or Error are kept, without their tags;
    // "Received: 1 record" is dropped.
    auto m = eqsl_messages(page);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], "Result: 1 out of 1 records added");
    EXPECT_EQ(m[1], "Warning: Y=2024 M=05 D=01 DL1AB 20M CW Bad record: Duplicate");
    // The warning does not spoil the upload, because the result line reports one record added.
    EXPECT_TRUE(eqsl_upload_taken(m));
    // Here the message follows a tag on the same line, so it must be found after the markup is
    // removed and not just at the start of a raw line.
    auto bad = eqsl_messages("<html>Error: No match on eQSL_User/eQSL_Pswd<br></html>");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0], "Error: No match on eQSL_User/eQSL_Pswd");
    EXPECT_FALSE(eqsl_upload_taken(bad));
    EXPECT_FALSE(eqsl_upload_taken(eqsl_messages("Result: 0 out of 1 records added<BR>")));
}

TEST(EqslReply, FindsTheInboxFileLink) {
    // The links below are resolved against this address: its port is kept, its query is dropped,
    // and its folder is /qslcard/.
    const std::string url = "https://h:1/qslcard/DownloadInBox.cfm?UserName=a";
    // The two dots climb from /qslcard/ to the root, which gives /downloadedfiles/x1.adi.
    EXPECT_EQ(eqsl_inbox_file_link("<a href=\"../downloadedfiles/x1.adi\">.ADI file</A>", url),
              "https://h:1/downloadedfiles/x1.adi");
    // Tag, attribute and file ending may be in capitals and the quotes may be single. A leading
    // slash starts at the root of the host.
    EXPECT_EQ(eqsl_inbox_file_link("<A HREF='/f/x.ADI'>", url), "https://h:1/f/x.ADI");
    EXPECT_EQ(eqsl_inbox_file_link("<a href=\"y.adi\">", url), "https://h:1/qslcard/y.adi");
    // An absolute link with another scheme and port than the page gives an empty string, just like
    // a page that holds no link.
    EXPECT_EQ(eqsl_inbox_file_link("<a href=\"http://h/x.adi\">", url), "");
    EXPECT_EQ(eqsl_inbox_file_link("<html>Error: You have no log entries</html>", url), "");
}

TEST(TqslResult, ReadsTheExitCodeAndTheFinalStatusLine) {
    // The exit code and the number in brackets on the final status line have to agree: code 0
    // beside "(2)" is unknown and marks nothing. Output without such a line is unknown too. The
    // contacts are marked as sent for 8 and 9 as well as for 0.
    struct Case {
        int code;
        const char* out;
        TqslResult::Kind kind;
        bool marks;
    } cases[] = {
        {0, "Attempting to upload one QSO\nFinal Status: Success(0)\n", TqslResult::success, true},
        {8, "No records to upload\nFinal Status: No QSOs were uploaded(8)", TqslResult::nothing_to_do, true},
        {9, "Final Status: Some QSOs suppressed(9)", TqslResult::some_suppressed, true},
        {2, "Final Status: Upload Rejected(2)", TqslResult::rejected, false},
        {10, "Location not found\nFinal Status: Command syntax error(10)", TqslResult::command_error, false},
        {11, "Final Status: LoTW Connection Failed(11)", TqslResult::no_connection, false},
        {0, "Final Status: Upload Rejected(2)", TqslResult::unknown, false},  // disagreeing: no success
        {255, "Unable to initialize GTK+", TqslResult::unknown, false},
    };
    for (const auto& c : cases) {
        auto r = read_tqsl_result(c.code, c.out);
        EXPECT_EQ(r.kind, c.kind) << c.out;
        EXPECT_EQ(r.marks_sent(), c.marks) << c.out;
    }
    // The final status line is recognised behind a time stamp and taken out of the messages, while
    // the other line keeps its own stamp.
    auto r = read_tqsl_result(10, "17:00:01: Error: Station location \"X\" not found\n12:00 Final Status: Command syntax error(10)\n");
    EXPECT_EQ(r.final_status, "Command syntax error(10)");
    EXPECT_EQ(r.messages, "17:00:01: Error: Station location \"X\" not found");
    // The arguments form a list, one string each, so a location with blanks and quotes needs no
    // quoting. The location must directly follow -l, and the file comes last.
    EXPECT_EQ(tqsl_arguments("/usr/bin/tqsl", "Home \"Q\" ü", "/t/a b.adi"),
              (std::vector<std::string>{"/usr/bin/tqsl", "-x", "-d", "-u", "-a", "compliant", "-l", "Home \"Q\" ü",
                                        "/t/a b.adi"}));
    // The first non-empty path wins, in the order of the arguments, and blanks around it are
    // trimmed. The last flag matters only when the three paths are empty: true gives the usual
    // Windows install path and false gives an empty string, which upload_with_tqsl reports as not
    // found.
    EXPECT_EQ(choose_tqsl(" /opt/tqsl ", "/env/tqsl", "/usr/bin/tqsl", false), "/opt/tqsl");
    EXPECT_EQ(choose_tqsl("", "/env/tqsl", "/usr/bin/tqsl", false), "/env/tqsl");
    EXPECT_EQ(choose_tqsl("", "", "/usr/bin/tqsl", false), "/usr/bin/tqsl");
    EXPECT_EQ(choose_tqsl("", "", "", true), "C:\\Program Files (x86)\\TrustedQSL\\tqsl.exe");
    EXPECT_EQ(choose_tqsl("", "", "", false), "");
}
