// The Award Progress window: a toplevel with one table of the award counts (DXCC entities, US
// states, US counties, grid squares, POTA parks hunted and activated) for all bands and each band
// worked, and the list of the contacts behind a cell on a double-click. UI thread only.
// It reads the whole log from the store on refresh(), which LogbookApp calls whenever the contacts
// change, so the counts follow saves, edits, deletes and imports; opened again it reuses the log it
// read last while the store's data generation says nothing was written since.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dxcc/awards.h"
#include "platform/ui.h"
#include "store/database.h"

namespace dxcc {

class AwardWindow {
public:
    // county_total: the number of counties of the map's county set (0 while it is not loaded).
    AwardWindow(Ui& ui, Database& db, std::function<long long()> county_total);

    // Opens the window (reading the log unless it is unchanged since the last read), or raises it
    // and reads the log again.
    void open_award_progress();
    // While the window is open: reads the log again and redraws the counts (and the open list).
    // While it is closed: forgets the log read last, so the next open reads it.
    void refresh();
    bool is_open() const;
    // The list of the contacts behind one cell (band: ALL_BANDS or a band of the table).
    void show_award_contacts(const std::string& band, AwardCategory category);

    // Read by tests.
    const std::string& window() const { return window_; }
    const std::string& table() const { return table_; }
    const std::string& contacts_window() const { return contacts_window_; }
    const std::string& contacts_table() const { return contacts_table_; }
    const AwardProgress& progress() const { return progress_; }
    // The table row of a band column ("" when the band is not shown).
    std::string row_of(const std::string& band) const;
    // Tree column of a category ("#2" for DXCC entities ...).
    static std::string column_of(AwardCategory category);

private:
    void _build();
    void _read_log();
    void _count();
    void _fill_table();
    void _cell_double_click(double x, double y);
    bool _contacts_open() const;

    Ui& ui_;
    Database& db_;
    std::function<long long()> county_total_;
    std::string window_, table_, summary_;
    std::string contacts_window_, contacts_table_, contacts_summary_;
    std::optional<std::pair<std::string, AwardCategory>> shown_cell_;

    // The log as last read: the award fields of each contact and its id, in id order.
    AwardLog rows_;
    bool rows_read_ = false;        // rows_ holds the log as of read_generation_
    uint64_t read_generation_ = 0;  // Database::data_generation() before the last read
    AwardProgress progress_;
};

}  // namespace dxcc
