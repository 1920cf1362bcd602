// Award progress. See awards.h.
#include "dxcc/awards.h"

#include "platform/text.h"

#include <algorithm>
#include <unordered_map>

#include "dxcc/resolver.h"
#include "maps/colors.h"

namespace dxcc {

namespace {

// Turns the award fields of contacts into counts per band, and into the items and rows behind each
// count. progress_of() walks the rows once and marks keys in flag tables, while the lists are
// built on each_key(), which yields the keys as text. Both use the same helpers to decide what is
// a valid key, so a count and its list agree; a change to the rules belongs in those helpers. The
// state table must stay in ascending order, as it is searched by halving.
constexpr std::array<std::string_view, 50> kStates{
    "AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "IA", "ID", "IL", "IN", "KS", "KY",
    "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS", "MT", "NC", "ND", "NE", "NH", "NJ", "NM", "NV", "NY",
    "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY"};

// Bounds the entity numbers and sizes their flag table: 1 to 999 are accepted.
constexpr int kMaxDxcc = 1000;
// One flag for each five-digit code, 00000 to 99999.
constexpr int kFipsSpace = 100000;
// Two letters from A to R and two digits: 18 * 18 * 100 = 32400 squares.
constexpr int kGridSpace = 18 * 18 * 100;

std::string_view trim(std::string_view s) { return text::trim_ascii(s); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Gives the position in kStates, or -1. Case and outer blanks do not matter: "ca " gives 4.
int state_index(std::string_view s) {
    s = trim(s);
    if (s.size() != 2) return -1;
    char key[2] = {upper(s[0]), upper(s[1])};
    auto it = std::lower_bound(kStates.begin(), kStates.end(), std::string_view(key, 2));
    // lower_bound() stops at the first entry not smaller than the key, so "DC" lands on "DE"; the
    // comparison turns that into -1.
    return it != kStates.end() && *it == std::string_view(key, 2) ? static_cast<int>(it - kStates.begin()) : -1;
}

// Checks only the form, not whether the county exists. Exactly five digits keep the result below
// kFipsSpace: "06037" gives 6037.
int fips_index(std::string_view s) {
    s = trim(s);
    if (s.size() != 5 || !std::all_of(s.begin(), s.end(), digit)) return -1;
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// Index of the 4-character square of a valid locator, -1 otherwise.
int grid_index(std::string_view s) {
    s = trim(s);
    if (s.size() < 4 || s.size() > 10 || s.size() % 2) return -1;
    auto in = [](char c, char lo, char hi) { c = upper(c); return c >= lo && c <= hi; };
    if (!in(s[0], 'A', 'R') || !in(s[1], 'A', 'R') || !digit(s[2]) || !digit(s[3])) return -1;
    for (size_t i = 4; i < s.size(); i += 2) {
        bool letters = (i / 2) % 2 == 0;  // pairs 3 and 5 are letters, pair 4 digits
        if (letters ? !(in(s[i], 'A', 'X') && in(s[i + 1], 'A', 'X')) : !(digit(s[i]) && digit(s[i + 1])))
            return -1;
    }
    // Only the first four characters make the index: "FN31" is (5 * 18 + 13) * 100 + 31 = 10331,
    // and "FN31pr" gives the same. The pairs after them just have to be valid.
    return ((upper(s[0]) - 'A') * 18 + (upper(s[1]) - 'A')) * 100 + (s[2] - '0') * 10 + (s[3] - '0');
}

// Leaves out 0, the unknown entity, and keeps the number within the flags of Seen.
bool valid_dxcc(int d) { return d > 0 && d < kMaxDxcc; }

// The state of a contact counts for the US states award only in a US entity (the 48 states,
// Alaska, Hawaii); a contact whose entity is unknown (0) keeps its state.
int us_state_index(int dxcc, std::string_view state) {
    if (dxcc != 0 && dxcc != DXCC_USA && dxcc != DXCC_ALASKA && dxcc != DXCC_HAWAII) return -1;
    return state_index(state);
}

// Calls f(ref) for each park reference of a field, without building a vector.
template <class F>
void for_each_park(std::string_view field, std::string& scratch, F&& f) {
    size_t from = 0;
    // The bound includes size() so that an empty field or a trailing comma ends in one empty part,
    // which is skipped. "us-1, ,US-2" gives "US-1" and "US-2".
    while (from <= field.size()) {
        size_t comma = field.find(',', from);
        std::string_view part = trim(field.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (!part.empty()) {
            scratch.assign(part);
            for (char& c : scratch) c = upper(c);
            // f gets scratch itself, overwritten by the next reference, so it must copy what it
            // wants to keep.
            f(scratch);
        }
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
}

// Band-plan order of a band name; unknown names after every known one.
size_t band_rank(std::string_view band) {
    for (size_t i = 0; i < maps::BAND_COLORS.size(); ++i)
        if (maps::BAND_COLORS[i].first == band) return i;
    return maps::BAND_COLORS.size();
}

// The distinct keys seen in one column, as flags over each category's key space.
struct Seen {
    std::vector<bool> dxcc = std::vector<bool>(kMaxDxcc);
    std::vector<bool> states = std::vector<bool>(kStates.size());
    std::vector<bool> fips = std::vector<bool>(kFipsSpace);
    std::vector<bool> grids = std::vector<bool>(kGridSpace);
    // Park references have no fixed key space: these start empty, and mark() grows them as
    // progress_of() numbers the parks.
    std::vector<bool> hunted, activated;
};

// True only the first time a key is marked, which is when the caller counts it.
bool mark(std::vector<bool>& flags, size_t i) {
    // At least doubles the size, so that ids arriving one by one do not resize each time: with 4
    // flags, index 4 makes room for 8.
    if (i >= flags.size()) flags.resize(std::max(i + 1, flags.size() * 2));
    if (flags[i]) return false;
    flags[i] = true;
    return true;
}

template <class Row>
bool row_in_band(const Row& r, std::string_view band) {
    return band == ALL_BANDS || std::string_view(r.band) == band;
}

// Hash of band names that also finds a std::string key from a string_view.
struct BandHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

std::string_view award_category_label(AwardCategory category) {
    switch (category) {
        case AwardCategory::Dxcc: return "DXCC entities";
        case AwardCategory::States: return "US states";
        case AwardCategory::Counties: return "US counties";
        case AwardCategory::Grids: return "Grid squares";
        case AwardCategory::ParksHunted: return "POTA parks hunted";
        case AwardCategory::ParksActivated: return "POTA parks activated";
    }
    return "";
}

// Expects two upper-case letters without blanks: unlike state_index(), it finds neither "ny" nor
// "NY ".
bool is_us_state(std::string_view abbreviation) {
    return std::binary_search(kStates.begin(), kStates.end(), abbreviation);
}

std::vector<std::string> park_refs(std::string_view field) {
    std::vector<std::string> out;
    std::string scratch;
    for_each_park(field, scratch, [&](const std::string& ref) { out.push_back(ref); });
    return out;
}

// Reduces a valid locator to its square: " fn31pr" becomes "FN31".
std::optional<std::string> grid_square(std::string_view grid) {
    if (grid_index(grid) < 0) return std::nullopt;
    grid = trim(grid);
    return std::string{upper(grid[0]), upper(grid[1]), grid[2], grid[3]};
}

namespace {

template <class Rows>
AwardProgress progress_of(const Rows& rows, long long county_total) {
    AwardProgress out;
    out.county_total = county_total;
    std::vector<Seen> seen, seen_confirmed;
    std::unordered_map<std::string, size_t, BandHash, std::equal_to<>> column_of;
    std::unordered_map<std::string, size_t> park_id;
    auto column = [&](std::string_view band) -> size_t {
        if (auto it = column_of.find(band); it != column_of.end()) return it->second;
        // out.columns, seen and seen_confirmed share one index, so they grow together here; the
        // size before the push is the index of the new column.
        column_of.emplace(std::string(band), out.columns.size());
        out.columns.push_back(AwardColumn{std::string(band), {}});
        seen.emplace_back();
        seen_confirmed.emplace_back();
        return out.columns.size() - 1;
    };
    // Must come first: the code below takes column 0 for all bands, reads last_column == 0 as no
    // band seen yet, and leaves the first column out of the sort.
    column(ALL_BANDS);
    std::string scratch;
    std::string last_band;  // the band of the row before and its column: logs come in runs of a band
    size_t last_column = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        // A row counts in column 0 and in the column of its band; with a blank band it counts in
        // column 0 only.
        size_t cols[2] = {0, 0};
        size_t ncols = 1;
        if (!trim(r.band).empty()) {
            if (last_column == 0 || std::string_view(r.band) != last_band) {
                last_band.assign(r.band);
                last_column = column(r.band);
            }
            cols[ncols++] = last_column;
        }
        const bool confirmed = r.confirmed;
        // Worked and confirmed have their own flags, so a later contact can still confirm a key
        // already worked. An entity worked unconfirmed on 20m and then confirmed on 40m gives 1
        // worked and 1 confirmed for all bands, 1 and 0 on 20m, 1 and 1 on 40m.
        auto count = [&](AwardCategory cat, auto&& flags_of, size_t key) {
            for (size_t k = 0; k < ncols; ++k) {
                if (mark(flags_of(seen[cols[k]]), key)) ++out.columns[cols[k]].counts[static_cast<size_t>(cat)];
                if (confirmed && mark(flags_of(seen_confirmed[cols[k]]), key))
                    ++out.columns[cols[k]].confirmed[static_cast<size_t>(cat)];
            }
        };
        if (valid_dxcc(r.dxcc)) count(AwardCategory::Dxcc, [](Seen& s) -> auto& { return s.dxcc; }, r.dxcc);
        if (int s = us_state_index(r.dxcc, r.state); s >= 0) count(AwardCategory::States, [](Seen& x) -> auto& { return x.states; }, s);
        if (int f = fips_index(r.fips); f >= 0) count(AwardCategory::Counties, [](Seen& x) -> auto& { return x.fips; }, f);
        if (int g = grid_index(r.grid); g >= 0) count(AwardCategory::Grids, [](Seen& x) -> auto& { return x.grids; }, g);
        for_each_park(r.their_pota_ref, scratch, [&](const std::string& ref) {
            // Numbers the parks 0, 1, 2 ... in order of first appearance; a known reference keeps
            // its number. Hunted and activated share the numbers but not the flags.
            size_t id = park_id.try_emplace(ref, park_id.size()).first->second;
            count(AwardCategory::ParksHunted, [](Seen& x) -> auto& { return x.hunted; }, id);
        });
        for_each_park(r.my_pota_ref, scratch, [&](const std::string& ref) {
            size_t id = park_id.try_emplace(ref, park_id.size()).first->second;
            count(AwardCategory::ParksActivated, [](Seen& x) -> auto& { return x.activated; }, id);
        });
    }
    // Done last, because it moves the columns away from the indexes held in column_of and seen.
    std::stable_sort(out.columns.begin() + 1, out.columns.end(), [](const AwardColumn& a, const AwardColumn& b) {
        size_t ra = band_rank(a.band), rb = band_rank(b.band);
        return ra != rb ? ra < rb : a.band < b.band;
    });
    return out;
}

// Calls f(row index, key text) for every key a row gives the category in the band.
template <class Rows, class F>
void each_key(const Rows& rows, std::string_view band, AwardCategory category, F&& f) {
    std::string scratch;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        if (!row_in_band(r, band)) continue;
        switch (category) {
            case AwardCategory::Dxcc:
                if (valid_dxcc(r.dxcc)) f(i, std::to_string(r.dxcc));
                break;
            case AwardCategory::States:
                if (int s = us_state_index(r.dxcc, r.state); s >= 0) f(i, std::string(kStates[s]));
                break;
            case AwardCategory::Counties:
                // Passes the text and not the index, so that "06037" keeps its leading zero.
                if (fips_index(r.fips) >= 0) f(i, std::string(trim(r.fips)));
                break;
            case AwardCategory::Grids:
                if (auto g = grid_square(r.grid)) f(i, *g);
                break;
            case AwardCategory::ParksHunted:
                for_each_park(r.their_pota_ref, scratch, [&](const std::string& ref) { f(i, ref); });
                break;
            case AwardCategory::ParksActivated:
                for_each_park(r.my_pota_ref, scratch, [&](const std::string& ref) { f(i, ref); });
                break;
        }
    }
}

template <class Rows>
std::vector<size_t> rows_of(const Rows& rows, std::string_view band, AwardCategory category) {
    std::vector<size_t> out;
    each_key(rows, band, category, [&](size_t i, const std::string&) {
        // All calls for one row follow each other, so comparing with the last index is enough to
        // list a row with several parks once.
        if (out.empty() || out.back() != i) out.push_back(i);
    });
    return out;
}

template <class Rows>
std::vector<std::string> items_of(const Rows& rows, std::string_view band, AwardCategory category) {
    std::vector<std::string> out;
    each_key(rows, band, category, [&](size_t, const std::string& key) { out.push_back(key); });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

template <class Rows>
std::vector<AwardItem> item_counts_of(const Rows& rows, std::string_view band, AwardCategory category) {
    std::unordered_map<std::string, size_t> index;
    std::vector<AwardItem> out;
    each_key(rows, band, category, [&](size_t i, const std::string& key) {
        // out.size() is the place the item takes if the key is new. The row kept with it is the
        // first to hold the key, as rows come in ascending order. The places in index hold only
        // until the sort below.
        auto [it, fresh] = index.try_emplace(key, out.size());
        if (fresh) out.push_back(AwardItem{key, 0, 0, i});
        AwardItem& item = out[it->second];
        ++item.contacts;
        if (rows[i].confirmed) ++item.confirmed;
    });
    // Keys are distinct here, so the order is fully determined. They compare as text: entity "110"
    // comes before "21".
    std::sort(out.begin(), out.end(), [](const AwardItem& a, const AwardItem& b) { return a.key < b.key; });
    return out;
}

template <class Rows>
std::vector<size_t> item_rows_of(const Rows& rows, std::string_view band, AwardCategory category, std::string_view key) {
    std::vector<size_t> out;
    each_key(rows, band, category, [&](size_t i, const std::string& k) {
        // Compares exactly, so key must have the form each_key() gives: trimmed, with letters in
        // upper case.
        if (k == key && (out.empty() || out.back() != i)) out.push_back(i);
    });
    return out;
}

}  // namespace

// The public functions come in pairs over one template, so a vector of rows and an AwardLog follow
// the same rules. The templates need only size() and an operator[] that gives the award fields.
std::vector<AwardItem> award_item_counts(const std::vector<AwardRow>& rows, std::string_view band, AwardCategory category) {
    return item_counts_of(rows, band, category);
}
std::vector<AwardItem> award_item_counts(const AwardLog& rows, std::string_view band, AwardCategory category) {
    return item_counts_of(rows, band, category);
}
std::vector<size_t> award_item_rows(const std::vector<AwardRow>& rows, std::string_view band, AwardCategory category,
                                    std::string_view key) {
    return item_rows_of(rows, band, category, key);
}
std::vector<size_t> award_item_rows(const AwardLog& rows, std::string_view band, AwardCategory category,
                                    std::string_view key) {
    return item_rows_of(rows, band, category, key);
}

AwardProgress award_progress(const std::vector<AwardRow>& rows, long long county_total) {
    return progress_of(rows, county_total);
}
// Nothing is kept between calls: the flags are set up and the whole log is walked each time.
AwardProgress award_progress(const AwardLog& rows, long long county_total) { return progress_of(rows, county_total); }

std::vector<size_t> award_rows(const std::vector<AwardRow>& rows, std::string_view band, AwardCategory category) {
    return rows_of(rows, band, category);
}
// Gives positions in rows, ascending, not contact ids; AwardLog::id() turns one into the other.
std::vector<size_t> award_rows(const AwardLog& rows, std::string_view band, AwardCategory category) {
    return rows_of(rows, band, category);
}

std::vector<std::string> award_items(const std::vector<AwardRow>& rows, std::string_view band, AwardCategory category) {
    return items_of(rows, band, category);
}
// Gives the distinct keys in text order.
std::vector<std::string> award_items(const AwardLog& rows, std::string_view band, AwardCategory category) {
    return items_of(rows, band, category);
}

}  // namespace dxcc
