/*
 * Keeps the park texts as one lower-cased string plus a table of column offsets, so a search scans
 * contiguous memory. A search term is trimmed, folded and cut at "%" into segments, which are then
 * looked for left to right within one column, each starting where the previous one ended. Taking
 * the leftmost match is enough, because whatever lies between segments is free and an earlier end
 * leaves more text for the rest. The constructor and the term compiler must fold characters the
 * same way, or equal texts would stop matching.
 */
#include "parks/park_search.h"

#include "platform/text.h"

namespace parks {

namespace {

char fold(char c) { return text::lower_ascii(c); }

// One character as SQLite's LIKE reads it: a byte and the continuation bytes after it.
size_t next_char(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// A run of the pattern between two "%": folded bytes, "_" standing for any one character.
struct Segment {
    std::string text;
    bool any_one = false;
};

bool match_at(std::string_view s, size_t i, const Segment& seg, size_t* end) {
    for (char b : seg.text) {
        if (i >= s.size()) return false;
        if (b == '_') {
            i = next_char(s, i);
        } else {
            if (s[i] != b) return false;
            ++i;
        }
    }
    *end = i;
    return true;
}

// The leftmost match of seg in s at or after from: the end position, or npos.
size_t find_segment(std::string_view s, size_t from, const Segment& seg) {
    if (!seg.any_one) {
        const size_t p = s.find(seg.text, from);
        return p == std::string_view::npos ? p : p + seg.text.size();
    }
    // Candidate starts advance by whole characters, so "_" cannot begin on a continuation byte and
    // match half of a character.
    for (size_t p = from; p <= s.size(); p = next_char(s, p)) {
        size_t end;
        if (match_at(s, p, seg, &end)) return end;
        if (p == s.size()) break;
    }
    return std::string_view::npos;
}

// "Ab%c_d" becomes the segments "ab" and "c_d"; the outer "%" of the pattern are implied, and
// doubled or outer "%" add nothing.
std::vector<Segment> compile(std::string_view term) {
    term = text::trim_ascii(term);
    std::vector<Segment> segs;
    Segment cur;
    for (char c : term) {
        if (c == '%') {
            if (!cur.text.empty()) segs.push_back(std::move(cur));
            cur = Segment{};
            continue;
        }
        if (c == '_') cur.any_one = true;
        cur.text.push_back(fold(c));
    }
    if (!cur.text.empty()) segs.push_back(std::move(cur));
    return segs;
}

}  // namespace

ParkIndex::ParkIndex(const std::vector<Row>& rows) {
    cells_.reserve(rows.size());
    present_.reserve(rows.size());
    offsets_.reserve(rows.size() * 4 + 1);
    for (const Row& r : rows) {
        auto& cells = cells_.emplace_back();
        uint8_t present = 0;
        for (size_t c = 0; c < 4; ++c) {
            // The offset is stored before the null test, so a null column still takes its slot and
            // row * 4 + c stays the right index.
            offsets_.push_back(static_cast<uint32_t>(folded_.size()));
            const auto& v = r.at(c);
            if (!v) continue;
            present |= static_cast<uint8_t>(1u << c);
            cells[c] = *v;
            for (char ch : *v) folded_.push_back(fold(ch));
        }
        present_.push_back(present);
    }
    // The closing entry gives the last column an end; without it offsets_[k + 1] would run past
    // the table.
    offsets_.push_back(static_cast<uint32_t>(folded_.size()));
}

std::vector<size_t> ParkIndex::search(std::string_view term, size_t limit) const {
    const std::vector<Segment> segs = compile(term);
    std::vector<size_t> out;
    const std::string_view all(folded_);
    for (size_t row = 0; row < present_.size() && out.size() < limit; ++row) {
        for (size_t c = 0; c < 4; ++c) {
            if (!(present_[row] & (1u << c))) continue;
            const size_t k = row * 4 + c;
            const std::string_view s = all.substr(offsets_[k], offsets_[k + 1] - offsets_[k]);
            size_t pos = 0;
            bool ok = true;
            // An empty term has no segments, so this loop is skipped and the row matches on its
            // first non-null column.
            for (const Segment& seg : segs) {
                pos = find_segment(s, pos, seg);
                if (pos == std::string_view::npos) {
                    ok = false;
                    break;
                }
            }
            if (ok) {
                out.push_back(row);
                break;
            }
        }
    }
    return out;
}

}  // namespace parks
