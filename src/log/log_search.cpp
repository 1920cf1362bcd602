#include "log/log_search.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace {
// Tables of at least this many rows are filtered in up to kMaxSlices threads.
constexpr size_t kParallelFrom = 20000;
constexpr size_t kMaxSlices = 4;
}  // namespace

const char* const kSearchFieldColumns[kSearchFieldCount] = {
    "qso_utc", "callsign", "band", "mode", "grid", "state", "county", "fips", "country",
    "my_pota_ref", "their_pota_ref", "notes", "qsl"};

namespace {

// ---- UTF-8 and case folding ----

constexpr std::array<unsigned char, 256> make_ascii_lower() {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    return t;
}
constexpr std::array<unsigned char, 256> kLower = make_ascii_lower();

// Decodes one code point at s[i] (advancing i); an invalid byte decodes as itself with cp < 0.
// Overlong forms, surrogates and values past U+10FFFF are not characters: they are read byte by
// byte, so that folding never turns bytes >= 0x80 into ASCII.
long decode(std::string_view s, size_t& i) {
    const text::CodePoint cp = text::decode_utf8_at(s, i);
    if (!cp.valid) {
        ++i;
        return -1;
    }
    i += cp.length;
    return static_cast<long>(cp.value);
}

void encode(std::string& out, long cp) { text::append_utf8(out, static_cast<char32_t>(cp)); }

// Simple lower-case mapping of the scripts operators log in. A non-ASCII letter never folds to
// ASCII (U+0130 stays), so an ASCII search text can be compared byte by byte with raw UTF-8.
long fold_cp(long cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    if (cp >= 0x100 && cp <= 0x17F) {
        if ((cp <= 0x12F || (cp >= 0x132 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) && cp % 2 == 0) return cp + 1;
        if (((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) && cp % 2 == 1) return cp + 1;
        if (cp == 0x178) return 0xFF;
        return cp;
    }
    if (cp >= 0x386 && cp <= 0x3AB) {
        if (cp == 0x386) return 0x3AC;
        if (cp >= 0x388 && cp <= 0x38A) return cp + 37;
        if (cp == 0x38C) return 0x3CC;
        if (cp == 0x38E || cp == 0x38F) return cp + 63;
        if (cp >= 0x391 && cp != 0x3A2) return cp + 32;
        return cp;
    }
    if (cp == 0x3C2) return 0x3C3;  // final sigma
    if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
    if (cp >= 0x460 && cp <= 0x4BF && cp % 2 == 0 && (cp <= 0x481 || cp >= 0x48A)) return cp + 1;
    return cp;
}

void fold_into(std::string& out, std::string_view s) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(kLower[b]);
            ++i;
            continue;
        }
        const size_t start = i;
        const long cp = decode(s, i);
        if (cp < 0) out.append(s.substr(start, i - start));
        else encode(out, fold_cp(cp));
    }
}

bool has_high_byte(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Blanks that separate terms: ASCII white space and the Unicode space characters.
size_t blank_length(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || (b >= '\t' && b <= '\r')) return 1;
    if (b < 0xC2) return 0;
    size_t j = i;
    const long cp = decode(s, j);
    const bool blank = cp > 0 && cp != 0x85 && text::is_wide_space(static_cast<char32_t>(cp));
    return blank ? j - i : 0;
}

// ---- Matching ----

// piece is folded; hay is raw (ASCII piece) or folded (any piece).
bool equal_at(std::string_view hay, size_t at, const std::string& piece) {
    const char* h = hay.data() + at;
    for (size_t k = 0; k < piece.size(); ++k)
        if (kLower[static_cast<unsigned char>(h[k])] != static_cast<unsigned char>(piece[k])) return false;
    return true;
}

size_t find_piece(std::string_view hay, const std::string& piece, size_t from, size_t end) {
    const size_t n = piece.size();
    if (end < n || end - n < from) return std::string_view::npos;
    const auto first = static_cast<unsigned char>(piece[0]);
    const char* h = hay.data();
    for (size_t i = from, last = end - n; i <= last; ++i)
        if (kLower[static_cast<unsigned char>(h[i])] == first && equal_at(hay, i, piece)) return i;
    return std::string_view::npos;
}

