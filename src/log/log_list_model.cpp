// The log list's contents, order and search subset, updated in place. UI thread.
#include "log/log_list_model.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "contacts/contact_form.h"

namespace {
// A row of n cells needs n + 1 offsets, the last being the end of its last cell. With 3 columns,
// row 2 would start at index 8 of bounds and cell 1 would lie between entries 9 and 10.
constexpr size_t kStride = LogListing::kColumns + 1;

// Text that does not start with a number, or whose number does not fit, leaves the id at 0.
long long parse_id(std::string_view t) {
    long long id = 0;
    std::from_chars(t.data(), t.data() + t.size(), id);
    return id;
}
}  // namespace

// Sorts only the row numbers in order; the cells and their bounds stay where they are. The ids are
// parsed once beforehand, since the comparison needs them many times.
void put_in_list_order(LogListing& listing) {
    const size_t rows = listing.bounds.size() / kStride;
    std::vector<long long> ids(rows);
    const std::string_view data(listing.data);
    auto cell = [&](uint32_t r, size_t c) {
        const size_t base = static_cast<size_t>(r) * kStride;
        return data.substr(listing.bounds[base + c], listing.bounds[base + c + 1] - listing.bounds[base + c]);
    };
    for (uint32_t r : listing.order) ids[r] = parse_id(cell(r, 0));
    std::sort(listing.order.begin(), listing.order.end(), [&](uint32_t a, uint32_t b) {
        return list_before(ListKey{cell(a, 1), ids[a]}, ListKey{cell(b, 1), ids[b]});
    });
}

std::string_view LogListModel::cell_of(uint32_t row, size_t c) const {
    const size_t base = static_cast<size_t>(row) * kStride;
    return std::string_view(listing_.data).substr(listing_.bounds[base + c],
                                                  listing_.bounds[base + c + 1] - listing_.bounds[base + c]);
}

// Takes over a new listing and keeps the current search, which is run again on it. The listing
// must already be in list order, because later inserts and removals find their place by binary
// search.
void LogListModel::reset(LogListing listing) {
    listing_ = std::move(listing);
    const size_t rows = listing_.bounds.size() / kStride;
    ids_.assign(rows, 0);
    row_of_.clear();
    row_of_.reserve(listing_.order.size());
    for (uint32_t r : listing_.order) {
        ids_[r] = parse_id(cell_of(r, 0));
        row_of_[ids_[r]] = r;
    }
    // Rows that have cells but no place in the order count as dead from the start.
    dead_rows_ = rows - listing_.order.size();
    recent_.clear();
    refilter();
}

void LogListModel::set_search(std::string_view text) {
    LogQuery q = parse_log_query(text);
    // A term grown by a letter (or one more term) looks only at what the search showed; a text
    // searched a few keys ago (taken back by a key) shows again what it showed then.
    const bool within = searching() && !q.empty() && narrows(q, query_);
    // What the old text showed is put away before the text changes. Typing "K1", "K1A" and then
    // taking the A back finds the rows of "K1" here without a search. An entry for the same text
    // is replaced, and the oldest gives way when the store is full. The entries hold row numbers,
    // so each change to the rows must clear them.
    if (searching()) {
        std::erase_if(recent_, [&](const auto& r) { return r.first == search_text_; });
        if (recent_.size() >= kRecentSearches) recent_.erase(recent_.begin());
        recent_.emplace_back(search_text_, shown_);
    }
    search_text_ = std::string(text);
    query_ = std::move(q);
    if (query_.empty()) {
        shown_.clear();
        return;
    }
    for (auto& r : recent_)
        if (r.first == search_text_) {
            shown_ = r.second;
            return;
        }
    if (!within) {
        refilter();
        return;
    }
    // The filter returns places within shown_, not row numbers, so each is translated through the
    // old shown_ before that is replaced.
    const std::vector<uint32_t> positions = filter_listing_rows(query_, listing_, shown_);
    std::vector<uint32_t> narrowed;
    narrowed.reserve(positions.size());
    for (uint32_t p : positions) narrowed.push_back(shown_[p]);
    shown_ = std::move(narrowed);
}

