// Decoding and encoding of the digital-mode datagrams. Each message's fields are listed once
// (the *_fields templates) and walked by both the reader and the writer.
#include "station/digimode_udp.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace digimode {
namespace {

// Days from the civil date to the Julian day number (proleptic Gregorian calendar).
int64_t julian_day_of(int y, int m, int d) {
    // The year is counted from March, so mm runs from 0 (March) to 11 (February) and the leap day
    // falls at its end. January 2024 gives a = 1, yy = 6823 and mm = 10.
    int64_t a = (14 - m) / 12;
    int64_t yy = y + 4800 - a;
    int64_t mm = m + 12 * a - 3;
    // (153 * mm + 2) / 5 is the number of days before month mm: 0 for March, 31 for April (155 /
    // 5), 61 for May (308 / 5).
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// The inverse of julian_day_of(): it peels off the century b, the year dd within it and the month
// mm counted from March, each from the remainder of the step before. It relies on a day number
// that is not negative.
void civil_of(int64_t jd, int& y, int& m, int& d) {
    int64_t a = jd + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t dd = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * dd / 4;
    int64_t mm = (5 * e + 2) / 153;
    d = int(e - (153 * mm + 2) / 5 + 1);
    // Months 10 and 11 counted from March are January and February of the next civil year: mm = 10
    // gives m = 10 + 3 - 12 = 1, and mm / 10 adds one to the year.
    m = int(mm + 3 - 12 * (mm / 10));
    y = int(100 * b + dd - 4800 + mm / 10);
}

const int64_t kJdMin = julian_day_of(1900, 1, 1);
const int64_t kJdMax = julian_day_of(2200, 12, 31);
constexpr int64_t kDayMs = 86400000;

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without NUL.
bool clean_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0) return false;
        // The lead byte gives the sequence length. 0 marks a byte that cannot start one: a
        // continuation byte, 0xC0 or 0xC1 (they could start only overlong forms), or anything
        // above 0xF4.
        size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (n == 0 || n > s.size() - i) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        unsigned char d = n > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
        // The second byte settles what the lead byte leaves open: after 0xE0 a value below 0xA0 is
        // overlong, after 0xED one from 0xA0 up is a surrogate. The next line does the same for
        // 0xF0 (overlong) and 0xF4 (above U+10FFFF).
        if (n == 3 && ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0))) return false;
        if (n == 4 && ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))) return false;
        i += n;
    }
    return true;
}

