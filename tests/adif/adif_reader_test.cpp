// The ADIF reader on hand-made files in the shapes other programs write (tests/data/adif/), on
// input that is no ADIF, and on hostile values.
#include <gtest/gtest.h>

#include <atomic>

#include "adif/adif_reader.h"
#include "adif/adif_import.h"
#include "support/temp_dir.h"

namespace {

// The result is a new string each time. read_adif() can take it as a temporary, since its records
// hold their own text, but an AdifReader needs a string that outlives it.
std::string sample(const std::string& name) { return read_file(std::string(LOGBOOK_TEST_DATA_DIR) + "/adif/" + name); }

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps order and repeated names, so a comparison also covers the sequence of the fields and finds
// one too many.
Pairs pairs(const std::vector<adif::AdifField>& fields) {
    Pairs out;
    for (const auto& f : fields) out.emplace_back(f.name, f.value);
    return out;
}

std::string value(const adif::AdifRecord& r, const char* name) {
    const std::string* v = r.find(name);
    return v ? *v : "<absent>";
}

}  // namespace

TEST(AdifReader, DigitalModeProgramFileWithLowerCaseTagsAndCrLf) {
    auto log = adif::read_adif(sample("digital_mode.adi"));
    ASSERT_FALSE(log.error);
    EXPECT_TRUE(log.has_header);
    EXPECT_EQ(pairs(log.header), (Pairs{{"ADIF_VER", "3.1.1"}, {"PROGRAMID", "DIGIMODE"}, {"PROGRAMVERSION", "2.6.1"}}));
    ASSERT_EQ(log.records.size(), 2u);
    // Tag names come out in upper case, but values stay as the file has them: the locator keeps
    // its small letters and the time its seconds. MODE and SUBMODE are still separate here;
    // joining them is the work of map_record().
    EXPECT_EQ(pairs(log.records[0].fields),
              (Pairs{{"CALL", "K1ABC"}, {"GRIDSQUARE", "FN42"}, {"MODE", "MFSK"}, {"SUBMODE", "FT4"},
                     {"RST_SENT", "-08"}, {"RST_RCVD", "-14"}, {"QSO_DATE", "20240501"}, {"TIME_ON", "143215"},
                     {"QSO_DATE_OFF", "20240501"}, {"TIME_OFF", "143300"}, {"BAND", "20m"}, {"FREQ", "14.081234"},
                     {"STATION_CALLSIGN", "N0CAL"}, {"MY_GRIDSQUARE", "EM10ab"}, {"TX_PWR", "50"}}));
    EXPECT_EQ(log.records[0].number, 1u);
    EXPECT_EQ(log.records[1].number, 2u);
    EXPECT_TRUE(log.records[1].complete);
    EXPECT_EQ(value(log.records[1], "CALL"), "JA1XYZ");
    EXPECT_EQ(value(log.records[1], "FREQ"), "21.075500");
}

TEST(AdifReader, ConfirmationReportWithPreambleAppFieldsAndTextAfterValues) {
    auto log = adif::read_adif(sample("confirmation_report.adi"));
    ASSERT_FALSE(log.error);
    EXPECT_TRUE(log.has_header);
    EXPECT_EQ(pairs(log.header), (Pairs{{"PROGRAMID", "CSVC"}, {"APP_CSVC_QUERY", "QSL: Yes"},
                                        {"APP_CSVC_LASTQSL", "2024-06-01 22:13:05"}, {"APP_CSVC_NUMREC", "2"}}));
    ASSERT_EQ(log.records.size(), 2u);
    const auto& r = log.records[0];
    // Text between a value and the next tag is skipped and joins no field. "40M" and "CT,HARTFORD"
    // pass through unchanged, because spelling and splitting are left to the mapping.
    EXPECT_EQ(pairs(r.fields),
              (Pairs{{"APP_CSVC_OWNCALL", "N0CAL"}, {"STATION_CALLSIGN", "N0CAL"}, {"CALL", "W1AW"}, {"BAND", "40M"},
                     {"FREQ", "7.02500"}, {"MODE", "CW"}, {"APP_CSVC_MODEGROUP", "CW"}, {"QSO_DATE", "20240115"},
                     {"TIME_ON", "031500"}, {"QSL_RCVD", "Y"}, {"QSLRDATE", "20240120"}, {"CNTY", "CT,HARTFORD"},
                     {"STATE", "CT"}}));
    EXPECT_EQ(value(log.records[1], "SIG_INFO"), "us-0001");
    EXPECT_EQ(value(log.records[1], "SUBMODE"), "USB");
}