// Searches the whole list afresh; the positions found count along the list order and are turned
// into row numbers here. An empty query leaves shown_ empty, and the readers then use the order
// itself.
void LogListModel::refilter() {
    shown_.clear();
    if (query_.empty()) return;
    std::vector<uint32_t> positions = filter_listing(query_, listing_);
    shown_.reserve(positions.size());
    for (uint32_t p : positions) shown_.push_back(listing_.order[p]);
}

// The place of the first row that does not come before k, which is where a row with that key
// belongs. It holds only while seq is in list order.
size_t LogListModel::position_in(const std::vector<uint32_t>& seq, const ListKey& k) const {
    return static_cast<size_t>(
        std::partition_point(seq.begin(), seq.end(), [&](uint32_t r) { return list_before(key_of(r), k); }) -
        seq.begin());
}

// Looks at the single place the key points to and returns seq.size() if another row is there. The
// row's cells and id must still be in place, as the key is made from them.
size_t LogListModel::find_in(const std::vector<uint32_t>& seq, uint32_t row) const {
    const size_t p = position_in(seq, key_of(row));
    return p < seq.size() && seq[p] == row ? p : seq.size();
}

// Copies the first row of a small listing to the end of the store and returns its number. It does
// not yet appear in the order or the search; the caller has to add it there.
uint32_t LogListModel::append_row(const LogListing& one, long long id) {
    const uint32_t row = static_cast<uint32_t>(listing_.bounds.size() / kStride);
    const uint32_t offset = static_cast<uint32_t>(listing_.data.size());
    const size_t base = static_cast<size_t>(one.order[0]) * kStride;
    const uint32_t start = one.bounds[base];
    listing_.data.append(one.data, start, one.bounds[base + kStride - 1] - start);
    // The offsets are moved from the small listing to the end of the data: with start 0 and offset
    // 500, a cell that began at 12 begins at 512.
    for (size_t c = 0; c < kStride; ++c) listing_.bounds.push_back(offset + (one.bounds[base + c] - start));
    ids_.push_back(id);
    row_of_[id] = row;
    return row;
}

// Adds a contact or replaces the one with the same id. The result tells whether the row can be
// seen now: under a search that it does not match, it is stored but false is returned. An empty
// listing changes nothing.
bool LogListModel::insert(const LogListing& one) {
    if (one.order.empty()) return false;
    recent_.clear();
    const long long id = parse_id(one.cell(0, 0));
    // The old row must go before the new one is appended. Afterwards row_of_ would know only the
    // new row and the old one would stay in the list; the removal may also compact, which
    // renumbers the rows.
    remove(id);
    const uint32_t row = append_row(one, id);
    const ListKey k = key_of(row);
    listing_.order.insert(listing_.order.begin() + static_cast<std::ptrdiff_t>(position_in(listing_.order, k)), row);
    if (!searching()) return true;
    if (filter_listing(query_, one).empty()) return false;
    shown_.insert(shown_.begin() + static_cast<std::ptrdiff_t>(position_in(shown_, k)), row);
    return true;
}

// Takes the row out of the order and the search but leaves its cells in the data, so the other row
// numbers stay valid.
bool LogListModel::remove(long long id) {
    auto it = row_of_.find(id);
    if (it == row_of_.end()) return false;
    recent_.clear();
    const uint32_t row = it->second;
    const size_t p = find_in(listing_.order, row);
    if (p < listing_.order.size()) listing_.order.erase(listing_.order.begin() + static_cast<std::ptrdiff_t>(p));
    const size_t s = searching() ? find_in(shown_, row) : shown_.size();
    if (s < shown_.size()) shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(s));
    row_of_.erase(it);
    // Compacting waits until the dead rows are more than 4096 and more than the live ones: with
    // 3000 contacts left it comes at dead row 4097, with 10000 left at 10001. This keeps the
    // costly copy rare.
    if (++dead_rows_ > 4096 && dead_rows_ > listing_.order.size()) compact();
    return true;
}