// Big-endian reads that never pass the end; a failed read leaves the error text.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> d) : d_(d) {}
    bool at_end() const { return pos_ >= d_.size(); }
    const std::string& error() const { return error_; }
    void fail(std::string e) {
        if (error_.empty()) error_ = std::move(e);
    }

    template <class U>
    bool uint(U& v, const char* field) {
        // pos_ stays at or below the size, so the subtraction cannot wrap. On failure neither pos_
        // nor v changes.
        if (d_.size() - pos_ < sizeof(U)) {
            fail(std::string("truncated in ") + field);
            return false;
        }
        U x = 0;
        for (size_t i = 0; i < sizeof(U); ++i) x = U((x << 8) | U(d_[pos_ + i]));
        pos_ += sizeof(U);
        v = x;
        return true;
    }
    bool read(uint8_t& v, const char* f) { return uint(v, f); }
    bool read(uint32_t& v, const char* f) { return uint(v, f); }
    bool read(uint64_t& v, const char* f) { return uint(v, f); }
    bool read(int32_t& v, const char* f) {
        uint32_t u;
        if (!uint(u, f)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool read(int64_t& v, const char* f) {
        uint64_t u;
        if (!uint(u, f)) return false;
        v = static_cast<int64_t>(u);
        return true;
    }
    bool read(bool& v, const char* f) {
        uint8_t u;
        if (!uint(u, f)) return false;
        v = u != 0;
        return true;
    }
    bool read(std::string& v, const char* f) {
        uint32_t n;
        if (!uint(n, f)) return false;
        // This test comes before the range check, which the null marker would fail as a length of
        // about 4 GiB.
        if (n == 0xffffffffu) {  // null string
            v.clear();
            return true;
        }
        if (n > d_.size() - pos_) {
            fail(std::string("length of ") + f + " (" + std::to_string(n) + ") runs past the datagram");
            return false;
        }
        std::string_view s(reinterpret_cast<const char*>(d_.data() + pos_), n);
        if (!clean_utf8(s)) {
            fail(std::string(f) + " is not clean UTF-8 text");
            return false;
        }
        v.assign(s);
        pos_ += n;
        return true;
    }
    bool read(DateTime& v, const char* f) {
        DateTime t;
        if (!read(t.julian_day, f) || !read(t.msecs, f) || !read(t.zone_kind, f)) return false;
        // The offset is in the stream only for kind 2. Higher kinds are an error rather than
        // skipped, because the fields after an unread zone would be taken from the wrong position.
        if (t.zone_kind == 2) {
            if (!read(t.offset_seconds, f)) return false;
        } else if (t.zone_kind > 2) {
            fail(std::string(f) + " has a time zone kind (" + std::to_string(t.zone_kind) + ") that is not read");
            return false;
        }
        v = t;
        return true;
    }

private:
    std::span<const uint8_t> d_;
    size_t pos_ = 0;
    std::string error_;
};

// The counterpart of Reader: each write() overload appends the bytes that the read() of the same
// type takes back, so the two sets of overloads have to change together.
class Writer {
public:
    std::string out;
    template <class U>
    void uint(U v) {
        for (int i = int(sizeof(U)) - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xff);
    }
    void write(uint8_t v) { uint(v); }
    void write(uint32_t v) { uint(v); }
    void write(uint64_t v) { uint(v); }
    void write(int32_t v) { uint(static_cast<uint32_t>(v)); }
    void write(int64_t v) { uint(static_cast<uint64_t>(v)); }
    void write(bool v) { uint(uint8_t(v ? 1 : 0)); }
    void write(const std::string& s) {
        if (s.empty()) {
            uint(0xffffffffu);
            return;
        }
        uint(static_cast<uint32_t>(s.size()));
        out += s;
    }
    void write(const DateTime& t) {
        write(t.julian_day);
        write(t.msecs);
        write(t.zone_kind);
        if (t.zone_kind == 2) write(t.offset_seconds);
    }
};

// Reads fields in order: the first `required` must be there, the rest stop cleanly at the
// end of the datagram (an older sender), a field cut in the middle is an error.
struct ReadFields {
    Reader& r;
    int required;
    int count = 0;
    bool done = false;
    template <class T>
    bool operator()(T& v, const char* name) {
        if (done) return false;
        // The end counts as clean only here, between two fields and after the required ones. A
        // Status (5 required) that ends after Tx mode stops with count 5 and no error; one that
        // ends after the report goes on to read() and fails with "truncated in Tx mode".
        if (count >= required && r.at_end()) {
            done = true;
            return false;
        }
        if (!r.read(v, name)) {
            done = true;
            return false;
        }
        ++count;
        return true;
    }
};

// Writes the first `limit` fields of a list. With a decoded message's own count as the limit, the
// encoding ends at the same field as the datagram it came from.
struct WriteFields {
    Writer& w;
    int limit;
    int count = 0;
    template <class T>
    bool operator()(T& v, const char*) {
        if (count >= limit) return false;
        w.write(v);
        ++count;
        return true;
    }
};

// The order of the calls is the order in the datagram, and && ends the list at the first field
// that is not read or written. A field added to a list also needs all_fields raised in its struct,
// or encode() leaves it out by default.
template <class IO>
void heartbeat_fields(IO& io, Heartbeat& m) {
    io(m.max_schema, "maximum schema") && io(m.version, "version") && io(m.revision, "revision");
}

template <class IO>
void status_fields(IO& io, Status& m) {
    io(m.dial_frequency_hz, "dial frequency") && io(m.mode, "mode") && io(m.dx_call, "DX call") &&
        io(m.report, "report") && io(m.tx_mode, "Tx mode") && io(m.tx_enabled, "Tx enabled") &&
        io(m.transmitting, "transmitting") && io(m.decoding, "decoding") && io(m.rx_df, "Rx DF") &&
        io(m.tx_df, "Tx DF") && io(m.de_call, "DE call") && io(m.de_grid, "DE grid") &&
        io(m.dx_grid, "DX grid") && io(m.tx_watchdog, "Tx watchdog") && io(m.sub_mode, "sub-mode") &&
        io(m.fast_mode, "fast mode") && io(m.special_operation, "special operation") &&
        io(m.frequency_tolerance, "frequency tolerance") && io(m.tr_period, "T/R period") &&
        io(m.configuration_name, "configuration name") && io(m.tx_message, "Tx message");
}

// Time on is the eleventh field and ten are required, so a short message can leave it at its
// default, for which valid() is false.
template <class IO>
void qso_fields(IO& io, QsoLogged& m) {
    io(m.time_off, "time off") && io(m.dx_call, "DX call") && io(m.dx_grid, "DX grid") &&
        io(m.tx_frequency_hz, "Tx frequency") && io(m.mode, "mode") &&
        io(m.report_sent, "report sent") && io(m.report_received, "report received") &&
        io(m.tx_power, "Tx power") && io(m.comments, "comments") && io(m.name, "name") &&
        io(m.time_on, "time on") && io(m.operator_call, "operator call") && io(m.my_call, "my call") &&
        io(m.my_grid, "my grid") && io(m.exchange_sent, "exchange sent") &&
        io(m.exchange_received, "exchange received") && io(m.propagation_mode, "propagation mode");
}

// Success is judged by the reader's error text and not by io.done, which is also set at a clean
// end. Bytes after the last listed field are ignored, so datagrams with appended fields still
// decode.
template <class M, class Fn>
bool read_message(Reader& r, int required, M& m, Fn fields, DecodeResult& out) {
    ReadFields io{r, required};
    fields(io, m);
    if (!r.error().empty()) {
        out.error = r.error();
        return false;
    }
    m.fields = io.count;
    out.message = std::move(m);
    return true;
}

std::string two(int v) {
    char b[3] = {char('0' + v / 10 % 10), char('0' + v % 10), 0};
    return b;
}

}  // namespace

