#include "adif/adif_reader.h"

#include "platform/text.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include <pugixml.hpp>


namespace adif {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool name_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool equal_upper(std::string_view s, std::string_view upper_word) {
    if (s.size() != upper_word.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (upper(s[i]) != upper_word[i]) return false;
    return true;
}

// Length of the well-formed UTF-8 sequence at s[i] (no overlongs, surrogates or values past
// U+10FFFF); 0 when none starts there.
size_t utf8_sequence(std::string_view s, size_t i) {
    const text::CodePoint cp = text::decode_utf8_at(s, i);
    return cp.valid ? cp.length : 0;
}

// Index of the first byte >= 0x80 in s[b, e), or e.
size_t first_high(std::string_view s, size_t b, size_t e) {
    const char* p = s.data();
    while (b + 8 <= e) {
        uint64_t w;
        std::memcpy(&w, p + b, 8);
        if (w & 0x8080808080808080ULL) break;
        b += 8;
    }
    while (b < e && static_cast<unsigned char>(p[b]) < 0x80) ++b;
    return b;
}

// Index of the first byte where s[b, e) stops being well-formed UTF-8, or e.
size_t utf8_valid_until(std::string_view s, size_t b, size_t e) {
    std::string_view part = s.substr(0, e);
    while (true) {
        b = first_high(part, b, e);
        if (b >= e) return e;
        const size_t n = utf8_sequence(part, b);
        if (n == 0) return b;
        b += n;
    }
}

// Well-formed UTF-8 of s: each byte that starts no well-formed sequence becomes U+FFFD.
std::string repair_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8_sequence(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

// Windows-1252 meaning of 0x80-0x9F (0 where it has none), the form Latin-1 logs from Windows
// programs use for those bytes; every other byte is Latin-1.
constexpr uint16_t kCp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};


void latin1_to_utf8(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size() * 2);
    for (unsigned char c : s) {
        uint32_t cp = c;
        if (c >= 0x80 && c < 0xA0 && kCp1252[c - 0x80]) cp = kCp1252[c - 0x80];
        text::append_utf8(out, cp);
    }
}

// A tag at s[lt] == '<': "<NAME>" or "<NAME:len>" or "<NAME:len:T>".
struct Tag {
    std::string_view name;
    bool has_length = false;
    size_t length = 0;  // saturates far beyond any file size
    size_t end = 0;     // index after '>'
};

bool parse_tag(std::string_view s, size_t lt, Tag& t) {
    size_t i = lt + 1;
    const size_t n = s.size();
    const size_t name_begin = i;
    while (i < n && name_char(static_cast<unsigned char>(s[i]))) ++i;
    if (i == name_begin || i >= n) return false;
    t.name = s.substr(name_begin, i - name_begin);
    if (s[i] == '>') {
        t.has_length = false;
        t.end = i + 1;
        return true;
    }
    if (s[i] != ':') return false;
    ++i;
    const size_t digits_begin = i;
    size_t len = 0;
    constexpr size_t kCap = std::numeric_limits<size_t>::max() / 16;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        len = len >= kCap ? kCap : len * 10 + static_cast<size_t>(s[i] - '0');
        ++i;
    }
    if (i == digits_begin || i >= n) return false;
    if (s[i] == ':') {  // the data type indicator: a letter or a few
        ++i;
        const size_t type_begin = i;
        while (i < n && i - type_begin < 8 && name_char(static_cast<unsigned char>(s[i]))) ++i;
        if (i >= n) return false;
    }
    if (s[i] != '>') return false;
    t.has_length = true;
    t.length = len;
    t.end = i + 1;
    return true;
}

std::string upper_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = upper(c);
    return out;
}

}  // namespace

const std::string* AdifRecord::find(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f.value;
    return nullptr;
}

