// The Award Progress window and its contact list. See award_window.h.
#include "dxcc/award_window.h"

#include <algorithm>

#include "platform/text.h"

#include <tcl.h>

namespace dxcc {

namespace {

// Keeps the award fields of the log in rows_, counts them into progress_ and draws up to three
// toplevels from them: the table of counts, the items behind one cell and the contacts behind one
// item. The store's row listener only notes written ids in dirty_; _update_log() later patches or
// rereads rows_ and recounts, and _fill_table() draws the result. The two lists read rows_ as it
// stands and do not update it themselves. Tree rows carry ids such as "b0" or "i0", which the
// double-click handlers turn back into indexes of progress_.columns and item_keys_.
constexpr const char* kWindow = ".awards";
constexpr const char* kContactsWindow = ".award_contacts";
constexpr const char* kItemsWindow = ".award_items";

// More rows written than this since the last read: the whole log is read again, quicker then
// than a read of each.
constexpr size_t kMaxDirty = 5000;

// The band first, then one id for each category at its enum value plus one, which is how _build()
// looks them up. The order must follow the values of AwardCategory, or headings and counts end up
// in different columns.
constexpr const char* kColumnIds[] = {"band", "dxcc", "states", "counties", "grids", "hunted", "activated"};

// Heading of the contact list's last column: what the contact counts with.
const char* key_heading(AwardCategory c) {
    switch (c) {
        case AwardCategory::Dxcc: return "Entity";
        case AwardCategory::States: return "State";
        case AwardCategory::Counties: return "County";
        case AwardCategory::Grids: return "Grid square";
        case AwardCategory::ParksHunted: return "Their POTA #";
        case AwardCategory::ParksActivated: return "My POTA #";
    }
    return "";
}

// The separator goes in only once out holds text, so one part stays bare and two become "A, B".
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

std::string band_words(const std::string& band) { return band == ALL_BANDS ? "all bands" : band; }

// Inserts rows of texts into one tree view, each text one word of a list built from Tcl_Objs,
// so no text is ever parsed.
class RowInserter {
public:
    RowInserter(tk::Interp& ip, const std::string& tree) : ip_(ip), tree_(tk::Obj::str(tree)) {}
    void insert(const std::string& id, const std::vector<std::string>& cells) {
        // held_ is a member so that its storage is reused from row to row; clear() keeps the
        // capacity.
        held_.clear();
        for (const std::string& c : cells) held_.push_back(tk::Obj::str(c));
        tk::Obj values = tk::Obj::list(held_);
        tk::Obj item = tk::Obj::str(id);
        // The words of "tree insert {} end -id item -values list". The array holds bare pointers,
        // so item and values must stay in scope until invoke() returns.
        Tcl_Obj* objv[] = {tree_.get(), insert_.get(), root_.get(),  end_.get(),
                           id_.get(),   item.get(),    values_.get(), values.get()};
        ip_.invoke(objv, std::size(objv));
    }

private:
    tk::Interp& ip_;
    // These words are the same for each row and are built once per inserter. The empty text names
    // the root item of the tree, so rows are inserted at the top level.
    tk::Obj tree_, insert_ = tk::Obj::str("insert"), root_ = tk::Obj::str(""), end_ = tk::Obj::str("end"),
                   id_ = tk::Obj::str("-id"), values_ = tk::Obj::str("-values");
    std::vector<tk::Obj> held_;
};

}  // namespace

AwardWindow::AwardWindow(Ui& ui, ContactStore& db, std::function<long long()> county_total)
    : ui_(ui), db_(db), county_total_(std::move(county_total)) {
    row_listener_ = db_.on_row_change([this](int, long long rowid) {
        // While no full read stands, or after an overflow, the next _update_log() reads the whole
        // log anyway, so single ids need not be kept.
        if (!rows_read_ || dirty_overflow_) return;
        dirty_.push_back(rowid);
        if (dirty_.size() > kMaxDirty) {
            // Past the limit only the flag matters: the ids are dropped and the listener stops
            // collecting. Repeats count too, as they are removed only in _update_log(): one row
            // written 5001 times overflows like 5001 different rows.
            dirty_overflow_ = true;
            dirty_.clear();
            dirty_.shrink_to_fit();
        }
    });
}

// The listener captures this, so it must be taken off the store before the object is gone.
AwardWindow::~AwardWindow() { db_.remove_row_listener(row_listener_); }

bool AwardWindow::is_open() const {
    // window_ keeps its path after the user closes the window, so a path alone proves nothing and
    // Tk is asked whether the widget still exists.
    return !window_.empty() && ui_.interp.call({"winfo", "exists", window_}).as_bool();
}

bool AwardWindow::_items_open() const {
    return !items_window_.empty() && ui_.interp.call({"winfo", "exists", items_window_}).as_bool();
}

bool AwardWindow::_contacts_open() const {
    return !contacts_window_.empty() && ui_.interp.call({"winfo", "exists", contacts_window_}).as_bool();
}

std::string AwardWindow::column_of(AwardCategory category) {
    // Tk numbers the shown columns from "#1", here the band column, so the category with value 0
    // is "#2" and the one with value 3 is "#5".
    return "#" + std::to_string(static_cast<int>(category) + 2);
}

// Builds the same id that _fill_table() gives the row, so it holds for the table as last drawn
// from progress_.
std::string AwardWindow::row_of(const std::string& band) const {
    for (size_t i = 0; i < progress_.columns.size(); ++i)
        if (progress_.columns[i].band == band) return "b" + std::to_string(i);
    return "";
}

void AwardWindow::open_award_progress() {
    if (is_open()) {
        ui_.interp.call({"wm", "deiconify", window_});
        ui_.interp.call({"raise", window_});
        refresh();
        return;
    }
    // The widgets must exist first, since _fill_table() clears and fills table_ and sets the text
    // of summary_.
    _build();
    // Counted again even when nothing was written, as the county set may have loaded meanwhile.
    _update_log();
    _fill_table();
}

void AwardWindow::refresh() {
    if (!is_open()) return;
    _update_log();
    _fill_table();
    // Each list still open is destroyed and built anew from the updated rows_. The items go before
    // the contacts because show_award_items() rebuilds item_names_, from which the contacts window
    // takes the name in its summary.
    if (shown_items_ && _items_open()) show_award_items(shown_items_->first, shown_items_->second);
    if (shown_cell_ && _contacts_open()) show_award_contacts(shown_cell_->band, shown_cell_->category, shown_cell_->key);
}

// Must run only while the window does not exist: Tk refuses to create a toplevel whose path is in
// use. open_award_progress() checks this with is_open().
void AwardWindow::_build() {
    tk::Interp& ip = ui_.interp;
    const std::string w = kWindow;
    ip.call({"toplevel", w});
    window_ = w;
    ip.call({"wm", "title", w, "Award Progress"});
    // Fits a 980-pixel-wide screen with the window's frame.
    ip.call({"wm", "geometry", w, "940x420"});
    ip.call({"wm", "transient", w, "."});
    const std::string body = w + ".body";
    ip.call({"ttk::frame", body, "-padding", 10});
    ip.call({"pack", body, "-fill", "both", "-expand", 1});

    summary_ = body + ".summary";
    ip.call({"ttk::label", summary_, "-foreground", "#455a64"});
    ip.call({"pack", summary_, "-side", "top", "-anchor", "w", "-pady", tk::list({0, 6})});

    table_ = body + ".table";
    const std::string scroll = body + ".scroll";
    std::vector<tk::Obj> ids;
    for (const char* id : kColumnIds) ids.push_back(tk::Obj::str(id));
    // With "-show headings" the tree column "#0" stays hidden and the first data column is "#1",
    // the numbering column_of() relies on.
    ip.call({"ttk::treeview", table_, "-show", "headings", "-selectmode", "browse", "-columns", tk::Obj::list(ids),
             "-yscrollcommand", tk::list({scroll, "set"})});
    ip.call({table_, "heading", "band", "-text", "Band"});
    ip.call({table_, "column", "band", "-width", 90, "-anchor", "w"});
    for (AwardCategory c : AWARD_CATEGORIES) {
        const char* id = kColumnIds[static_cast<size_t>(c) + 1];
        ip.call({table_, "heading", id, "-text", std::string(award_category_label(c))});
        // Together with the 90 pixels of the band column, six columns of 124 make 834, which
        // leaves room for the scrollbar and padding in a window 940 wide.
        ip.call({table_, "column", id, "-width", 124, "-anchor", "center"});
    }
    ip.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::list({table_, "yview"})});
    // Packed before the table because the packer hands out space in packing order: when the window
    // shrinks, the table gives way and the scrollbar stays visible.
    ip.call({"pack", scroll, "-side", "right", "-fill", "y"});
    ip.call({"pack", table_, "-side", "left", "-fill", "both", "-expand", 1});
    // A Tk binding runs a script, so the click reaches this object through a Tcl command. Tk puts
    // the pointer's position within the table in place of %x and %y.
    ip.command("::lb::award_cell", [this](tk::CommandArgs& a) { _cell_double_click(a.real(0), a.real(1)); });
    ip.call({"bind", table_, "<Double-Button-1>", "::lb::award_cell %x %y"});
}