// The default msecs of 0xffffffff fails the test against kDayMs. Holding the offset strictly
// within one day means utc_text_impl() moves the date by one day at most.
bool DateTime::valid() const {
    return julian_day >= kJdMin && julian_day <= kJdMax && msecs < kDayMs &&
           (zone_kind == 0 || zone_kind == 1 || (zone_kind == 2 && offset_seconds > -86400 && offset_seconds < 86400));
}

static std::string utc_text_impl(const DateTime& t, bool seconds) {
    if (!t.valid()) return {};
    int64_t ms = int64_t(t.msecs) - (t.zone_kind == 2 ? int64_t(t.offset_seconds) * 1000 : 0);
    int64_t jd = t.julian_day;
    // An offset ahead of UTC can reach back into the day before: 00:30 at +3600 s is 1800000 -
    // 3600000 = -1800000 ms, which becomes 84600000 ms, or 23:30, with jd one lower.
    while (ms < 0) {
        ms += kDayMs;
        --jd;
    }
    while (ms >= kDayMs) {
        ms -= kDayMs;
        ++jd;
    }
    int y, mo, d;
    civil_of(jd, y, mo, d);
    int64_t s = ms / 1000;
    std::string text = std::to_string(y) + "-" + two(mo) + "-" + two(d) + " " + two(int(s / 3600)) +
                       ":" + two(int(s / 60 % 60));
    if (seconds) text += ":" + two(int(s % 60));
    return text;
}

std::string DateTime::utc_text() const { return utc_text_impl(*this, false); }
std::string DateTime::utc_text_seconds() const { return utc_text_impl(*this, true); }

DateTime DateTime::from_utc(int year, int month, int day, int hour, int minute, int second) {
    DateTime t;
    t.julian_day = julian_day_of(year, month, day);
    t.msecs = uint32_t(((hour * 60 + minute) * 60 + second) * 1000);
    t.zone_kind = 1;
    return t;
}

