// The map's in-memory reading of the log. See map_contacts.h.
#include "maps/map_contacts.h"

#include <algorithm>
#include <charconv>


namespace maps {

namespace {

// Characters of UTF-8 text, as SQLite's length() counts them.
size_t characters(std::string_view s) {
    // A UTF-8 continuation byte has 10 as its top bits, so leaving those out counts one per
    // character: a two-byte accented letter adds 1, not 2.
    size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// SQLite's trim(): spaces only.
std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

// An id is the text's position in names. Nothing here removes a name, not even read_all(), so ids
// held in rows and in count keys stay valid. key() gives band and mode 21 bits each, so their ids
// must stay below 2,097,152.
uint32_t MapContacts::Pool::intern(std::string_view s) {
    auto it = index.find(std::string(s));
    if (it != index.end()) return it->second;
    const auto i = static_cast<uint32_t>(names.size());
    names.emplace_back(s);
    index.emplace(names.back(), i);
    return i;
}

MapContacts::MapContacts(MapStore& store, ContactStore& contacts) : store_(store), db_(contacts) {
    // Only the row id is noted here; the row itself is read at the next refresh(). Before the
    // first read and after an overflow nothing is noted, because a whole read is due anyway. The
    // callback holds this, so the destructor has to remove it.
    listener_ = db_.on_row_change([this](int, long long rowid) {
        if (!read_ || overflow_) return;
        dirty_.push_back(rowid);
        if (dirty_.size() > kMaxDirty) {
            overflow_ = true;
            dirty_.clear();
            dirty_.shrink_to_fit();
        }
    });
}

MapContacts::~MapContacts() { db_.remove_row_listener(listener_); }

// Interns the texts and, for a plotted contact, appends its four texts back to back to text_,
// where only the start and the lengths are kept. Blank tests use trimmed text, but the text is
// stored as given. It does not touch the worked counts; the caller does that.
MapContacts::Row MapContacts::make_row(long long id, std::string_view fips, std::string_view country,
                                       std::string_view band, std::string_view mode, std::string_view callsign,
                                       std::string_view grid, std::string_view my_ref, std::string_view their_ref) {
    Row r;
    r.id = id;
    if (characters(fips) == 5) r.fips = fips_.intern(fips);
    if (!trim_spaces(country).empty()) r.country = countries_.intern(country);
    r.band = bands_.intern(band);
    r.mode = modes_.intern(mode);
    if (characters(trim_spaces(grid)) >= 4) {
        r.plotted = true;
        r.text = static_cast<uint32_t>(text_.size());
        const std::string_view parts[] = {callsign, grid, my_ref, their_ref};
        for (size_t i = 0; i < 4; ++i) {
            r.lens[i] = static_cast<uint32_t>(parts[i].size());
            text_.append(parts[i]);
            live_text_ += parts[i].size();
        }
    }
    return r;
}

// Adds or takes back one contact in both maps. A row must be taken back under the same baseline it
// was added under, or a count would be left over.
void MapContacts::count(const Row& r, int sign) {
    if (!above(r.id)) return;
    auto bump = [sign](std::unordered_map<uint64_t, long long>& m, uint64_t k) {
        auto it = m.try_emplace(k, 0).first;
        it->second += sign;
        // A triple whose last contact is gone is erased, so the each_..._worked() visits need not
        // look at the number.
        if (it->second == 0) m.erase(it);
    };
    if (r.fips != kNone) bump(county_worked_, key(r.fips, r.band, r.mode));
    if (r.country != kNone) bump(country_worked_, key(r.country, r.band, r.mode));
}

void MapContacts::recount() {
    county_worked_.clear();
    country_worked_.clear();
    for (const Row& r : rows_) count(r, +1);
}

void MapContacts::read_all() {
    read_ = false;  // until the read below succeeds
    // Taken before the rows are read: if the version moves on during the read, the next refresh()
    // sees a difference and reads again.
    read_version_ = db_.data_version();
    dirty_.clear();
    overflow_ = false;
    rows_.clear();
    text_.clear();
    live_text_ = 0;
    // The rows are not counted here; refresh() calls recount() after every whole read, once the
    // baseline is known.
    store_.map_facts([this](const MapFactView& f) {
        rows_.push_back(make_row(f.id, f.fips, f.country, f.band, f.mode, f.callsign, f.grid, f.my_pota_ref,
                                 f.their_pota_ref));
    });
    read_ = true;
}

// Replaces just the rows named in dirty_, which must not be empty because its front is read below.
// A deleted contact leaves and has no fresh row; a new one has no old row to leave.
void MapContacts::patch() {
    // The binary search below needs sorted ids, and a contact written several times should be
    // asked for once.
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    std::vector<Row> fresh;
    store_.map_facts_of(dirty_, [&](const MapFactView& f) {
        fresh.push_back(make_row(f.id, f.fips, f.country, f.band, f.mode, f.callsign, f.grid, f.my_pota_ref,
                                 f.their_pota_ref));
    });
    // The changed contacts leave the list and their counts; those still stored come back.
    auto changed = [&](const Row& r) { return std::binary_search(dirty_.begin(), dirty_.end(), r.id); };
    // With rows up to id 100 and only 101 dirty, first stays at the end and no old row is scanned.
    // Otherwise the work starts at the lowest changed id.
    auto first = rows_.end();
    if (!rows_.empty() && dirty_.front() <= rows_.back().id)
        first = std::lower_bound(rows_.begin(), rows_.end(), dirty_.front(), [](const Row& r, long long id) { return r.id < id; });
    // The counts and text lengths are taken back before remove_if, which overwrites the rows it
    // drops.
    for (auto it = first; it != rows_.end(); ++it)
        if (changed(*it)) {
            count(*it, -1);
            if (it->plotted) live_text_ -= size_t(it->lens[0]) + it->lens[1] + it->lens[2] + it->lens[3];
        }
    rows_.erase(std::remove_if(first, rows_.end(), changed), rows_.end());
    std::sort(fresh.begin(), fresh.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    const size_t old_end = rows_.size();
    for (const Row& r : fresh) {
        count(r, +1);
        rows_.push_back(r);
    }
    // Fresh rows that all lie above the old ones are already in place. Rows 1, 2, 5 with a fresh 3
    // need the merge; with a fresh 6 they do not.
    if (old_end > 0 && old_end < rows_.size() && rows_[old_end].id < rows_[old_end - 1].id)
        std::inplace_merge(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(old_end), rows_.end(),
                           [](const Row& a, const Row& b) { return a.id < b.id; });
    dirty_.clear();
    // Rewritten contacts left their old texts behind: copy out the live ones now and then.
    if (text_.size() > 2 * live_text_ + (1u << 20)) {
        std::string compact;
        compact.reserve(live_text_);
        for (Row& r : rows_) {
            if (!r.plotted) continue;
            const size_t len = size_t(r.lens[0]) + r.lens[1] + r.lens[2] + r.lens[3];
            const uint32_t at = static_cast<uint32_t>(compact.size());
            // The four texts of a row lie together, so one copy moves them and only the start
            // changes.
            compact.append(text_, r.text, len);
            r.text = at;
        }
        text_ = std::move(compact);
    }
}

uint64_t MapContacts::refresh() {
    bool changed = false, whole = false;
    // Another connection's writes are not told row by row: only a whole read sees them.
    if (!read_ || overflow_ || db_.data_version() != read_version_) {
        read_all();
        changed = whole = true;
    } else if (!dirty_.empty()) {
        patch();  // counted against the baseline in force
        changed = true;
    }
    const std::string base = store_.baseline_text();
    // A whole read leaves the counts stale even when the baseline is the same, so it recounts too.
    // Baseline text that does not start with a number leaves baseline_ at 0.
    if (whole || base != baseline_text_) {
        baseline_text_ = base;
        limited_ = !base.empty();
        baseline_ = 0;
        if (limited_) std::from_chars(base.data(), base.data() + base.size(), baseline_);
        recount();
        changed = true;
    }
    if (changed) ++version_;
    return version_;
}

void MapContacts::each_county_worked(
    const std::function<void(const std::string&, const std::string&, const std::string&)>& visit) const {
    // Undoes key(): the area sits above bit 42, the band in the middle 21 bits and the mode in the
    // lowest 21.
    for (const auto& [k, n] : county_worked_)
        visit(fips_.names[k >> 42], bands_.names[(k >> 21) & 0x1FFFFF], modes_.names[k & 0x1FFFFF]);
}

void MapContacts::each_country_worked(
    const std::function<void(const std::string&, const std::string&, const std::string&)>& visit) const {
    for (const auto& [k, n] : country_worked_)
        visit(countries_.names[k >> 42], bands_.names[(k >> 21) & 0x1FFFFF], modes_.names[k & 0x1FFFFF]);
}

std::vector<DxContact> MapContacts::dx_contacts() const {
    std::vector<DxContact> out;
    out.reserve(rows_.size());
    const std::string_view all(text_);
    for (const Row& r : rows_) {
        if (!r.plotted || !above(r.id)) continue;
        // Walks the four texts in the order make_row() appended them; changing one order without
        // the other would mix up the fields.
        size_t at = r.text;
        std::string_view parts[4];
        for (size_t i = 0; i < 4; ++i) {
            parts[i] = all.substr(at, r.lens[i]);
            at += r.lens[i];
        }
        out.push_back({parts[0], parts[1], parts[2], parts[3]});
    }
    return out;
}

}  // namespace maps
