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

// One piece of XML markup at s[lt] == '<', as the ADX reader walks the file without building it:
// a start tag, an end tag, an empty-element tag, or anything else (comment, CDATA section,
// processing instruction, declaration, a stray '<'). `end` is the index past it; Cut: the input
// ends inside it.
enum class Markup { Start, End, Empty, Other, Cut };

Markup markup_at(std::string_view s, size_t lt, size_t& end, std::string_view& name) {
    auto past = [&](std::string_view closer, size_t from) {
        const size_t at = s.find(closer, from);
        if (at == std::string_view::npos) return false;
        end = at + closer.size();
        return true;
    };
    const std::string_view rest = s.substr(lt);
    if (rest.starts_with("<!--")) return past("-->", lt + 4) ? Markup::Other : Markup::Cut;
    if (rest.starts_with("<![CDATA[")) return past("]]>", lt + 9) ? Markup::Other : Markup::Cut;
    if (rest.starts_with("<?")) return past("?>", lt + 2) ? Markup::Other : Markup::Cut;
    if (rest.starts_with("<!")) {  // a declaration: its internal subset and quoted texts may hold '>'
        char quote = 0;
        int brackets = 0;
        for (size_t i = lt + 2; i < s.size(); ++i) {
            const char c = s[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                end = i + 1;
                return Markup::Other;
            }
        }
        return Markup::Cut;
    }
    const bool closing = rest.starts_with("</");
    size_t i = lt + (closing ? 2 : 1);
    const size_t name_begin = i;
    while (i < s.size() && !space(s[i]) && s[i] != '>' && s[i] != '/' && s[i] != '<') ++i;
    if (i == name_begin) {  // "<" followed by no name: text
        end = lt + 1;
        return Markup::Other;
    }
    name = s.substr(name_begin, i - name_begin);
    char quote = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            end = i + 1;
            if (closing) return Markup::End;
            return s[i - 1] == '/' ? Markup::Empty : Markup::Start;
        }
    }
    return Markup::Cut;
}