void AwardWindow::_read_log() {
    rows_read_ = false;  // until the read below succeeds
    // Taken before the read: if another connection writes in between, the version differs at the
    // next _update_log() and the log is read once more. Taken afterwards, such a write could be
    // missed.
    read_version_ = db_.data_version();
    dirty_.clear();
    dirty_overflow_ = false;
    rows_ = db_.award_log();
    rows_read_ = true;
    _count();
}

// Brings rows_ up to date in the cheapest way that is still complete: a whole read, a patch of the
// noted rows, or no read at all. Each way ends in _count(), so progress_ is recounted even when no
// row changed.
void AwardWindow::_update_log() {
    // Another connection's writes are not told row by row: only a whole read sees them.
    if (!rows_read_ || dirty_overflow_ || db_.data_version() != read_version_) {
        _read_log();
        return;
    }
    if (!dirty_.empty()) {
        // A row written several times is noted several times; sorting puts the repeats side by
        // side for unique(), so 7, 3, 7 becomes 3, 7 and each row is read once.
        std::sort(dirty_.begin(), dirty_.end());
        dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
        // Cleared only once patched: a failed read leaves them to the next count.
        rows_.patch(dirty_, db_.award_log_of(dirty_));
        dirty_.clear();
    }
    _count();
}

// An empty county_total_ function counts as 0, the same as a county set not loaded, and
// _fill_table() then shows the county counts without a total.
void AwardWindow::_count() { progress_ = award_progress(rows_, county_total_ ? county_total_() : 0); }

