// The contents of the log list: every contact's list cells in one growing buffer, the list order
// (newest first, ties by higher id) and the subset the log search shows. Pure (no Tk, no SQL),
// UI thread. It exists so a save, an edit or a delete changes one entry of a 200,000-contact list
// in place, with the same result a full rebuild from the store gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "log/log_search.h"
#include "store/contact_store.h"

// Sorts the listing's `order` into list order (newest qso_utc first, ties by higher id).
void put_in_list_order(LogListing& listing);

class LogListModel {
public:
    // A full rebuild from the store's listing; the search stays.
    void reset(LogListing listing);
    // The search; "" shows every contact.
    void set_search(std::string_view text);
    bool searching() const { return !query_.empty(); }
    const std::string& search_text() const { return search_text_; }

    // A contact new to the list (a one-row listing from the store); returns whether the search
    // shows it. A contact already listed is replaced.
    bool insert(const LogListing& one);
    // Removes the contact; false when it was not listed.
    bool remove(long long id);
    // Several contacts at once, each as insert() (its one-row listing) or remove() (an empty
    // listing) would, in one pass over the list rather than one shift of it per contact: the
    // changes noted while the whole log was read, applied to what was read.
    void apply(const std::map<long long, LogListing>& changes);

    size_t total() const { return listing_.order.size(); }
    size_t shown() const { return searching() ? shown_.size() : listing_.order.size(); }
    // The i-th shown contact: its id and its listing column c (see LogListing::kColumnNames).
    long long id_at(size_t i) const { return ids_[row_at(i)]; }
    std::string_view cell(size_t i, size_t c) const { return cell_of(row_at(i), c); }
    // Column c of the i-th contact of the whole list (i < total()), whatever the search shows.
    std::string_view cell_of_all(size_t i, size_t c) const { return cell_of(listing_.order[i], c); }
    // Where the contact stands among the shown ones, if it is shown.
    std::optional<size_t> shown_position(long long id) const;
    bool contains(long long id) const { return row_of_.count(id) != 0; }
    // The ids of the shown contacts in list order.
    std::vector<long long> shown_ids() const;
    // "{n} contacts", or "{shown} of {n} contacts" under a search.
    std::string count_text() const;

private:
    uint32_t row_at(size_t i) const { return searching() ? shown_[i] : listing_.order[i]; }
    std::string_view cell_of(uint32_t row, size_t c) const;
    ListKey key_of(uint32_t row) const { return {cell_of(row, 1), ids_[row]}; }
    // Position of `row` (listed) in `seq` (row numbers in list order), by binary search.
    size_t position_in(const std::vector<uint32_t>& seq, const ListKey& k) const;
    size_t find_in(const std::vector<uint32_t>& seq, uint32_t row) const;  // seq.size() when absent
    uint32_t append_row(const LogListing& one, long long id);  // its cells as a new row; the row number
    void merge_into(std::vector<uint32_t>& seq, std::vector<uint32_t> rows) const;  // rows in list order
    void refilter();
    void compact();

    LogListing listing_;        // rows of removed contacts stay in data until compact()
    std::vector<long long> ids_;  // per row number
    std::unordered_map<long long, uint32_t> row_of_;
    std::vector<uint32_t> shown_;  // row numbers under a search, in list order
    size_t dead_rows_ = 0;
    LogQuery query_;
    std::string search_text_;
    // Results of the last few search texts, while the list has not changed since.
    static constexpr size_t kRecentSearches = 8;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> recent_;
};
