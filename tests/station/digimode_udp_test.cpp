// The digital-mode datagram decoder: every message type in schema 2 and 3, older senders with
// fewer fields, truncation at every byte, wrong magic, huge lengths and hostile strings.
#include <gtest/gtest.h>

#include "digimode_samples.h"
#include "station/digimode_udp.h"

using namespace digimode;
using namespace station_test;

namespace {

// Most significant byte first, whatever the byte order of the machine: 2460432 becomes 00 25 8B
// 10.
std::string be32(uint32_t v) {
    std::string s;
    for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xff);
    return s;
}

// The 12 bytes in front of every message. Schema and magic can be replaced to build headers the
// decoder must refuse.
std::string header(uint32_t type, uint32_t schema = 3, uint32_t magic = kMagic) {
    return be32(magic) + be32(schema) + be32(type);
}

// A byte count, not a character count, followed by the bytes without a terminator. An empty string
// has length 0; a null one is written by hand as length 0xffffffff.
std::string utf8(const std::string& s) { return be32(uint32_t(s.size())) + s; }

std::vector<Message> samples() {
    return {sample_heartbeat(), sample_status(), sample_qso(), sample_adif()};
}

}  // namespace

TEST(DigimodeDecode, EveryTypeRoundTripsInBothSchemas) {
    for (uint32_t schema : {2u, 3u})
        for (const Message& m : samples()) {
            DecodeResult r = decode(encode(m, schema));
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.schema, schema);
            EXPECT_EQ(r.message, m) << m.index();
        }
}

// These bytes are put together without encode(), so a mistake made alike in encode() and decode()
// would still show here.
TEST(DigimodeDecode, ReadsTheFieldsAtTheirDocumentedPlaces) {
    // A Status built by hand, byte by byte, as a sender of the format writes it.
    std::string d = header(1) + utf8("JTDX") + be32(0) + be32(7074000) /* quint64 dial */ + utf8("FT8") +
                    be32(0xffffffffu) /* null DX call */ + utf8("") + utf8("FT8") + std::string(1, '\1');
    DecodeResult r = decode(d);
    ASSERT_TRUE(r.ok) << r.error;
    const auto& s = std::get<Status>(r.message);
    EXPECT_EQ(s.id, "JTDX");
    EXPECT_EQ(s.dial_frequency_hz, 7074000u);
    EXPECT_EQ(s.mode, "FT8");
    EXPECT_EQ(s.dx_call, "");
    EXPECT_TRUE(s.tx_enabled);
    // The id is not counted: dial frequency, mode, DX call, report, TX mode and TX enabled make 6.
    // The datagram ends there, as one from an older sender would.
    EXPECT_EQ(s.fields, 6);

    // QDateTime: Julian day 2460432 is 2024-05-01; 45240000 ms is 12:34:00; zone kind 2 with +3600 s.
    std::string jd = be32(0) + be32(2460432);
    std::string q = header(5) + utf8("X") + jd + be32(45240000) + std::string(1, '\2') + be32(3600) +
                    utf8("K1ABC") + utf8("FN42") + be32(0) + be32(14074000) + utf8("FT8") + utf8("-1") +
                    utf8("-2") + utf8("5") + utf8("") + utf8("");
    DecodeResult rq = decode(q);
    ASSERT_TRUE(rq.ok) << rq.error;
    const auto& qso = std::get<QsoLogged>(rq.message);
    // The clock time is local to the offset, so 12:34:00 at +3600 s is 11:34:00 in UTC.
    EXPECT_EQ(qso.time_off.utc_text_seconds(), "2024-05-01 11:34:00");
    EXPECT_EQ(qso.dx_call, "K1ABC");
    EXPECT_EQ(qso.fields, QsoLogged::required_fields);
    // The datagram stops after the name, the last required field, so the start time was never read
    // and keeps its invalid default.
    EXPECT_FALSE(qso.time_on.valid());
    EXPECT_EQ(sample_qso().time_on.utc_text(), "2024-05-01 12:34");
}