// First position where piece (folded, ASCII, non-empty) starts in p[0, n), case-insensitively;
// npos when none. Eight bytes at a time: a row of the log is scanned in a few word steps.
size_t find_in_span(const char* p, size_t n, const std::string& piece) {
    const size_t len = piece.size();
    if (n < len) return std::string_view::npos;
    const size_t last = n - len;
    const std::string_view hay(p, n);
    const auto c0 = static_cast<unsigned char>(piece[0]);
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        const uint64_t fold = (c0 >= 'a' && c0 <= 'z') ? 0x2020202020202020ull : 0;
        const uint64_t target = ones * c0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            const uint64_t x = (w | fold) ^ target;
            uint64_t t = (x - ones) & ~x & highs;  // a high bit at every byte equal to c0 (and a few more)
            while (t) {
                const size_t at = i + static_cast<size_t>(std::countr_zero(t)) / 8;
                if (at > last) return std::string_view::npos;
                if (equal_at(hay, at, piece)) return at;
                t &= t - 1;
            }
        }
    }
    for (; i <= last; ++i)
        if (kLower[static_cast<unsigned char>(p[i])] == c0 && equal_at(hay, i, piece)) return i;
    return std::string_view::npos;
}

bool glob_match(const SearchTerm& t, std::string_view value) {
    const auto& p = t.pieces;
    if (p.empty()) return true;
    size_t pos = 0, end = value.size(), first = 0, last = p.size();
    if (t.anchored_start) {
        if (value.size() < p[0].size() || !equal_at(value, 0, p[0])) return false;
        pos = p[0].size();
        first = 1;
        if (p.size() == 1 && t.anchored_end) return value.size() == pos;
    }
    if (t.anchored_end && last > first) {
        const std::string& tail = p.back();
        if (value.size() < pos + tail.size() || !equal_at(value, value.size() - tail.size(), tail)) return false;
        end = value.size() - tail.size();
        last = p.size() - 1;
    }
    for (size_t i = first; i < last; ++i) {
        const size_t at = find_piece(value, p[i], pos, end);
        if (at == std::string_view::npos) return false;
        pos = at + p[i].size();
    }
    return true;
}

// Folds the value first when the term holds non-ASCII letters.
bool term_matches_value(const SearchTerm& t, std::string_view value) {
    if (t.ascii) return glob_match(t, value);
    if (!has_high_byte(value)) return false;  // a non-ASCII piece cannot occur in ASCII text
    thread_local std::string folded;
    fold_into(folded, value);
    return glob_match(t, folded);
}