TEST(AdifReader, HeaderOrNoneDecidedByEoh) {
    auto none = adif::read_adif(sample("no_header.adi"));
    ASSERT_FALSE(none.error);
    EXPECT_FALSE(none.has_header);
    ASSERT_EQ(none.records.size(), 2u);
    // The decimal comma is still there at this stage. map_record() is what turns "3,573" into
    // 3.573.
    EXPECT_EQ(pairs(none.records[0].fields), (Pairs{{"CALL", "DL1ABC"}, {"QSO_DATE", "20230704"}, {"TIME_ON", "0900"},
                                                    {"FREQ", "3,573"}, {"MODE", "FT8"}}));

    // A header that begins with "<", type letters, CR line ends and "<EOR>" inside a value.
    auto lt = adif::read_adif(sample("header_lt.adi"));
    ASSERT_FALSE(lt.error);
    EXPECT_TRUE(lt.has_header);
    EXPECT_EQ(pairs(lt.header), (Pairs{{"ADIF_VER", "2.2.7"}, {"PROGRAMID", "OLDLOG"}}));
    ASSERT_EQ(lt.records.size(), 1u);
    EXPECT_EQ(pairs(lt.records[0].fields),
              (Pairs{{"CALL", "VE3ZZZ"}, {"QSO_DATE", "19981231"}, {"TIME_ON", "2359"}, {"FREQ", "14.2"}, {"MODE", "SSB"},
                     {"RST_SENT", "59"}, {"RST_RCVD", "57"}, {"COMMENT", "first <EOR> of the year"}}));
}

TEST(AdifReader, LengthsCountingBytesOrCharactersAndLatin1Files) {
    auto bytes = adif::read_adif(sample("utf8_bytes.adi"));
    ASSERT_EQ(bytes.records.size(), 1u);
    EXPECT_EQ(value(bytes.records[0], "NOTES"), "Dob\u0159e, M\u00fcller \u2014 73");
    EXPECT_EQ(value(bytes.records[0], "NAME"), "Ji\u0159\u00ed");
    EXPECT_EQ(value(bytes.records[0], "QTH"), "Plze\u0148");

    auto ours = adif::read_adif(sample("our_export.adi"));
    ASSERT_EQ(ours.records.size(), 2u);
    EXPECT_EQ(value(ours.records[1], "CNTY"), "Ni\u00f1ez");
    EXPECT_EQ(value(ours.records[1], "COUNTRY"), "Espa\u00f1a");
    EXPECT_EQ(value(ours.records[1], "COMMENT"), "\u00a1Hola! 73 \U0001F4FB");

    // Per field: one value counted in bytes, the next in characters, in one file.
    auto mixed = adif::read_adif("<CALL:4>OK1A<NAME:6>Ji\xC5\x99\xC3\xAD<QTH:5>Plze\xC5\x88<EOR>");
    ASSERT_EQ(mixed.records.size(), 1u);
    EXPECT_EQ(pairs(mixed.records[0].fields),
              (Pairs{{"CALL", "OK1A"}, {"NAME", "Ji\u0159\u00ed"}, {"QTH", "Plze\u0148"}}));

    const std::string latin_file = sample("latin1.adi");  // the reader keeps a view of it
    adif::AdifReader latin(latin_file);
    adif::AdifRecord r;
    // The reader is used directly here because latin1() belongs to it.
    ASSERT_TRUE(latin.next(r));
    EXPECT_TRUE(latin.latin1());
    EXPECT_EQ(value(r, "QTH"), "S\u00e3o Paulo");
    EXPECT_EQ(value(r, "COMMENT"), "Gr\u00fc\u00dfe, se\u00f1or");
    // Bytes 93 and 94 are quotation marks in Windows-1252 but control characters in ISO 8859-1, so
    // this fixes which of the two tables is used. The literal is split to keep the "a" out of the
    // hex escape.
    EXPECT_EQ(value(adif::read_adif("<EOH><NOTES:3>\x93" "a\x94<EOR>").records.at(0), "NOTES"), "\u201ca\u201d");
}

