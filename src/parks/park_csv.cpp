#include "parks/park_csv.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace parks {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed sequence at s[i], or 0 with *bad set to the length of the maximal
// invalid subpart to replace (at least 1).
size_t utf8_sequence(std::string_view s, size_t i, size_t* bad) {
    const text::CodePoint cp = text::decode_utf8_at(s, i);
    if (cp.valid) return cp.length;
    *bad = cp.length;
    return 0;
}

// Reads one record starting at pos into fields[0..used); returns the position after it.
// A blank line gives used == 0. Fields point into text, or into scratch when a doubled quote
// or text after a closing quote had to be joined.
size_t read_record(std::string_view text, size_t pos, std::vector<std::string_view>& fields,
                   std::deque<std::string>& scratch, size_t& used) {
    const size_t n = text.size();
    used = 0;
    const auto end_of_line = [&](size_t p) {  // p at '\r' or '\n'
        if (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n') return p + 2;
        return p + 1;
    };
    const auto is_separator = [](char c) { return c == ',' || c == '\n' || c == '\r'; };
    if (text[pos] == '\n' || text[pos] == '\r') return end_of_line(pos);
    for (;;) {
        if (used == fields.size()) {
            fields.emplace_back();
            scratch.emplace_back();
        }
        const size_t index = used++;
        if (pos < n && text[pos] == '"') {
            const size_t open = pos++;
            std::string* joined = nullptr;  // set once the value is no longer one slice of text
            size_t start = pos;
            for (;;) {
                const void* q = std::memchr(text.data() + pos, '"', n - pos);
                if (!q) {
                    const long line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(open), '\n');
                    throw CsvError("The park list is not valid CSV: the quoted field opened on line " +
                                   std::to_string(line) + " is never closed");
                }
                const size_t qp = static_cast<const char*>(q) - text.data();
                if (qp + 1 < n && text[qp + 1] == '"') {
                    if (!joined) {
                        joined = &scratch[index];
                        joined->clear();
                    }
                    joined->append(text.substr(start, qp + 1 - start));  // up to and with one quote
                    pos = start = qp + 2;
                    continue;
                }
                pos = qp + 1;
                // Text after the closing quote is kept as it stands.
                size_t e = pos;
                while (e < n && !is_separator(text[e])) ++e;
                if (e > pos && !joined) {
                    joined = &scratch[index];
                    joined->clear();
                }
                if (joined) {
                    joined->append(text.substr(start, qp - start));
                    joined->append(text.substr(pos, e - pos));
                    fields[index] = *joined;
                } else {
                    fields[index] = text.substr(start, qp - start);
                }
                pos = e;
                break;
            }
        } else {
            size_t e = pos;
            while (e < n && !is_separator(text[e])) ++e;
            fields[index] = text.substr(pos, e - pos);
            pos = e;
        }
        if (pos >= n) return pos;
        if (text[pos] == ',') {
            ++pos;
            continue;
        }
        return end_of_line(pos);
    }
}

// The alternative header keys of each park record field, in priority order.
struct FieldKeys {
    std::string ParkRecord::*field;
    std::vector<std::string_view> keys;
};

const std::array<FieldKeys, 7>& field_keys() {
    static const std::array<FieldKeys, 7> k = {{
        {&ParkRecord::reference, {"reference", "parkreference", "parkref"}},
        {&ParkRecord::name, {"name", "parkname"}},
        {&ParkRecord::location, {"locationdesc", "location", "entityname"}},
        {&ParkRecord::grid, {"grid6", "grid", "grid4"}},
        {&ParkRecord::latitude, {"latitude", "lat"}},
        {&ParkRecord::longitude, {"longitude", "lon", "lng"}},
        {&ParkRecord::active, {"active", "status"}},
    }};
    return k;
}

}  // namespace