// A list of ", "-joined elements (parks, confirmations): any element matching the whole term.
bool list_matches(const SearchTerm& t, std::string_view list) {
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        item = text::trim_ascii(item);
        if (!item.empty() && term_matches_value(t, item)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

template <class Get>
bool term_matches(const SearchTerm& t, Get&& get) {
    using S = SearchTerm::Scope;
    using F = SearchField;
    switch (t.scope) {
        case S::any_field:
            for (size_t f = 0; f < kPlainWordFieldCount; ++f)
                if (term_matches_value(t, get(static_cast<F>(f)))) return true;
            return false;
        case S::call: return term_matches_value(t, get(F::callsign));
        case S::date: return term_matches_value(t, get(F::qso_utc));
        case S::band: return term_matches_value(t, get(F::band));
        case S::mode: return term_matches_value(t, get(F::mode));
        case S::grid: return term_matches_value(t, get(F::grid));
        case S::state: return term_matches_value(t, get(F::state));
        case S::county: return term_matches_value(t, get(F::county));
        case S::country: return term_matches_value(t, get(F::country));
        case S::fips: return term_matches_value(t, get(F::fips));
        case S::park: return list_matches(t, get(F::my_pota_ref)) || list_matches(t, get(F::their_pota_ref));
        case S::qsl:
            if (t.none) return get(F::qsl).empty();
            return t.pieces.empty() || list_matches(t, get(F::qsl));
    }
    return false;
}

template <class Get>
bool query_matches(const LogQuery& q, Get&& get) {
    for (const SearchTerm& t : q.terms)
        if (!term_matches(t, get)) return false;
    return true;
}

// ---- Parsing ----

struct FieldName {
    const char* name;
    SearchTerm::Scope scope;
};
constexpr FieldName kFieldNames[] = {
    {"call", SearchTerm::Scope::call},       {"date", SearchTerm::Scope::date},
    {"band", SearchTerm::Scope::band},       {"mode", SearchTerm::Scope::mode},
    {"grid", SearchTerm::Scope::grid},       {"state", SearchTerm::Scope::state},
    {"county", SearchTerm::Scope::county},   {"country", SearchTerm::Scope::country},
    {"fips", SearchTerm::Scope::fips},       {"park", SearchTerm::Scope::park},
    {"qsl", SearchTerm::Scope::qsl},
};

bool scope_of(std::string_view name, SearchTerm::Scope& out) {
    for (const FieldName& f : kFieldNames) {
        const size_t n = std::strlen(f.name);
        if (name.size() != n) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) same = kLower[static_cast<unsigned char>(name[i])] == f.name[i];
        if (same) {
            out = f.scope;
            return true;
        }
    }
    return false;
}

SearchTerm make_term(SearchTerm::Scope scope, std::string_view value) {
    SearchTerm t;
    t.scope = scope;
    const bool whole_value = scope != SearchTerm::Scope::any_field;
    const bool prefix_only = scope == SearchTerm::Scope::date || scope == SearchTerm::Scope::grid;
    t.anchored_start = whole_value && value.front() != '*';
    t.anchored_end = whole_value && !prefix_only && value.back() != '*';
    size_t start = 0;
    while (start <= value.size()) {
        size_t star = value.find('*', start);
        if (star == std::string_view::npos) star = value.size();
        if (star > start) {
            std::string piece;
            fold_into(piece, value.substr(start, star - start));
            if (has_high_byte(piece)) t.ascii = false;
            t.pieces.push_back(std::move(piece));
        }
        start = star + 1;
    }
    t.none = scope == SearchTerm::Scope::qsl && t.pieces.size() == 1 && t.pieces[0] == "none" && t.anchored_start &&
             t.anchored_end;
    return t;
}

// ---- Narrowing ----

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Whether every value term `a` matches is also matched by term `b` (a sufficient test, not an
// exact one: when unsure it says no).
bool term_implies(const SearchTerm& a, const SearchTerm& b) {
    if (b.pieces.empty()) return true;  // `*` alone: every value
    if (a.scope != b.scope) return false;
    if (a.none || b.none) return a.none == b.none;  // "qsl:none" is no text to be contained in
    if (a.pieces == b.pieces && a.anchored_start == b.anchored_start && a.anchored_end == b.anchored_end) return true;
    if (b.pieces.size() != 1 || a.pieces.empty()) return false;
    const std::string& p = b.pieces[0];
    if (!b.anchored_start && !b.anchored_end) {
        // Every piece of a lies in the value a matched; b's piece inside one of them does too.
        for (const std::string& q : a.pieces)
            if (q.find(p) != std::string::npos) return true;
        return false;
    }
    if (b.anchored_start && !b.anchored_end) return a.anchored_start && a.pieces.front().starts_with(p);
    if (!b.anchored_start && b.anchored_end) return a.anchored_end && ends_with(a.pieces.back(), p);
    return false;
}


// The terms that decide a match: each term another one implies is dropped (a repeated or
// contained word, `*` beside other terms), and the longest pieces come first, as they reject
// the most rows. Only for a modest number of terms; a longer list stays as typed.
LogQuery deciding_terms(const LogQuery& q) {
    constexpr size_t kPruneUpTo = 256;
    if (q.terms.size() < 2 || q.terms.size() > kPruneUpTo) return q;
    LogQuery out;
    const auto& t = q.terms;
    for (size_t j = 0; j < t.size(); ++j) {
        bool redundant = false;
        for (size_t i = 0; i < t.size() && !redundant; ++i)
            redundant = i != j && term_implies(t[i], t[j]) && (!term_implies(t[j], t[i]) || i < j);
        if (!redundant) out.terms.push_back(t[j]);
    }
    auto longest = [](const SearchTerm& x) {
        size_t m = 0;
        for (const std::string& p : x.pieces) m = std::max(m, p.size());
        return m;
    };
    std::stable_sort(out.terms.begin(), out.terms.end(),
                     [&](const SearchTerm& a, const SearchTerm& b) { return longest(a) > longest(b); });
    return out;
}

}  // namespace

std::string fold_case(std::string_view text) {
    std::string out;
    fold_into(out, text);
    return out;
}

LogQuery parse_log_query(std::string_view text) {
    LogQuery q;
    const size_t n = text.size();
    // One pass each for the blanks and the closing quotes, so a pasted text of any length with
    // any number of quotes is read in time proportional to its length.
    std::vector<uint8_t> blank(n + 1, 0);  // length of the blank starting at k
    for (size_t k = 0; k < n; ++k) blank[k] = static_cast<uint8_t>(blank_length(text, k));
    std::vector<size_t> blanks_before(n + 1, 0);  // blanks starting before k
    for (size_t k = 0; k < n; ++k) blanks_before[k + 1] = blanks_before[k] + (blank[k] ? 1 : 0);
    std::vector<size_t> closing(n + 1, n);  // the first quote at or after k that ends a word
    for (size_t k = n; k-- > 0;)
        closing[k] = text[k] == '"' && (k + 1 >= n || blank[k + 1]) ? k : closing[k + 1];
    std::unordered_set<std::string_view> seen;  // a repeated term narrows nothing more
    size_t i = 0;
    while (i < n) {
        if (size_t b = blank[i]) {
            i += b;
            continue;
        }
        const size_t start = i;
        size_t run_end = i;
        while (run_end < n && blank[run_end] == 0) ++run_end;
        const std::string_view run = text.substr(start, run_end - start);

        SearchTerm::Scope scope = SearchTerm::Scope::any_field;
        size_t value_start = start;
        const size_t colon = run.find(':');
        if (colon != std::string_view::npos && scope_of(run.substr(0, colon), scope)) value_start = start + colon + 1;

        std::string_view value = text.substr(value_start, run_end - value_start);
        size_t next = run_end;
        if (value_start < n && text[value_start] == '"') {
            // A quoted run holding a blank is one term; the closing quote must end a word.
            const size_t k = closing[value_start + 1];
            if (k < n && blanks_before[k] > blanks_before[value_start + 1]) {
                value = text.substr(value_start + 1, k - value_start - 1);
                next = k + 1;
            }
        }
        i = next;
        if (value.empty()) continue;  // "band:" while typing narrows nothing
        if (!seen.insert(text.substr(start, next - start)).second) continue;
        q.terms.push_back(make_term(scope, value));
    }
    return q;
}

std::string unknown_search_term(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (size_t b = blank_length(text, i)) {
            i += b;
            continue;
        }
        size_t end = i;
        while (end < n && blank_length(text, end) == 0) ++end;
        const std::string_view run = text.substr(i, end - i);
        i = end;
        const size_t colon = run.find(':');
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == run.size()) continue;
        const std::string_view name = run.substr(0, colon);
        bool letters = true;
        for (char c : name) letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        SearchTerm::Scope scope;
        if (letters && !scope_of(name, scope)) return std::string(name);
    }
    return {};
}