TEST(AdifReader, TruncatedLastRecordIsMarkedIncomplete) {
    auto log = adif::read_adif(sample("truncated.adi"));
    ASSERT_FALSE(log.error);
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_TRUE(log.records[0].complete);
    // A record without its end mark is still handed over with the fields found, marked as
    // incomplete. map_record() then refuses it.
    EXPECT_FALSE(log.records[1].complete);
    EXPECT_EQ(log.records[1].number, 2u);
    EXPECT_EQ(value(log.records[1], "TIME_ON"), "01");

    // A UTF-8 file cut inside its last letter stays UTF-8; the cut letter becomes U+FFFD.
    auto cut = adif::read_adif("<EOH><NOTES:3>\xC3\xA9" "a<EOR><NOTES:2>\xC3");
    ASSERT_EQ(cut.records.size(), 2u);
    EXPECT_EQ(value(cut.records[0], "NOTES"), "\u00e9a");
    // The value states 2 bytes and the file ends after one. That single byte is not valid UTF-8,
    // but it must not be taken for a Windows-1252 letter, which would turn it into a different
    // character.
    EXPECT_EQ(value(cut.records[1], "NOTES"), "\uFFFD");
}

TEST(AdifReader, AdxThroughXml) {
    auto log = adif::read_adif(sample("sample.adx"));
    ASSERT_FALSE(log.error);
    EXPECT_TRUE(log.has_header);
    EXPECT_EQ(pairs(log.header), (Pairs{{"ADIF_VER", "3.1.4"}, {"PROGRAMID", "XMLLOG"}}));
    ASSERT_EQ(log.records.size(), 1u);
    // XML entities are resolved, so the note holds a plain ampersand. Application fields get the
    // same flat APP_ name they would have in an ADI file.
    EXPECT_EQ(pairs(log.records[0].fields),
              (Pairs{{"QSO_DATE", "20240303"}, {"TIME_ON", "1010"}, {"CALL", "SM5ABC"}, {"FREQ", "10.136"},
                     {"MODE", "MFSK"}, {"SUBMODE", "FT4"}, {"NOTES", "G\u00f6teborg & more"},
                     {"APP_XMLLOG_RATING", "5"}, {"EPC", "1234"}}));
    // The text starts as ADX but has neither a header nor a record, so it is refused like any
    // other text that is no log.
    EXPECT_EQ(adif::read_adif("<?xml version=\"1.0\"?><ADX><RECORDS>").error, std::string(adif::kNotAdif));
    // Elements whose names no ADI tag can carry are passed over.
    auto odd = adif::read_adif("<ADX><RECORDS><RECORD><CALL>W1AW</CALL><A.B>x</A.B><USERDEF>y</USERDEF>"
                               "<APP PROGRAMID=\"P\">z</APP></RECORD></RECORDS></ADX>");
    ASSERT_EQ(odd.records.size(), 1u);
    // An application field is named from APP_, its program and its field name. With the field name
    // missing, the name ends in the underscore. USERDEF without a name and the dotted element are
    // left out, and the record stays usable.
    EXPECT_EQ(pairs(odd.records[0].fields), (Pairs{{"CALL", "W1AW"}, {"APP_P_", "z"}}));
}