// The encoding the XML declaration at the start of s names, as the ADX elements are parsed:
// Latin-1 when it says so, else UTF-8.
pugi::xml_encoding declared_encoding(std::string_view s) {
    if (!s.starts_with("<?")) return pugi::encoding_utf8;
    const size_t close = s.find("?>");
    std::string decl(s.substr(0, close == std::string_view::npos ? std::min<size_t>(s.size(), 200) : close));
    for (char& c : decl) c = upper(c);
    const size_t at = decl.find("ENCODING");
    if (at == std::string::npos) return pugi::encoding_utf8;
    const size_t q = decl.find_first_of("\"'", at);
    if (q == std::string::npos) return pugi::encoding_utf8;
    const size_t q2 = decl.find(decl[q], q + 1);
    const std::string name = decl.substr(q + 1, q2 == std::string::npos ? std::string::npos : q2 - q - 1);
    return name == "ISO-8859-1" || name == "LATIN1" || name == "LATIN-1" || name == "ISO_8859-1"
               ? pugi::encoding_latin1
               : pugi::encoding_utf8;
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
            adx_ = true;
            adx_encoding_ = declared_encoding(s_.substr(first));
            pos_ = first;
        }
    }

    bool next(AdifRecord& out) {
        out.fields.clear();
        out.complete = true;
        out.windows_1252 = out.too_large = out.broken = false;
        size_t record_bytes = 0;
        auto finish_record = [&] {
            if (out.too_large) out.fields.clear();
            out.number = ++records_;
            return true;
        };
        if (adx_) return next_adx(out);
        while (true) {
            if (stop_ && (++tags_ & 4095) == 0 && stop_->load(std::memory_order_relaxed)) {
                stopped_ = true;
                out.fields.clear();
                return false;
            }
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
                    if (out.fields.empty() && !out.too_large) continue;  // "<EOR><EOR>": no record between
                    return finish_record();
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
            if (out.too_large) {  // read past, kept nowhere
                skip_value(t);
                continue;
            }
            AdifField& f = out.fields.emplace_back();
            f.name = upper_name(t.name);
            if (read_value(t, f.value)) out.windows_1252 = latin1_ = true;
            record_bytes += f.name.size() + f.value.size();
            if (out.fields.size() > kMaxRecordFields || record_bytes > kMaxRecordBytes) {
                out.too_large = true;
                out.fields.clear();
                out.fields.shrink_to_fit();
            }
        }
        if ((!out.fields.empty() || out.too_large) && (seen_end_ || lone_record_)) {
            out.complete = false;
            return finish_record();
        }
        out.fields.clear();
        return finish();
    }

    size_t records() const { return records_; }
    size_t estimate() const {
        if (records_ == 0 || pos_ == 0) return 0;
        const double per = static_cast<double>(pos_) / static_cast<double>(records_);
        const size_t est = static_cast<size_t>(static_cast<double>(s_.size()) / per + 0.5);
        return est < records_ ? records_ : est;
    }
    size_t bytes_read() const { return pos_; }
    bool has_header() const { return has_header_; }
    const std::vector<AdifField>& header() const { return header_; }
    bool latin1() const { return latin1_; }
    const std::optional<std::string>& error() const { return error_; }
    void stop_when(const std::atomic<bool>* stop) { stop_ = stop; }
    bool stopped() const { return stopped_; }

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

    // Where the value after a tag ends.
    size_t value_end(const Tag& t) {
        const size_t start = t.end;
        const size_t remaining = s_.size() - start;
        if (t.length > remaining) {
            // The declared length runs past the input: the value ends at the next tag.
            size_t end = next_tag(start);
            while (end > start && space(s_[end - 1])) --end;
            return end;
        }
        size_t end = start + t.length;
        if (first_high(s_, start, end) < end) end = choose_utf8_end(start, t.length);
        return end;
    }

    void skip_value(const Tag& t) { pos_ = value_end(t); }

    // The value after a tag; leaves pos_ after it. The encoding is the field's own: valid UTF-8
    // stays, anything else is read as Windows-1252 (true returned), except a UTF-8 letter cut off
    // by the end of the input, which becomes U+FFFD.
    bool read_value(const Tag& t, std::string& value) {
        const size_t start = t.end;
        const size_t end = value_end(t);
        pos_ = end;
        std::string_view raw = s_.substr(start, end - start);
        if (first_high(s_, start, end) >= end) {
            value.assign(raw);
            return false;
        }
        const size_t valid = utf8_valid_until(s_, start, end);
        if (valid == end) {
            value.assign(raw);
            return false;
        }
        if (end == s_.size() && cut_at_end(valid)) {
            value = repair_utf8(raw);
            return false;
        }
        latin1_to_utf8(raw, value);
        return true;
    }

    // Whether s_[from, end of input) is the start of a UTF-8 sequence that the input cuts off.
    bool cut_at_end(size_t from) const {
        const std::string_view tail = s_.substr(from);
        const unsigned char lead = static_cast<unsigned char>(tail[0]);
        bool cut = tail.size() < 4 && lead >= 0xC2 && lead <= 0xF4;
        for (size_t i = 1; i < tail.size(); ++i)
            if ((static_cast<unsigned char>(tail[i]) & 0xC0) != 0x80) cut = false;
        return cut;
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

    // ADX: one element of the file at a time. The scan keeps only where it stands (the depth and
    // whether it is inside ADX and RECORDS); each HEADER and RECORD element found there is parsed
    // on its own, so memory is that of one record whatever the file's size.
    bool stop_asked() {
        if (stop_ && (++tags_ & 4095) == 0 && stop_->load(std::memory_order_relaxed)) stopped_ = true;
        return stopped_;
    }

    // From just past an element's start tag to just past its end tag; false when the input
    // ends first (close is then its end) or a stop was asked.
    bool element_end(size_t from, size_t& close) {
        int depth = 1;
        size_t at = from;
        while (!stop_asked()) {
            const size_t lt = s_.find('<', at);
            if (lt == std::string_view::npos) break;
            size_t end = 0;
            std::string_view name;
            const Markup m = markup_at(s_, lt, end, name);
            if (m == Markup::Cut) break;
            at = end;
            if (m == Markup::Start) ++depth;
            if (m == Markup::End && --depth == 0) {
                close = end;
                return true;
            }
        }
        close = s_.size();
        return false;
    }

    static bool same(const char* a, std::string_view b) { return equal_upper(a, b); }

    static AdifField field_of(const pugi::xml_node& n) {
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
    }

    // Only names an ADI tag can carry: a field is written back in that form.
    static bool usable(const AdifField& f) {
        if (f.name.empty()) return false;
        for (char c : f.name)
            if (!name_char(static_cast<unsigned char>(c))) return false;
        return true;
    }

    // The fields of the element s_[begin, end); false when it is not well-formed XML.
    bool parse_element(size_t begin, size_t end, std::vector<AdifField>& fields) {
        adx_doc_.reset();
        if (!adx_doc_.load_buffer(s_.data() + begin, end - begin, pugi::parse_default, adx_encoding_)) return false;
        for (auto n : adx_doc_.first_child().children())
            if (n.type() == pugi::node_element)
                if (AdifField f = field_of(n); usable(f)) fields.push_back(std::move(f));
        return true;
    }

    bool next_adx(AdifRecord& out) {
        while (!stop_asked()) {
            const size_t lt = s_.find('<', pos_);
            if (lt == std::string_view::npos) break;
            size_t end = 0;
            std::string_view name;
            const Markup m = markup_at(s_, lt, end, name);
            if (m == Markup::Cut) break;
            pos_ = end;
            if (m == Markup::End) {
                if (adx_depth_ == 1) adx_in_root_ = false;
                if (adx_depth_ == 2) adx_in_records_ = false;
                if (adx_depth_ > 0) --adx_depth_;
                continue;
            }
            if (m != Markup::Start && m != Markup::Empty) continue;
            const int level = adx_depth_ + 1;
            if (level == 2 && adx_in_root_ && equal_upper(name, "HEADER") && m == Markup::Start) {
                size_t close = 0;
                const bool whole = element_end(end, close);
                pos_ = close;
                std::vector<AdifField> fields;
                if (whole && parse_element(lt, close, fields)) {
                    has_header_ = seen_end_ = true;
                    header_ = std::move(fields);
                }
                continue;
            }
            if (level == 3 && adx_in_records_ && equal_upper(name, "RECORD")) {
                size_t close = end;
                const bool whole = m == Markup::Empty || element_end(end, close);
                if (stopped_) break;
                pos_ = close;
                seen_end_ = true;
                out.number = ++records_;
                if (!whole) {
                    out.complete = false;
                } else if (close - lt > kMaxRecordBytes) {
                    out.too_large = true;
                } else if (!parse_element(lt, close, out.fields)) {
                    out.fields.clear();
                    out.broken = true;
                } else if (out.fields.size() > kMaxRecordFields) {
                    out.too_large = true;
                    out.fields.clear();
                }
                return true;
            }
            if (m == Markup::Empty) continue;
            ++adx_depth_;
            if (level == 1) adx_in_root_ = equal_upper(name, "ADX");
            if (level == 2) adx_in_records_ = adx_in_root_ && equal_upper(name, "RECORDS");
        }
        out.fields.clear();
        if (stopped_) return false;
        pos_ = s_.size();
        return finish();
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
    pugi::xml_encoding adx_encoding_ = pugi::encoding_utf8;
    pugi::xml_document adx_doc_;  // the element being read, reused
    int adx_depth_ = 0;
    bool adx_in_root_ = false, adx_in_records_ = false;
    const std::atomic<bool>* stop_ = nullptr;
    bool stopped_ = false;
    size_t tags_ = 0;

public:
    bool lone_record_ = false;  // the input is one record: its end needs no <EOR>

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
void AdifReader::stop_when(const std::atomic<bool>* stop) { impl_->stop_when(stop); }
bool AdifReader::stopped() const { return impl_->stopped(); }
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