std::string unknown_search_term_text(std::string_view name) {
    return "Unknown search term " + std::string(name) +
           ": (terms: band, mode, call, date, state, county, country, fips, grid, park, qsl)";
}

bool matches(const LogQuery& q, const SearchFields& row) {
    return query_matches(q, [&](SearchField f) { return row[f]; });
}

void map_search_columns(SearchTable& table, std::span<const char* const> column_names) {
    for (size_t f = 0; f < kSearchFieldCount; ++f) {
        table.column_of[f] = -1;
        for (size_t c = 0; c < column_names.size(); ++c)
            if (std::strcmp(column_names[c], kSearchFieldColumns[f]) == 0) table.column_of[f] = static_cast<int>(c);
    }
}

std::vector<uint32_t> filter_table(const LogQuery& typed, const SearchTable& table) {
    const size_t n = table.order.size();
    std::vector<uint32_t> out;
    const LogQuery q = deciding_terms(typed);
    const bool match_all = std::all_of(q.terms.begin(), q.terms.end(), [](const SearchTerm& t) { return t.pieces.empty(); });
    if (match_all) {
        out.resize(n);
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(i);
        return out;
    }
    // Every ASCII run of a matching row's pieces occurs somewhere in the row's text (folding
    // keeps ASCII and non-ASCII apart), so the longest run of a plain word rejects most rows in
    // one pass over the row before any field is read.
    std::string prefilter;
    for (const SearchTerm& t : q.terms) {
        if (t.scope != SearchTerm::Scope::any_field) continue;
        for (const std::string& piece : t.pieces) {
            for (size_t a = 0; a < piece.size();) {
                size_t b = a;
                while (b < piece.size() && static_cast<unsigned char>(piece[b]) < 0x80) ++b;
                if (b - a > prefilter.size()) prefilter = piece.substr(a, b - a);
                a = b + 1;
            }
        }
    }
    // A plain word without wildcards is decided by where the scan finds it: inside a searched
    // column, wholly, it matches.
    bool searched[64] = {};
    const bool direct_ok = table.columns < 64;
    if (direct_ok)
        for (size_t f = 0; f < kPlainWordFieldCount; ++f)
            if (table.column_of[f] >= 0) searched[table.column_of[f]] = true;
    auto direct = [&](const SearchTerm& t) {
        return direct_ok && t.scope == SearchTerm::Scope::any_field && t.ascii && t.pieces.size() == 1;
    };
    bool all_direct = true;
    for (const SearchTerm& t : q.terms) all_direct = all_direct && direct(t);

    const size_t stride = table.columns + 1;
    const uint32_t* bounds = table.bounds.data();
    const char* data = table.data.data();
    auto found_in_column = [&](const uint32_t* row, const std::string& piece) {
        const char* start = data + row[0];
        const size_t n = row[table.columns] - row[0];
        size_t from = 0, c = 0;
        while (from < n) {
            const size_t at = find_in_span(start + from, n - from, piece);
            if (at == std::string_view::npos) return false;
            const size_t hit = row[0] + from + at;
            while (row[c + 1] <= hit) ++c;
            if (searched[c] && hit + piece.size() <= row[c + 1]) return true;
            from += at + 1;
        }
        return false;
    };
    auto scan = [&](size_t lo, size_t hi, std::vector<uint32_t>& part) {
        for (size_t i = lo; i < hi; ++i) {
            const uint32_t* row = bounds + static_cast<size_t>(table.order[i]) * stride;
            if (all_direct) {
                bool ok = true;
                for (const SearchTerm& t : q.terms) ok = ok && found_in_column(row, t.pieces[0]);
                if (ok) part.push_back(static_cast<uint32_t>(i));
                continue;
            }
            if (!prefilter.empty() &&
                find_in_span(data + row[0], row[table.columns] - row[0], prefilter) == std::string_view::npos)
                continue;
            auto get = [&](SearchField f) {
                const int c = table.column_of[static_cast<size_t>(f)];
                if (c < 0) return std::string_view();
                return std::string_view(data + row[c], row[c + 1] - row[c]);
            };
            if (query_matches(q, get)) part.push_back(static_cast<uint32_t>(i));
        }
    };
    // A large table is scanned in a few slices side by side; the slices keep list order.
    const size_t slices = n < kParallelFrom ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, kMaxSlices);
    if (slices == 1) {
        scan(0, n, out);
        return out;
    }
    std::vector<std::vector<uint32_t>> parts(slices);
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < slices; ++k) {
        try {
            helpers.emplace_back([&, k] { scan(n * k / slices, n * (k + 1) / slices, parts[k]); });
        } catch (const std::system_error&) {  // no thread to be had: this one scans the slice
            scan(n * k / slices, n * (k + 1) / slices, parts[k]);
        }
    }
    scan(0, n / slices, parts[0]);
    for (std::thread& h : helpers) h.join();
    size_t total = 0;
    for (const auto& part : parts) total += part.size();
    out.reserve(total);
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<uint32_t> filter_listing(const LogQuery& q, const LogListing& listing) {
    return filter_listing_rows(q, listing, listing.order);
}