DecodeResult decode(std::span<const uint8_t> data) {
    DecodeResult out;
    if (data.size() > kMaxDatagram) {
        out.error = "datagram of " + std::to_string(data.size()) + " bytes is over 64 KiB";
        return out;
    }
    Reader r(data);
    uint32_t magic = 0, type = 0;
    if (!r.uint(magic, "magic number")) {
        out.error = r.error();
        return out;
    }
    if (magic != kMagic) {
        out.error = "wrong magic number";
        return out;
    }
    if (!r.uint(out.schema, "schema") || !r.uint(type, "message type")) {
        out.error = r.error();
        return out;
    }
    if (out.schema != 2 && out.schema != 3) {
        out.error = "schema " + std::to_string(out.schema) + " is not read (only 2 and 3)";
        return out;
    }
    std::string id;
    // The type is sorted out before the id is read, so the rest of such a datagram is left alone.
    // other_type lets the caller tell it from a damaged one, as ok is false for both.
    if (type != heartbeat && type != status && type != qso_logged && type != logged_adif) {
        out.other_type = true;
        out.error = "message type " + std::to_string(type) + " is not used";
        return out;
    }
    if (!r.read(id, "id")) {
        out.error = r.error();
        return out;
    }
    bool ok = false;
    switch (type) {
    case heartbeat: {
        Heartbeat m;
        m.id = std::move(id);
        // No field is required after the id, so a heartbeat that ends there is accepted with
        // fields = 0.
        ok = read_message(r, 0, m, [](auto& io, Heartbeat& x) { heartbeat_fields(io, x); }, out);
        break;
    }
    case status: {
        Status m;
        m.id = std::move(id);
        ok = read_message(r, Status::required_fields, m,
                          [](auto& io, Status& x) { status_fields(io, x); }, out);
        break;
    }
    case qso_logged: {
        QsoLogged m;
        m.id = std::move(id);
        ok = read_message(r, QsoLogged::required_fields, m,
                          [](auto& io, QsoLogged& x) { qso_fields(io, x); }, out);
        break;
    }
    case logged_adif: {
        LoggedAdif m;
        m.id = std::move(id);
        if (r.read(m.adif, "ADIF text")) {
            out.message = std::move(m);
            ok = true;
        } else {
            out.error = r.error();
        }
        break;
    }
    }
    // The message is already filled at this point, so a caller has to look at ok, not at the
    // message, to know whether decoding worked.
    if (ok && message_id(out.message).empty()) {
        out.error = "the sender's id is empty";
        ok = false;
    }
    out.ok = ok;
    return out;
}

DecodeResult decode(std::string_view data) {
    return decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

std::string encode(const Message& msg, uint32_t schema) {
    Writer w;
    w.uint(kMagic);
    w.uint(schema);
    // The lambda takes its message by value: the field lists want a non-const reference, as the
    // reader fills fields through them, and msg is const.
    std::visit(
        [&](auto m) {
            using T = decltype(m);
            if constexpr (std::is_same_v<T, Heartbeat>) {
                w.uint(uint32_t(heartbeat));
                w.write(m.id);
                WriteFields io{w, m.fields};
                heartbeat_fields(io, m);
            } else if constexpr (std::is_same_v<T, Status>) {
                w.uint(uint32_t(status));
                w.write(m.id);
                WriteFields io{w, m.fields};
                status_fields(io, m);
            } else if constexpr (std::is_same_v<T, QsoLogged>) {
                w.uint(uint32_t(qso_logged));
                w.write(m.id);
                WriteFields io{w, m.fields};
                qso_fields(io, m);
            } else {
                w.uint(uint32_t(logged_adif));
                w.write(m.id);
                w.write(m.adif);
            }
        },
        msg);
    return std::move(w.out);
}

const std::string& message_id(const Message& m) {
    // The return type is spelled out to keep the reference; a plain lambda would return a copy
    // that is gone before the caller can use it. The reference lasts as long as m does.
    return std::visit([](const auto& x) -> const std::string& { return x.id; }, m);
}

}  // namespace digimode