// Sorts the new rows and merges them in one pass, so many changes do not each shift the rest of
// the list. Both sequences must be in list order for the merge to hold.
void LogListModel::merge_into(std::vector<uint32_t>& seq, std::vector<uint32_t> rows) const {
    if (rows.empty()) return;
    auto before = [this](uint32_t a, uint32_t b) { return list_before(key_of(a), key_of(b)); };
    std::sort(rows.begin(), rows.end(), before);
    std::vector<uint32_t> merged;
    merged.reserve(seq.size() + rows.size());
    std::merge(seq.begin(), seq.end(), rows.begin(), rows.end(), std::back_inserter(merged), before);
    seq = std::move(merged);
}

// Brings in many changes at once. A contact with an empty listing was deleted and only leaves; one
// with a row comes back with its new cells, and one not known before is simply added.
void LogListModel::apply(const std::map<long long, LogListing>& changes) {
    if (changes.empty()) return;
    recent_.clear();
    // Every changed contact leaves the list first; the ones still in the log come back as new rows.
    std::vector<char> gone(ids_.size(), 0);
    bool any_gone = false;
    for (const auto& [id, one] : changes) {
        auto it = row_of_.find(id);
        if (it == row_of_.end()) continue;
        gone[it->second] = 1;
        any_gone = true;
        row_of_.erase(it);
        ++dead_rows_;
    }
    if (any_gone) {
        auto dead = [&](uint32_t r) { return r < gone.size() && gone[r]; };
        // Erasing keeps the order of the rows that remain, so both sequences are still sorted for
        // the merge below.
        std::erase_if(listing_.order, dead);
        std::erase_if(shown_, dead);
    }
    std::vector<uint32_t> rows, shown_rows;
    for (const auto& [id, one] : changes) {
        if (one.order.empty()) continue;
        const uint32_t row = append_row(one, id);
        rows.push_back(row);
        if (searching() && !filter_listing(query_, one).empty()) shown_rows.push_back(row);
    }
    merge_into(listing_.order, std::move(rows));
    merge_into(shown_, std::move(shown_rows));
    // Compacting comes last, since it renumbers the rows, and the numbers gathered in rows and
    // shown_rows would no longer fit if it ran earlier.
    if (dead_rows_ > 4096 && dead_rows_ > listing_.order.size()) compact();
}

// Drops the cells of removed contacts; row numbers change, the list does not.
void LogListModel::compact() {
    recent_.clear();
    LogListing fresh;
    fresh.data.reserve(listing_.data.size() / 2);
    std::vector<long long> ids;
    ids.reserve(listing_.order.size());
    // Maps old row numbers to new ones. The live rows are copied in list order, so an order of 5,
    // 2, 7 becomes 0, 1, 2. Rows in shown_ and row_of_ are live ones too, so none of them meets
    // the UINT32_MAX of a dropped row.
    std::vector<uint32_t> renumber(ids_.size(), UINT32_MAX);
    for (uint32_t r : listing_.order) {
        const size_t base = static_cast<size_t>(r) * kStride;
        const uint32_t start = listing_.bounds[base], offset = static_cast<uint32_t>(fresh.data.size());
        fresh.data.append(listing_.data, start, listing_.bounds[base + kStride - 1] - start);
        for (size_t c = 0; c < kStride; ++c) fresh.bounds.push_back(offset + (listing_.bounds[base + c] - start));
        renumber[r] = static_cast<uint32_t>(ids.size());
        fresh.order.push_back(renumber[r]);
        ids.push_back(ids_[r]);
    }
    for (uint32_t& r : shown_) r = renumber[r];
    for (auto& [id, r] : row_of_) r = renumber[r];
    listing_ = std::move(fresh);
    ids_ = std::move(ids);
    dead_rows_ = 0;
}

// Empty both for an id that is not in the log list and for a contact the search hides.
std::optional<size_t> LogListModel::shown_position(long long id) const {
    auto it = row_of_.find(id);
    if (it == row_of_.end()) return std::nullopt;
    const std::vector<uint32_t>& seq = searching() ? shown_ : listing_.order;
    const size_t p = find_in(seq, it->second);
    if (p == seq.size()) return std::nullopt;
    return p;
}

std::vector<long long> LogListModel::shown_ids() const {
    std::vector<long long> out;
    out.reserve(shown());
    for (size_t i = 0; i < shown(); ++i) out.push_back(id_at(i));
    return out;
}

std::string LogListModel::count_text() const {
    return searching() ? search_count_text(shown(), total()) : contact_count_text(total());
}