std::vector<uint32_t> filter_listing_rows(const LogQuery& q, const LogListing& listing, std::span<const uint32_t> rows) {
    SearchTable t;
    t.data = listing.data;
    t.bounds = listing.bounds;
    t.columns = LogListing::kColumns;
    t.order = rows;
    map_search_columns(t, std::span<const char* const>(LogListing::kColumnNames));
    return filter_table(q, t);
}

bool narrows(const LogQuery& after, const LogQuery& before) {
    for (const SearchTerm& b : before.terms) {
        bool implied = false;
        for (const SearchTerm& a : after.terms) implied = implied || term_implies(a, b);
        if (!implied) return false;
    }
    return true;
}

std::string search_count_text(size_t shown, size_t total) {
    return std::to_string(shown) + " of " + std::to_string(total) + (total == 1 ? " contact" : " contacts");
}

// ---- List order ----

size_t list_position(std::span<const ListKey> sorted, const ListKey& k) {
    return static_cast<size_t>(std::partition_point(sorted.begin(), sorted.end(),
                                                    [&](const ListKey& e) { return list_before(e, k); }) -
                               sorted.begin());
}

size_t list_position(const LogListing& listing, const ListKey& k) {
    size_t lo = 0, hi = listing.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const std::string_view id_text = listing.cell(mid, 0);
        long long id = 0;
        std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
        if (list_before(ListKey{listing.cell(mid, 1), id}, k)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}