// ADX is walked element by element and each record parsed on its own: markup that only looks
// like a record's end is no end, a broken record or a cut file costs that record only, and a
// record that never ends is read past or stopped like an ADI one.
TEST(AdifReader, AdxRecordsAreReadOneAtATime) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> records;  // per record: its CALL, "broken", "cut" or "large"
    };
    const std::string head = "<?xml version=\"1.0\"?>\n<ADX><HEADER><PROGRAMID>X</PROGRAMID></HEADER><RECORDS>";
    // The broken record closes CALL with the wrong tag, and reading goes on at the record after
    // it. An element closed in itself counts as a record without fields, hence the absent CALL.
    const Case cases[] = {
        {"record ends inside a comment, CDATA and an attribute",
         head + "<!-- </RECORD> --><RECORD><APP PROGRAMID=\"a>b\" FIELDNAME=\"N\">1</APP>"
                "<NOTES><![CDATA[a </RECORD> b]]></NOTES><CALL>W1AW</CALL></RECORD></RECORDS></ADX>",
         {"W1AW"}},
        {"a declaration with an internal subset",
         "<?xml version=\"1.0\"?><!DOCTYPE ADX [<!ENTITY x \"<RECORD>\">]><ADX><RECORDS>"
         "<RECORD><CALL>K1ABC</CALL></RECORD></RECORDS></ADX>",
         {"K1ABC"}},
        {"a broken record between sound ones",
         head + "<RECORD><CALL>A1A</CALL></RECORD><RECORD><CALL>B1B</CAL></RECORD><RECORD><CALL>C1C</CALL></RECORD>"
                "</RECORDS></ADX>",
         {"A1A", "broken", "C1C"}},
        {"a file cut inside its second record",
         head + "<RECORD><CALL>A1A</CALL></RECORD><RECORD><CALL>B1", {"A1A", "cut"}},
        {"names in any case; records outside RECORDS are none",
         "<adx><header><programid>X</programid></header><records><record><call>w1aw</call></record>"
         "<record/></records><RECORD><CALL>NO</CALL></RECORD></adx>",
         {"w1aw", "<absent>"}},
        {"more fields than a contact has",
         [&] {
             // Ten fields over the limit are enough to mark the record too large. The record
             // behind it shows that the reader finds its way out again.
             std::string t = head + "<RECORD>";
             for (size_t i = 0; i < adif::kMaxRecordFields + 10; ++i) t += "<A>x</A>";
             return t + "</RECORD><RECORD><CALL>D1D</CALL></RECORD></RECORDS></ADX>";
         }(),
         {"large", "D1D"}},
    };
    for (const Case& c : cases) {
        // The reader keeps a view of the text, which is safe to read here since the case outlives
        // it.
        adif::AdifReader reader(c.text);
        // One record object is used for the whole file, so a flag left over from a broken or cut
        // record would show up in the next one.
        adif::AdifRecord r;
        std::vector<std::string> got;
        while (reader.next(r))
            got.push_back(r.broken ? "broken" : !r.complete ? "cut" : r.too_large ? "large" : value(r, "CALL"));
        EXPECT_EQ(got, c.records) << c.what;
        // Damage inside a record is told by that record's flags. The reader's error stays unset
        // even for the cut file.
        EXPECT_FALSE(reader.error()) << c.what;
    }
    auto notes = adif::read_adif(head + "<RECORD><CALL>A1A</CALL><NOTES><![CDATA[a </RECORD> b]]></NOTES></RECORD>"
                                        "<RECORD><CALL>B1B</CAL></RECORD></RECORDS></ADX>");
    ASSERT_EQ(notes.records.size(), 2u);
    EXPECT_EQ(pairs(notes.header), (Pairs{{"PROGRAMID", "X"}}));
    EXPECT_EQ(value(notes.records[0], "NOTES"), "a </RECORD> b");
    // The mapping turns the flag into a message with the record's number, and so the user can find
    // the place in the file.
    EXPECT_EQ(adif::map_record(notes.records[1]).problem, "Record 2: not well-formed XML, passed over");

    // A file that says it is Latin-1 is read as Latin-1.
    auto latin = adif::read_adif("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ADX><RECORDS><RECORD>"
                                 "<CALL>DL1ABC</CALL><QTH>M\xFCnchen</QTH></RECORD></RECORDS></ADX>");
    ASSERT_EQ(latin.records.size(), 1u);
    EXPECT_EQ(value(latin.records[0], "QTH"), "M\u00fcnchen");

    // A stop asked for inside a record that never ends ends the reading there.
    std::string endless = head + "<RECORD>";
    // With 100,000 fields and no end tag, a stop that was looked at only between records would
    // never be noticed here.
    for (int i = 0; i < 100000; ++i) endless += "<A>x</A>";
    std::atomic<bool> stop(true);
    adif::AdifReader stopped(endless);
    // The reader is given the address of the flag, so the flag has to live as long as the reading
    // goes on. It is already set when next() is called.
    stopped.stop_when(&stop);
    adif::AdifRecord r;
    EXPECT_FALSE(stopped.next(r));
    EXPECT_TRUE(stopped.stopped());
}

TEST(AdifReader, InputThatIsNoAdifLog) {
    const std::string cases[] = {
        "",
        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 24),
        "\xEF\xBB\xBFid,qso_utc,callsign\r\n1,2024-05-01 14:32,W1AW\r\n",
        "<html><body><p>hello</p></body></html>",
        "<CALL:4>W1AW<QSO_DATE:8>20240501",  // fields, but neither header nor record end
        "Latin-1 lkg\n<EO\x03>\n<EOR>>CW<QTH:9\n",  // a record end with no field before it
    };
    for (const auto& text : cases) {
        auto log = adif::read_adif(text);
        // Callers can rely on the one error text together with an empty record list. Fields alone
        // do not make a log, although read_adif_record() accepts them as a single record.
        EXPECT_EQ(log.error, std::string(adif::kNotAdif)) << text;
        EXPECT_TRUE(log.records.empty());
    }
    auto empty_log = adif::read_adif("<ADIF_VER:5>3.1.4<EOH>\n");  // a header and no contact is a log
    EXPECT_FALSE(empty_log.error);
    EXPECT_TRUE(empty_log.records.empty());
}