void AwardWindow::_fill_table() {
    tk::Interp& ip = ui_.interp;
    // The old rows must go first: ids start again from "b0" at each fill, and Tk refuses an item
    // whose id is still in the tree.
    ip.call({table_, "delete", ip.call({table_, "children", ""})});
    RowInserter rows(ip, table_);
    for (size_t i = 0; i < progress_.columns.size(); ++i) {
        const AwardColumn& col = progress_.columns[i];
        std::vector<std::string> cells{col.band};
        for (AwardCategory c : AWARD_CATEGORIES) {
            // Builds one cell: 12 worked with 9 confirmed gives "12 (9 confirmed)". States and,
            // when the total is known, counties get " / " and the total after the first number.
            std::string t = text::thousands(static_cast<long long>(col.count(c)));
            if (c == AwardCategory::States) t += " / " + std::to_string(US_STATE_TOTAL);
            if (c == AwardCategory::Counties && progress_.county_total > 0)
                t += " / " + text::thousands(progress_.county_total);
            t += " (" + text::thousands(static_cast<long long>(col.confirmed_count(c))) + " confirmed)";
            cells.push_back(std::move(t));
        }
        rows.insert("b" + std::to_string(i), cells);
    }
    // The number is that of all contacts in rows_, including those that count towards no award.
    ip.call({summary_, "configure", "-text",
             "Counted from " + text::thousands(static_cast<long long>(rows_.size())) +
                 (rows_.size() == 1 ? " contact" : " contacts") +
                 " \u2022 Double-click a count to list what it counts."});
}