namespace {

// Index of the first byte that decoding would replace, or npos when the text is clean UTF-8.
size_t first_bad_byte(std::string_view s, size_t i = 0) {
    const size_t n = s.size();
    while (i < n) {
        // Eight ASCII bytes, none of them NUL, at a time.
        while (i + 8 <= n) {
            uint64_t v;
            std::memcpy(&v, s.data() + i, 8);
            const uint64_t high = v & 0x8080808080808080ull;
            const uint64_t zero = (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
            if (high | zero) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0) return i;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t bad = 0;
        const size_t len = utf8_sequence(s, i, &bad);
        if (!len) return i;
        i += len;
    }
    return std::string_view::npos;
}

}  // namespace

std::string decode_utf8(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    const size_t first = first_bad_byte(bytes);
    if (first == std::string_view::npos) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    size_t i = first, run = 0;  // [run, i) is valid text not yet copied
    const size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c != 0 && c < 0x80) {
            ++i;
            continue;
        }
        size_t bad = 0;
        const size_t len = c == 0 ? 0 : utf8_sequence(bytes, i, &bad);
        if (len) {
            i += len;
            continue;
        }
        if (c == 0) bad = 1;
        out.append(bytes.substr(run, i - run));
        out.append(REPLACEMENT);
        i += bad;
        run = i;
    }
    out.append(bytes.substr(run));
    return out;
}

void read_csv(std::string_view text, const std::function<bool(std::span<const std::string_view>)>& on_record) {
    std::vector<std::string_view> fields;
    std::deque<std::string> scratch;  // stable addresses: fields may point into it
    size_t pos = 0;
    while (pos < text.size()) {
        size_t used = 0;
        pos = read_record(text, pos, fields, scratch, used);
        if (used == 0) continue;
        if (!on_record(std::span<const std::string_view>(fields.data(), used))) return;
    }
}

std::string header_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (char c : name) {
        if (c == '_' || c == ' ') continue;
        key.push_back(text::lower_ascii(c));
    }
    return key;
}

std::string park_reference(std::string_view text) {
    std::string r(text::trim_unicode(text));
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

size_t read_park_list(std::string_view body, size_t batch_size,
                      const std::function<bool(std::span<const ParkRecord>)>& on_batch) {
    // Clean UTF-8 (the usual case) is read in place; anything else through a decoded copy.
    std::string decoded;
    std::string_view text = body;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (first_bad_byte(text) != std::string_view::npos) text = decoded = decode_utf8(body);
    const auto& keys = field_keys();
    std::array<std::vector<size_t>, 7> columns;  // per record field: column indices by priority
    bool have_header = false, stopped = false;
    std::vector<ParkRecord> batch;
    size_t filled = 0, total = 0;  // records of the batch in use (their storage is reused)
    if (batch_size == 0) batch_size = 1;
    auto hand_over = [&] {
        if (filled == 0) return true;
        const bool go_on = on_batch(std::span<const ParkRecord>(batch.data(), filled));
        total += filled;
        filled = 0;
        return go_on;
    };
    read_csv(text, [&](std::span<const std::string_view> fields) {
        if (!have_header) {
            have_header = true;
            std::unordered_map<std::string, size_t> by_key;
            for (size_t i = 0; i < fields.size(); ++i)
                if (!fields[i].empty()) by_key[header_key(fields[i])] = i;  // right-most wins
            for (size_t f = 0; f < keys.size(); ++f)
                for (std::string_view k : keys[f].keys)
                    if (auto it = by_key.find(std::string(k)); it != by_key.end()) columns[f].push_back(it->second);
            // Without a reference or a name column no record can be used: stop reading.
            return !columns[0].empty() && !columns[1].empty();
        }
        const auto pick = [&](size_t f) -> std::string_view {
            for (size_t col : columns[f]) {
                if (col >= fields.size()) continue;
                std::string_view v = text::trim_unicode(fields[col]);
                if (!v.empty()) return v;
            }
            return {};
        };
        const std::string_view reference = pick(0), name = pick(1);
        if (reference.empty() || name.empty()) return true;
        if (filled == batch.size()) batch.emplace_back();
        ParkRecord& r = batch[filled++];
        r.reference = park_reference(reference);
        r.name.assign(name);
        for (size_t f = 2; f < keys.size(); ++f) (r.*(keys[f].field)).assign(pick(f));
        if (filled < batch_size) return true;
        stopped = !hand_over();
        return !stopped;
    });
    if (!stopped) hand_over();
    return total;
}

std::vector<ParkRecord> parse_park_list(std::string_view body) {
    std::vector<ParkRecord> out;
    read_park_list(body, 4096, [&](std::span<const ParkRecord> batch) {
        out.insert(out.end(), batch.begin(), batch.end());
        return true;
    });
    return out;
}

}  // namespace parks