TEST(AdifReader, HostileValuesAreReadExactlyAndNeverCrash) {
    // The length 9 is given because the text has a zero byte in second place, where a string made
    // from the bare literal would end.
    const std::string nul("a\0b<EOR>c", 9);
    const std::string big(1 << 20, 'x');
    // Three records: exact lengths around awkward text, a length far beyond the file, and a row of
    // malformed tags.
    const std::string text = "<EOH><CALL:4>K1AB<NOTES:9>" + nul + "<COMMENT:" + std::to_string(big.size()) + ">" + big +
                             "<SIG_INFO:15>[exec rm]';--$x<EOR>\n" + "<CALL:99999999999>W2XYZ<BAND:3>20m<EOR>\n" +
                             "<call:-4>x<:3>abc<CALL:>x< CALL:4>junk<QTH:5:S>Paris<EOR>";
    auto log = adif::read_adif(text);
    ASSERT_EQ(log.records.size(), 3u);
    EXPECT_EQ(value(log.records[0], "NOTES"), nul);
    EXPECT_EQ(value(log.records[0], "COMMENT"), big);
    EXPECT_EQ(value(log.records[0], "SIG_INFO"), "[exec rm]';--$x");
    // A length past the end of the file: the value ends at the next tag.
    EXPECT_EQ(pairs(log.records[1].fields), (Pairs{{"CALL", "W2XYZ"}, {"BAND", "20m"}}));
    // A negative length, an empty name, a missing length and a space before the name each make a
    // tag that is passed over. The type letter after a length is valid and does not disturb the
    // value.
    EXPECT_EQ(pairs(log.records[2].fields), (Pairs{{"QTH", "Paris"}}));
    // With no tag behind it, a value whose length is too great runs to the end of the text.
    EXPECT_EQ(value(adif::read_adif("<EOH><CALL:99999999999>W2XYZ").records.at(0), "CALL"), "W2XYZ");
}

TEST(AdifReader, ProgressReportsAndCancelStops) {
    std::string text = "<EOH>\n";
    for (int i = 0; i < 3500; ++i) text += "<CALL:4>K1AB<QSO_DATE:8>20240101<TIME_ON:4>0000<EOR>\n";
    std::vector<std::pair<size_t, size_t>> seen;
    // The callback is called after each 1000 records, so 3500 records give three calls, at 1000,
    // 2000 and 3000, and none at the end. Its return value decides whether reading goes on.
    auto all = adif::read_adif(text, [&](size_t done, size_t estimate) {
        seen.emplace_back(done, estimate);
        return true;
    });
    EXPECT_EQ(all.records.size(), 3500u);
    EXPECT_FALSE(all.cancelled);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, 1000u);
    // The total is an estimate made before the rest is read. The records here are of equal length,
    // which is why it may be off by 5 at most.
    EXPECT_NEAR(static_cast<double>(seen[0].second), 3500.0, 5.0);

    auto stopped = adif::read_adif(text, [](size_t, size_t) { return false; });
    EXPECT_TRUE(stopped.cancelled);
    // Cancelling keeps what was read up to the call that returned false. It is told by cancelled.
    EXPECT_EQ(stopped.records.size(), 1000u);
}

TEST(AdifReader, EncodingIsDecidedFieldByField) {
    // 200 records of UTF-8 text and one field of Windows-1252 bytes in the middle of the file.
    const std::string greeting = "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBC" "nchen";  // Grüße aus München
    std::string text = "<EOH>\n";
    for (int i = 0; i < 200; ++i) {
        text += "<CALL:4>K1AB<COMMENT:" + std::to_string(greeting.size()) + ">" + greeting + "<EOR>\n";
        // Comes after the first 100 records and is therefore number 101. Two of its fields hold
        // Windows-1252 bytes, while COMMENT is UTF-8 and states 4 letters for 5 bytes.
        if (i == 99) text += "<CALL:4>K1AC<QTH:9>S\xE3o Paulo<NAME:4>\x93" "Al\x94<COMMENT:4>caf\xC3\xA9<EOR>\n";
    }
    adif::AdifReader reader(text);
    adif::AdifRecord r;
    std::vector<size_t> recoded;
    size_t n = 0;
    while (reader.next(r)) {
        ++n;
        // The flag belongs to one record and must be clear again for number 102.
        if (r.windows_1252) recoded.push_back(r.number);
        if (r.number == 101) {
            EXPECT_EQ(value(r, "QTH"), "S\u00e3o Paulo");
            EXPECT_EQ(value(r, "NAME"), "\u201c" "Al\u201d");
            EXPECT_EQ(value(r, "COMMENT"), "caf\u00e9");  // valid UTF-8 beside it stays UTF-8
        } else {
            EXPECT_EQ(value(r, "COMMENT"), greeting) << r.number;
        }
    }
    EXPECT_EQ(n, 201u);
    EXPECT_EQ(recoded, std::vector<size_t>{101});
    // This one covers the file as a whole: it is still set after 100 more records of plain UTF-8.
    EXPECT_TRUE(reader.latin1());
}