void AwardWindow::_cell_double_click(double x, double y) {
    tk::Interp& ip = ui_.interp;
    const std::string item = ip.str({table_, "identify", "row", static_cast<int>(x), static_cast<int>(y)});
    const std::string column = ip.str({table_, "identify", "column", static_cast<int>(x), static_cast<int>(y)});
    // Tk answers with an empty text when the click hit no row, for example the heading or the
    // space below the last row.
    if (item.size() < 2 || item[0] != 'b') return;
    size_t index = 0;
    for (char ch : item.substr(1)) {
        if (ch < '0' || ch > '9') return;
        // Reads the digits after the letter: "b12" gives 1, then 1 * 10 + 2 = 12, the index in
        // progress_.columns.
        index = index * 10 + static_cast<size_t>(ch - '0');
    }
    if (index >= progress_.columns.size()) return;
    // A click in the band column gives "#1", which matches no category, so nothing opens.
    for (AwardCategory c : AWARD_CATEGORIES)
        if (column_of(c) == column) show_award_items(progress_.columns[index].band, c);
}

void AwardWindow::_item_double_click(double x, double y) {
    if (!shown_items_) return;
    const std::string item = ui_.interp.str({items_table_, "identify", "row", static_cast<int>(x), static_cast<int>(y)});
    if (item.size() < 2 || item[0] != 'i') return;
    size_t index = 0;
    for (char ch : item.substr(1)) {
        if (ch < '0' || ch > '9') return;
        index = index * 10 + static_cast<size_t>(ch - '0');
    }
    // item_keys_ is in the order of the rows on screen, sorted by name, so the index in the row id
    // leads to the key behind the name shown.
    if (index < item_keys_.size()) show_award_contacts(shown_items_->first, shown_items_->second, item_keys_[index]);
}

// Builds the items window from rows_ as last read. A window still open is destroyed first, as its
// path is fixed and can be used by one toplevel at a time.
void AwardWindow::show_award_items(const std::string& band, AwardCategory category) {
    tk::Interp& ip = ui_.interp;
    if (_items_open()) ip.call({"destroy", items_window_});
    // band may refer to shown_items_ itself, as refresh() passes its members. The new pair is
    // copied before it is assigned, so band still reads the same text below. shown_cell_ is set in
    // the same way in show_award_contacts().
    shown_items_ = std::make_pair(band, category);
    const std::string label(award_category_label(category));

    const std::string w = kItemsWindow;
    ip.call({"toplevel", w});
    items_window_ = w;
    ip.call({"wm", "title", w, label + " \u2014 " + band});
    ip.call({"wm", "geometry", w, "560x460"});
    ip.call({"wm", "transient", w, window_.empty() ? std::string(".") : window_});
    const std::string body = w + ".body";
    ip.call({"ttk::frame", body, "-padding", 10});
    ip.call({"pack", body, "-fill", "both", "-expand", 1});

    std::vector<AwardItem> items = award_item_counts(rows_, band, category);
    // Entities and counties are shown by the name the store keeps with their first contact.
    std::vector<std::string> names(items.size());
    if (category == AwardCategory::Dxcc || category == AwardCategory::Counties) {
        // The store is asked by contact id in ascending order, while items are in key order, so
        // each id carries the index of its item. A contact gives at most one entity and one
        // county, so no id occurs twice here.
        std::vector<std::pair<long long, size_t>> firsts;  // (contact id, item)
        for (size_t k = 0; k < items.size(); ++k) firsts.emplace_back(rows_.id(items[k].first_row), k);
        std::sort(firsts.begin(), firsts.end());
        std::vector<long long> ids;
        for (const auto& f : firsts) ids.push_back(f.first);
        const std::vector<ContactBrief> briefs = db_.contact_briefs(ids);
        // Walks both lists in step. An id without a brief moves only k: with ids 3, 7, 9 and
        // briefs 3, 9, the item of 7 is passed over and keeps an empty name.
        for (size_t k = 0, b = 0; k < firsts.size() && b < briefs.size(); ++k) {
            if (firsts[k].first != briefs[b].id) continue;
            const ContactBrief& s = briefs[b++];
            const AwardItem& item = items[firsts[k].second];
            names[firsts[k].second] = category == AwardCategory::Dxcc ? s.entity
                                      : s.county.empty()               ? std::string()
                                                                       : s.county + " (" + item.key + ")";
        }
    }
    for (size_t k = 0; k < items.size(); ++k)
        if (names[k].empty()) names[k] = items[k].key;
    // Sorts indexes instead of the items, because items and names belong together by position:
    // names C, A, B give the order 1, 2, 0. Items of equal name stay in key order. Names compare
    // as text, so an entity shown by number has "110" before "21".
    std::vector<size_t> order(items.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });

    size_t confirmed = 0;
    // Counts items with at least one confirmed contact, not the confirmed contacts.
    for (const AwardItem& item : items) confirmed += item.confirmed > 0 ? 1 : 0;
    items_summary_ = body + ".summary";
    ip.call({"ttk::label", items_summary_, "-foreground", "#455a64", "-text",
             label + " on " + band_words(band) + ": " + text::thousands(static_cast<long long>(items.size())) +
                 " worked (" + text::thousands(static_cast<long long>(confirmed)) + " confirmed) \u2022 Double-click " +
                 (items.size() == 1 ? "it" : "one") + " to list its contacts."});
    ip.call({"pack", items_summary_, "-side", "top", "-anchor", "w", "-pady", tk::list({0, 6})});

    items_table_ = body + ".table";
    const std::string scroll = body + ".scroll";
    ip.call({"ttk::treeview", items_table_, "-show", "headings", "-selectmode", "browse", "-columns",
             tk::list({"key", "contacts", "confirmed"}), "-yscrollcommand", tk::list({scroll, "set"})});
    ip.call({items_table_, "heading", "key", "-text", key_heading(category)});
    ip.call({items_table_, "column", "key", "-width", 300, "-anchor", "w"});
    ip.call({items_table_, "heading", "contacts", "-text", "Contacts"});
    ip.call({items_table_, "column", "contacts", "-width", 100, "-anchor", "center"});
    ip.call({items_table_, "heading", "confirmed", "-text", "Confirmed"});
    ip.call({items_table_, "column", "confirmed", "-width", 100, "-anchor", "center"});
    ip.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::list({items_table_, "yview"})});
    ip.call({"pack", scroll, "-side", "right", "-fill", "y"});
    ip.call({"pack", items_table_, "-side", "left", "-fill", "both", "-expand", 1});

    item_keys_.clear();
    item_names_.clear();
    // Kept after this call so that the contacts window can show the same name for a key.
    for (size_t k = 0; k < items.size(); ++k) item_names_[items[k].key] = names[k];
    RowInserter inserter(ip, items_table_);
    for (size_t k : order) {
        // The id takes the size of item_keys_ before the key is added, so row "i0" belongs to
        // item_keys_[0]. Adding the key first would shift each lookup by one.
        inserter.insert("i" + std::to_string(item_keys_.size()),
                        {names[k], text::thousands(static_cast<long long>(items[k].contacts)),
                         text::thousands(static_cast<long long>(items[k].confirmed))});
        item_keys_.push_back(items[k].key);
    }
    ip.command("::lb::award_item", [this](tk::CommandArgs& a) { _item_double_click(a.real(0), a.real(1)); });
    ip.call({"bind", items_table_, "<Double-Button-1>", "::lb::award_item %x %y"});
}