class AdifReaderImpl {
public:
    explicit AdifReaderImpl(std::string_view bytes, std::string_view own_program_id = {})
        : s_(bytes), own_program_id_(own_program_id) {
        if (s_.size() >= 3 && std::memcmp(s_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
        size_t first = pos_;
        while (first < s_.size() && space(s_[first])) ++first;
        std::string_view head = s_.substr(first, 5);
        if (equal_upper(head, "<?XML") || equal_upper(s_.substr(first, 4), "<ADX")) {
            read_adx();
            return;
        }
        // A file that is UTF-8 but for a sequence cut off at its very end is still read as UTF-8.
        const size_t valid = utf8_valid_until(s_, pos_, s_.size());
        if (valid < s_.size()) {
            const std::string_view tail = s_.substr(valid);
            const unsigned char lead = static_cast<unsigned char>(tail[0]);
            bool cut_sequence = tail.size() < 4 && lead >= 0xC2 && lead <= 0xF4;
            for (size_t i = 1; i < tail.size(); ++i)
                if ((static_cast<unsigned char>(tail[i]) & 0xC0) != 0x80) cut_sequence = false;
            latin1_ = !cut_sequence;
        }
    }

    bool next(AdifRecord& out) {
        out.fields.clear();
        out.complete = true;
        if (adx_) {
            if (adx_next_ >= adx_records_.size()) return finish();
            out = std::move(adx_records_[adx_next_++]);
            ++records_;
            return true;
        }
        while (true) {
            const void* p = pos_ < s_.size() ? std::memchr(s_.data() + pos_, '<', s_.size() - pos_) : nullptr;
            if (!p) {
                pos_ = s_.size();
                break;
            }
            const size_t lt = static_cast<size_t>(static_cast<const char*>(p) - s_.data());
            Tag t;
            if (!parse_tag(s_, lt, t)) {
                pos_ = lt + 1;  // a stray "<" is text between fields
                continue;
            }
            if (!t.has_length) {
                pos_ = t.end;
                if (equal_upper(t.name, "EOR")) {
                    seen_end_ = true;
                    if (out.fields.empty()) continue;  // "<EOR><EOR>": no record between
                    out.number = ++records_;
                    return true;
                }
                if (equal_upper(t.name, "EOH") && !seen_end_ && !has_header_) {
                    has_header_ = seen_end_ = true;
                    header_ = std::move(out.fields);
                    out.fields.clear();
                    for (const auto& f : header_)
                        if (f.name == "PROGRAMID" && !own_program_id_.empty() && f.value == own_program_id_) prefer_chars_ = true;
                }
                continue;  // any other bare tag is passed over
            }
            AdifField& f = out.fields.emplace_back();
            f.name = upper_name(t.name);
            read_value(t, f.value);
        }
        if (!out.fields.empty() && (seen_end_ || lone_record_)) {
            out.complete = false;
            out.number = ++records_;
            return true;
        }
        out.fields.clear();
        return finish();
    }

    size_t records() const { return records_; }
    size_t estimate() const {
        if (records_ == 0 || pos_ == 0) return adx_ ? adx_records_.size() : 0;
        if (adx_) return adx_records_.size();
        const double per = static_cast<double>(pos_) / static_cast<double>(records_);
        const size_t est = static_cast<size_t>(static_cast<double>(s_.size()) / per + 0.5);
        return est < records_ ? records_ : est;
    }
    size_t bytes_read() const { return adx_ ? s_.size() : pos_; }
    bool has_header() const { return has_header_; }
    const std::vector<AdifField>& header() const { return header_; }
    bool latin1() const { return latin1_; }
    const std::optional<std::string>& error() const { return error_; }

private:
    bool finish() {
        // Neither a header nor one record: whatever it is, it is no log.
        if (!has_header_ && records_ == 0 && !error_) error_ = std::string(kNotAdif);
        return false;
    }

    // Whether s_[i] is, past blanks and line ends, the end of the input or a tag.
    bool tag_or_end_at(size_t i) const {
        while (i < s_.size() && space(s_[i])) ++i;
        if (i >= s_.size()) return true;
        Tag t;
        return s_[i] == '<' && parse_tag(s_, i, t);
    }

    // Index of the next tag at or after i, or the end of the input.
    size_t next_tag(size_t i) const {
        while (i < s_.size()) {
            const void* p = std::memchr(s_.data() + i, '<', s_.size() - i);
            if (!p) return s_.size();
            const size_t lt = static_cast<size_t>(static_cast<const char*>(p) - s_.data());
            Tag t;
            if (parse_tag(s_, lt, t)) return lt;
            i = lt + 1;
        }
        return s_.size();
    }

    // The value after a tag; leaves pos_ after it.
    void read_value(const Tag& t, std::string& value) {
        const size_t start = t.end;
        const size_t remaining = s_.size() - start;
        size_t end;
        if (t.length > remaining) {
            // The declared length runs past the input: the value ends at the next tag.
            end = next_tag(start);
            while (end > start && space(s_[end - 1])) --end;
        } else {
            end = start + t.length;
            if (!latin1_ && first_high(s_, start, end) < end) end = choose_utf8_end(start, t.length);
        }
        pos_ = end;
        std::string_view raw = s_.substr(start, end - start);
        if (latin1_) {
            latin1_to_utf8(raw, value);
        } else if (first_high(s_, start, end) < end && utf8_valid_until(s_, start, end) < end) {
            value = repair_utf8(raw);
        } else {
            value.assign(raw);
        }
    }

    // A length over text with non-ASCII letters counts bytes in some files, characters in
    // others: take the reading that gives well-formed UTF-8 followed by a tag or the end. When
    // both do, the file's last clear decision counts (characters for our own export).
    size_t choose_utf8_end(size_t start, size_t length) {
        const size_t byte_end = start + length;
        size_t char_end = start, cps = 0;
        while (char_end < s_.size() && cps < length) {
            const size_t n = utf8_sequence(s_, char_end);
            char_end += n ? n : 1;
            ++cps;
        }
        const bool chars_fit = cps == length;
        auto score = [&](size_t end, bool fits) {
            if (!fits) return 0;
            return (utf8_valid_until(s_, start, end) == end ? 2 : 0) + (tag_or_end_at(end) ? 1 : 0);
        };
        const int by_bytes = score(byte_end, true);
        const int by_chars = score(char_end, chars_fit);
        if (by_bytes != by_chars) {
            prefer_chars_ = by_chars > by_bytes;
            return prefer_chars_ ? char_end : byte_end;
        }
        return prefer_chars_ ? char_end : byte_end;
    }

    void read_adx() {
        adx_ = true;
        pugi::xml_document doc;
        if (!doc.load_buffer(s_.data(), s_.size())) return;
        auto same = [](const char* a, std::string_view b) { return equal_upper(a, b); };
        pugi::xml_node root;
        for (auto n : doc.children())
            if (same(n.name(), "ADX")) root = n;
        if (!root) return;
        auto field_of = [](const pugi::xml_node& n) {
            AdifField f;
            std::string name = upper_name(n.name());
            if (name == "APP") {
                name = "APP_" + upper_name(n.attribute("PROGRAMID").value()) + "_" +
                       upper_name(n.attribute("FIELDNAME").value());
            } else if (name == "USERDEF") {
                name = upper_name(n.attribute("FIELDNAME").value());
            }
            f.name = std::move(name);
            f.value = repair_utf8(n.child_value());
            return f;
        };
        // Only names an ADI tag can carry: a field is written back in that form.
        auto usable = [](const AdifField& f) {
            if (f.name.empty()) return false;
            for (char c : f.name)
                if (!name_char(static_cast<unsigned char>(c))) return false;
            return true;
        };
        for (auto part : root.children()) {
            if (same(part.name(), "HEADER")) {
                has_header_ = seen_end_ = true;
                for (auto n : part.children())
                    if (n.type() == pugi::node_element)
                        if (AdifField f = field_of(n); usable(f)) header_.push_back(std::move(f));
            } else if (same(part.name(), "RECORDS")) {
                seen_end_ = true;
                for (auto rec : part.children()) {
                    if (rec.type() != pugi::node_element || !same(rec.name(), "RECORD")) continue;
                    AdifRecord r;
                    r.number = adx_records_.size() + 1;
                    for (auto n : rec.children())
                        if (n.type() == pugi::node_element)
                            if (AdifField f = field_of(n); usable(f)) r.fields.push_back(std::move(f));
                    adx_records_.push_back(std::move(r));
                }
            }
        }
    }

    std::string_view s_;
    std::string own_program_id_;
    size_t pos_ = 0;
    size_t records_ = 0;
    bool latin1_ = false;
    bool prefer_chars_ = false;
    bool has_header_ = false;
    bool seen_end_ = false;  // an <EOH> or <EOR> was found: the input is ADIF
    std::vector<AdifField> header_;
    std::optional<std::string> error_;
    bool adx_ = false;
    std::vector<AdifRecord> adx_records_;

public:
    bool lone_record_ = false;  // the input is one record: its end needs no <EOR>

private:
    size_t adx_next_ = 0;
};

AdifReader::AdifReader(std::string_view bytes, std::string_view own_program_id)
    : impl_(std::make_unique<AdifReaderImpl>(bytes, own_program_id)) {}
AdifReader::~AdifReader() = default;
bool AdifReader::next(AdifRecord& out) { return impl_->next(out); }
size_t AdifReader::records_read() const { return impl_->records(); }
size_t AdifReader::estimate() const { return impl_->estimate(); }
size_t AdifReader::bytes_read() const { return impl_->bytes_read(); }
bool AdifReader::has_header() const { return impl_->has_header(); }
const std::vector<AdifField>& AdifReader::header() const { return impl_->header(); }
bool AdifReader::latin1() const { return impl_->latin1(); }
const std::optional<std::string>& AdifReader::error() const { return impl_->error(); }

AdifLog read_adif(std::string_view bytes, const std::function<bool(size_t, size_t)>& progress,
                  std::string_view own_program_id) {
    AdifLog log;
    AdifReader reader(bytes, own_program_id);
    AdifRecord rec;
    while (reader.next(rec)) {
        log.records.push_back(std::move(rec));
        rec = AdifRecord();
        if (progress && log.records.size() % 1000 == 0 && !progress(log.records.size(), reader.estimate())) {
            log.cancelled = true;
            break;
        }
    }
    log.has_header = reader.has_header();
    log.header = reader.header();
    if (!log.cancelled) log.error = reader.error();
    if (log.error) log.records.clear();
    return log;
}

std::optional<AdifRecord> read_adif_record(std::string_view text) {
    // A record without <EOR> is still a record here: the message holds nothing else.
    AdifReaderImpl reader(text);
    reader.lone_record_ = true;
    AdifRecord rec;
    if (!reader.next(rec)) return std::nullopt;
    rec.complete = true;
    return rec;
}

}  // namespace adif
