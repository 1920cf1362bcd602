// The Award Progress window: a toplevel with one table of the award counts (DXCC entities, US
// states, US counties, grid squares, POTA parks hunted and activated) for all bands and each band
// worked; a double-click on a count lists what it counts (the entities, states ... with their
// contacts and confirmations), and a double-click on one of those lists its contacts. UI thread
// only.
// It keeps the award fields of the whole log as last read and, told by the store of each row this
// connection writes, reads again only those rows when it next counts (on open, or on refresh(),
// which LogbookApp calls whenever the contacts change, while it is open). A write by another
// connection (an import) or many rows changed make it read the whole log again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dxcc/awards.h"
#include "platform/ui.h"
#include "store/contact_store.h"

namespace dxcc {

class AwardWindow {
public:
    // county_total: the number of counties of the map's county set (0 while it is not loaded).
    AwardWindow(Ui& ui, ContactStore& db, std::function<long long()> county_total);
    ~AwardWindow();
    AwardWindow(const AwardWindow&) = delete;
    AwardWindow& operator=(const AwardWindow&) = delete;

    // Opens the window (bringing the log read last up to date), or raises it and does the same.
    void open_award_progress();
    // While the window is open: brings the log up to date and redraws the counts (and the open
    // list). While it is closed: nothing (the next open brings the log up to date).
    void refresh();
    bool is_open() const;
    // The list of what one cell counts (band: ALL_BANDS or a band of the table), each with its
    // number of contacts and of confirmed ones.
    void show_award_items(const std::string& band, AwardCategory category);
    // The list of the contacts behind one cell, or behind one item of it (its key as
    // award_items gives it).
    void show_award_contacts(const std::string& band, AwardCategory category, const std::string& key = "");

    // Read by tests.
    const std::string& window() const { return window_; }
    const std::string& table() const { return table_; }
    const std::string& contacts_window() const { return contacts_window_; }
    const std::string& contacts_table() const { return contacts_table_; }
    const std::string& items_window() const { return items_window_; }
    const std::string& items_table() const { return items_table_; }
    const AwardProgress& progress() const { return progress_; }
    // The table row of a band column ("" when the band is not shown).
    std::string row_of(const std::string& band) const;
    // Tree column of a category ("#2" for DXCC entities ...).
    static std::string column_of(AwardCategory category);

private:
    void _build();
    void _read_log();
    void _update_log();
    void _count();
    void _fill_table();
    void _cell_double_click(double x, double y);
    void _item_double_click(double x, double y);
    bool _contacts_open() const;
    bool _items_open() const;

    Ui& ui_;
    ContactStore& db_;
    std::function<long long()> county_total_;
    std::string window_, table_, summary_;
    std::string contacts_window_, contacts_table_, contacts_summary_;
    struct Shown {
        std::string band;
        AwardCategory category;
        std::string key;  // "" for the whole cell
    };
    std::optional<Shown> shown_cell_;  // of the contacts list
    std::string items_window_, items_table_, items_summary_;
    std::optional<std::pair<std::string, AwardCategory>> shown_items_;
    std::vector<std::string> item_keys_;  // the key of each row of the items list ("i{index}")
    std::map<std::string, std::string> item_names_;  // key -> the name the items list shows

    // The log as last read and patched: the award fields of each contact and its id, in id order.
    AwardLog rows_;
    bool rows_read_ = false;     // rows_ holds the log but for the rows of dirty_
    uint64_t read_version_ = 0;  // ContactStore::data_version() before the last whole read
    // Ids of the rows written through the store's connection since rows_ was read (ascending
    // once sorted; may repeat); dirty_overflow_ when they passed kMaxDirty.
    std::vector<long long> dirty_;
    bool dirty_overflow_ = false;
    size_t row_listener_ = 0;
    AwardProgress progress_;
};

}  // namespace dxcc