void AwardWindow::show_award_contacts(const std::string& band, AwardCategory category, const std::string& key) {
    tk::Interp& ip = ui_.interp;
    if (_contacts_open()) ip.call({"destroy", contacts_window_});
    shown_cell_ = Shown{band, category, key};
    const std::string label(award_category_label(category));

    const std::string w = kContactsWindow;
    ip.call({"toplevel", w});
    contacts_window_ = w;
    ip.call({"wm", "title", w, label + " \u2014 " + band});
    ip.call({"wm", "geometry", w, "760x460"});
    ip.call({"wm", "transient", w, window_.empty() ? std::string(".") : window_});
    const std::string body = w + ".body";
    ip.call({"ttk::frame", body, "-padding", 10});
    ip.call({"pack", body, "-fill", "both", "-expand", 1});

    // An empty key stands for the whole cell, otherwise only the rows with that key are taken.
    // Both give ascending indexes into rows_, not contact ids.
    const std::vector<size_t> rows =
        key.empty() ? award_rows(rows_, band, category) : award_item_rows(rows_, band, category, key);
    std::vector<long long> ids;
    ids.reserve(rows.size());
    for (size_t i : rows) ids.push_back(rows_.id(i));
    // The briefs come in the order of rows (rows_ is in id order, so is ids): pair them back.
    std::vector<ContactBrief> briefs = db_.contact_briefs(ids);
    // Holds pointers into briefs, which must therefore neither grow nor be reordered until the
    // rows are inserted below.
    std::vector<std::pair<size_t, ContactBrief*>> listed;
    listed.reserve(briefs.size());
    // A contact for which the store returns no brief is left out, and the contact count in the
    // summary follows listed.
    for (size_t k = 0, b = 0; k < rows.size() && b < briefs.size(); ++k)
        if (ids[k] == briefs[b].id) listed.emplace_back(rows[k], &briefs[b++]);
    // Newest first. The times are compared as text, and of two contacts with the same time the one
    // with the higher id comes first.
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        int c = a.second->qso_utc.compare(b.second->qso_utc);
        return c != 0 ? c > 0 : a.second->id > b.second->id;
    });
    contacts_summary_ = body + ".summary";
    std::string summary;
    const std::string contacts = text::thousands(static_cast<long long>(listed.size())) +
                                 (listed.size() == 1 ? " contact" : " contacts");
    if (key.empty()) {
        // Counts distinct items, which can outnumber the contacts: one contact with two parks
        // reads as 2 worked in 1 contact.
        const size_t worked = award_items(rows_, band, category).size();
        summary = label + " on " + band_words(band) + ": " + text::thousands(static_cast<long long>(worked)) +
                  " worked in " + contacts;
    } else {
        size_t confirmed = 0;
        for (size_t i : rows) confirmed += rows_[i].confirmed ? 1 : 0;
        // The names are those of the items list built last; a key it did not hold is shown as it
        // is.
        auto named = item_names_.find(key);
        summary = label + " on " + band_words(band) + ", " + (named == item_names_.end() ? key : named->second) +
                  ": " + contacts + " (" +
                  text::thousands(static_cast<long long>(confirmed)) + " confirmed)";
    }
    ip.call({"ttk::label", contacts_summary_, "-foreground", "#455a64", "-text", summary});
    ip.call({"pack", contacts_summary_, "-side", "top", "-anchor", "w", "-pady", tk::list({0, 6})});

    contacts_table_ = body + ".table";
    const std::string scroll = body + ".scroll";
    ip.call({"ttk::treeview", contacts_table_, "-show", "headings", "-selectmode", "browse", "-columns",
             tk::list({"utc", "call", "band", "mode", "key"}), "-yscrollcommand", tk::list({scroll, "set"})});
    const std::pair<const char*, const char*> heads[] = {
        {"utc", "UTC"}, {"call", "Callsign"}, {"band", "Band"}, {"mode", "Mode"}, {"key", key_heading(category)}};
    // Matched to heads by position. The last column, index 4, holds the longest texts and is
    // aligned left below.
    const int widths[] = {140, 110, 70, 80, 300};
    for (size_t i = 0; i < std::size(heads); ++i) {
        ip.call({contacts_table_, "heading", heads[i].first, "-text", heads[i].second});
        ip.call({contacts_table_, "column", heads[i].first, "-width", widths[i], "-anchor", i == 4 ? "w" : "center"});
    }
    ip.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::list({contacts_table_, "yview"})});
    ip.call({"pack", scroll, "-side", "right", "-fill", "y"});
    ip.call({"pack", contacts_table_, "-side", "left", "-fill", "both", "-expand", 1});

    RowInserter inserter(ip, contacts_table_);
    for (const auto& [i, s] : listed) {
        const AwardFieldsView r = rows_[i];
        // Hides the parameter of the same name: this is the text of the row's last cell. Fields
        // are trimmed and put in upper case as for counting, so " ny" shows as "NY". For parks it
        // lists all references of the contact, even when the window was opened for one of them.
        std::string key;
        switch (category) {
            case AwardCategory::Dxcc: key = s->entity.empty() ? std::to_string(r.dxcc) : s->entity; break;
            case AwardCategory::States: key = text::upper_ascii(text::trim_ascii(r.state)); break;
            case AwardCategory::Counties: {
                std::string fips(text::trim_ascii(r.fips));
                key = s->county.empty() ? fips : s->county + " (" + fips + ")";
                break;
            }
            case AwardCategory::Grids: key = grid_square(r.grid).value_or(""); break;
            case AwardCategory::ParksHunted: key = join(park_refs(r.their_pota_ref)); break;
            case AwardCategory::ParksActivated: key = join(park_refs(r.my_pota_ref)); break;
        }
        inserter.insert(std::to_string(s->id), {s->qso_utc, s->callsign, s->band, s->mode, key});
    }
}

}  // namespace dxcc