TEST(DigimodeDecode, TruncationAtEveryByteIsAnErrorOrAnOlderSendersMessage) {
    for (const Message& m : samples()) {
        // The loop below leaves out the full length, so each part lacks at least one byte.
        // Re-encoding can give back a shortened part only because the decoded message remembers
        // how many fields it had.
        std::string full = encode(m);
        for (size_t cut = 0; cut < full.size(); ++cut) {
            std::string part = full.substr(0, cut);
            DecodeResult r = decode(part);
            if (r.ok) {
                // Only a cut between two fields of the optional tail decodes, and it decodes to
                // exactly the fields before the cut.
                EXPECT_EQ(encode(r.message), part) << "cut " << cut;
            } else {
                EXPECT_FALSE(r.error.empty());
            }
        }
    }
    // The required fields are required.
    Status s = sample_status();
    // encode() writes as many fields as this count says, so one less than required leaves out the
    // last required field. For QSO Logged below that is the name.
    s.fields = Status::required_fields - 1;
    EXPECT_FALSE(decode(encode(s)).ok);
    QsoLogged q = sample_qso();
    q.fields = QsoLogged::required_fields - 1;
    EXPECT_EQ(decode(encode(q)).error, "truncated in name");
}

TEST(DigimodeDecode, RefusesWhatIsNotTheFormat) {
    std::string good = encode(sample_heartbeat());
    struct Case {
        const char* what;
        std::string data;
        const char* error_part;
        bool other_type = false;
    };
    // The claimed length is about 2 GiB with only 3 bytes behind it. It must be checked against
    // the bytes left before anything is read or reserved.
    std::string huge_len = header(12) + utf8("X") + be32(0x7fffffff) + "abc";
    // Each row is broken in one way, so the error text shows which check refused it. C3 28 lacks a
    // continuation byte, C0 AF is a two-byte form of "/", and ED A0 80 is U+D800. The oversized
    // row starts with a good heartbeat, so only its size can refuse it.
    std::vector<Case> cases = {
        {"empty", "", "truncated in magic number"},
        {"wrong magic", header(0, 3, 0xdeadbeef) + utf8("X"), "wrong magic number"},
        {"schema 1", header(0, 1) + utf8("X"), "schema 1"},
        {"schema 4", header(0, 4) + utf8("X"), "schema 4"},
        {"decode message", header(2) + utf8("X"), "message type 2 is not used", true},
        {"unknown type", header(99) + utf8("X"), "message type 99", true},
        {"huge string length", huge_len, "runs past the datagram"},
        {"null id", header(0) + be32(0xffffffffu), "id is empty"},
        {"invalid UTF-8", header(12) + utf8("X") + utf8("\xC3\x28"), "not clean UTF-8"},
        {"overlong UTF-8", header(12) + utf8("X") + utf8("\xC0\xAF"), "not clean UTF-8"},
        {"surrogate", header(12) + utf8("X") + utf8("\xED\xA0\x80"), "not clean UTF-8"},
        {"NUL in a call", header(12) + utf8("X") + utf8(std::string("K1\0AB", 5)), "not clean UTF-8"},
        {"time zone date-time", header(5) + utf8("X") + be32(0) + be32(2460432) + be32(0) + "\3",
         "time zone kind (3)"},
        {"over 64 KiB", good + std::string(70000, 'x'), "over 64 KiB"},
    };
    for (const auto& c : cases) {
        DecodeResult r = decode(c.data);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.what << ": " << r.error;
        // Set only for a type that is not used, which lets a caller tell normal traffic from
        // damaged datagrams.
        EXPECT_EQ(r.other_type, c.other_type) << c.what;
    }
    // Fields a newer sender appends after the known ones are passed over.
    DecodeResult longer = decode(good + "more fields");
    ASSERT_TRUE(longer.ok);
    EXPECT_EQ(longer.message, Message(sample_heartbeat()));
}

TEST(DigimodeDecode, DateTimes) {
    // 2000 is divisible by 400 and so a leap year, which makes 29 February a real date.
    DateTime t = DateTime::from_utc(2000, 2, 29, 23, 59, 59);
    EXPECT_EQ(t.utc_text_seconds(), "2000-02-29 23:59:59");
    t.zone_kind = 2;
    t.offset_seconds = -3600;  // 23:59:59 at UTC-1 is 00:59:59 the next day in UTC
    EXPECT_EQ(t.utc_text_seconds(), "2000-03-01 00:59:59");
    DateTime null;
    EXPECT_FALSE(null.valid());
    EXPECT_EQ(null.utc_text(), "");
    DateTime bad = DateTime::from_utc(2024, 1, 1, 0, 0);
    // One day is 24 * 60 * 60 * 1000 = 86400000 ms, so this is the first value past the end of the
    // day.
    bad.msecs = 86400000;
    EXPECT_FALSE(bad.valid());
}