TEST(AdifReader, RecordThatNeverEndsIsReadPastAndStops) {
    // Far more fields than a contact has, and no <EOR>: read past without being kept.
    std::string text = "<EOH><CALL:4>K1AB<QSO_DATE:8>20240101<TIME_ON:4>0000<EOR>";
    for (size_t i = 0; i < adif::kMaxRecordFields + 5000; ++i) text += "<A:1>x";
    text += "<EOR><CALL:4>K1AC<QSO_DATE:8>20240101<TIME_ON:4>0001<EOR>";
    adif::AdifReader reader(text);
    adif::AdifRecord r;
    ASSERT_TRUE(reader.next(r));
    EXPECT_FALSE(r.too_large);
    // next() still succeeds for the oversized record, but its fields are emptied and it keeps its
    // number, so messages about later records give the right position.
    ASSERT_TRUE(reader.next(r));
    EXPECT_TRUE(r.too_large);
    EXPECT_TRUE(r.fields.empty());
    EXPECT_EQ(r.number, 2u);
    EXPECT_EQ(adif::map_record(r).problem,
              "Record 2: too large to be a contact (over 10,000 fields or 16 MB), passed over");
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(value(r, "CALL"), "K1AC");
    EXPECT_FALSE(reader.next(r));

    // One value larger than a record may be, and a record cut off by the end of the file.
    const std::string huge = "<EOH><CALL:4>K1AB<NOTES:" + std::to_string(adif::kMaxRecordBytes + 1) + ">" +
                             std::string(adif::kMaxRecordBytes + 1, 'n') + "<CALL:4>K1AD";
    adif::AdifReader big(huge);
    ASSERT_TRUE(big.next(r));
    EXPECT_TRUE(r.too_large);
    EXPECT_FALSE(r.complete);

    // A stop asked for inside the endless record ends the reading there.
    std::string endless = "<EOH><CALL:4>K1AB";
    for (int i = 0; i < 100000; ++i) endless += "<A:1>x";
    std::atomic<bool> stop(true);
    adif::AdifReader stopped(endless);
    stopped.stop_when(&stop);
    EXPECT_FALSE(stopped.next(r));
    EXPECT_TRUE(stopped.stopped());
    // The text is about 600,000 bytes long. Ending in its first half shows that the flag is looked
    // at while the fields are being read, not at the end.
    EXPECT_LT(stopped.bytes_read(), endless.size() / 2);
}

TEST(AdifReader, SingleRecordOfAMessage) {
    // A message may bring its own header, which is skipped, and spaces between the fields, which
    // belong to no value.
    auto r = adif::read_adif_record(
        "\n<adif_ver:5>3.1.0\n<programid:8>DIGIMODE\n<EOH>\n<call:5>K1ABC <gridsquare:4>FN42 <mode:3>FT8 "
        "<qso_date:8>20240501 <time_on:6>143215 <freq:9>14.075123 <EOR>");
    ASSERT_TRUE(r);
    EXPECT_EQ(value(*r, "CALL"), "K1ABC");
    EXPECT_EQ(value(*r, "FREQ"), "14.075123");
    EXPECT_EQ(r->number, 1u);
    auto bare = adif::read_adif_record("<call:4>W1AW<mode:2>CW");  // no <EOR>
    ASSERT_TRUE(bare);
    // A missing end mark does not make a single record incomplete, unlike the last record of a
    // file, where it means the file was cut.
    EXPECT_TRUE(bare->complete);
    EXPECT_EQ(pairs(bare->fields), (Pairs{{"CALL", "W1AW"}, {"MODE", "CW"}}));
    // Without any field there is no record, and the result is empty.
    EXPECT_FALSE(adif::read_adif_record("no fields here"));
}
