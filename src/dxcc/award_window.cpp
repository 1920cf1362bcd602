// The Award Progress window and its contact list. See award_window.h.
#include "dxcc/award_window.h"

#include <algorithm>

#include "platform/text.h"

#include <tcl.h>

namespace dxcc {

namespace {

constexpr const char* kWindow = ".awards";
constexpr const char* kContactsWindow = ".award_contacts";

// More rows written than this since the last read: the whole log is read again, quicker then
// than a read of each.
constexpr size_t kMaxDirty = 5000;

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
        held_.clear();
        for (const std::string& c : cells) held_.push_back(tk::Obj::str(c));
        tk::Obj values = tk::Obj::list(held_);
        tk::Obj item = tk::Obj::str(id);
        Tcl_Obj* objv[] = {tree_.get(), insert_.get(), root_.get(),  end_.get(),
                           id_.get(),   item.get(),    values_.get(), values.get()};
        ip_.invoke(objv, std::size(objv));
    }

private:
    tk::Interp& ip_;
    tk::Obj tree_, insert_ = tk::Obj::str("insert"), root_ = tk::Obj::str(""), end_ = tk::Obj::str("end"),
                   id_ = tk::Obj::str("-id"), values_ = tk::Obj::str("-values");
    std::vector<tk::Obj> held_;
};

}  // namespace

AwardWindow::AwardWindow(Ui& ui, ContactStore& db, std::function<long long()> county_total)
    : ui_(ui), db_(db), county_total_(std::move(county_total)) {
    row_listener_ = db_.on_row_change([this](int, long long rowid) {
        if (!rows_read_ || dirty_overflow_) return;
        dirty_.push_back(rowid);
        if (dirty_.size() > kMaxDirty) {
            dirty_overflow_ = true;
            dirty_.clear();
            dirty_.shrink_to_fit();
        }
    });
}

AwardWindow::~AwardWindow() { db_.remove_row_listener(row_listener_); }

bool AwardWindow::is_open() const {
    return !window_.empty() && ui_.interp.call({"winfo", "exists", window_}).as_bool();
}

bool AwardWindow::_contacts_open() const {
    return !contacts_window_.empty() && ui_.interp.call({"winfo", "exists", contacts_window_}).as_bool();
}

std::string AwardWindow::column_of(AwardCategory category) {
    return "#" + std::to_string(static_cast<int>(category) + 2);
}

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
    _build();
    // Counted again even when nothing was written, as the county set may have loaded meanwhile.
    _update_log();
    _fill_table();
}

void AwardWindow::refresh() {
    if (!is_open()) return;
    _update_log();
    _fill_table();
    if (shown_cell_ && _contacts_open()) show_award_contacts(shown_cell_->first, shown_cell_->second);
}

void AwardWindow::_build() {
    tk::Interp& ip = ui_.interp;
    const std::string w = kWindow;
    ip.call({"toplevel", w});
    window_ = w;
    ip.call({"wm", "title", w, "Award Progress"});
    ip.call({"wm", "geometry", w, "980x420"});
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
    ip.call({"ttk::treeview", table_, "-show", "headings", "-selectmode", "browse", "-columns", tk::Obj::list(ids),
             "-yscrollcommand", tk::list({scroll, "set"})});
    ip.call({table_, "heading", "band", "-text", "Band"});
    ip.call({table_, "column", "band", "-width", 110, "-anchor", "w"});
    for (AwardCategory c : AWARD_CATEGORIES) {
        const char* id = kColumnIds[static_cast<size_t>(c) + 1];
        ip.call({table_, "heading", id, "-text", std::string(award_category_label(c))});
        ip.call({table_, "column", id, "-width", 140, "-anchor", "center"});
    }
    ip.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::list({table_, "yview"})});
    ip.call({"pack", scroll, "-side", "right", "-fill", "y"});
    ip.call({"pack", table_, "-side", "left", "-fill", "both", "-expand", 1});
    ip.command("::lb::award_cell", [this](tk::CommandArgs& a) { _cell_double_click(a.real(0), a.real(1)); });
    ip.call({"bind", table_, "<Double-Button-1>", "::lb::award_cell %x %y"});
}

void AwardWindow::_read_log() {
    rows_read_ = false;  // until the read below succeeds
    read_version_ = db_.data_version();
    dirty_.clear();
    dirty_overflow_ = false;
    rows_ = db_.award_log();
    rows_read_ = true;
    _count();
}

void AwardWindow::_update_log() {
    // Another connection's writes are not told row by row: only a whole read sees them.
    if (!rows_read_ || dirty_overflow_ || db_.data_version() != read_version_) {
        _read_log();
        return;
    }
    if (!dirty_.empty()) {
        std::sort(dirty_.begin(), dirty_.end());
        dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
        // Cleared only once patched: a failed read leaves them to the next count.
        rows_.patch(dirty_, db_.award_log_of(dirty_));
        dirty_.clear();
    }
    _count();
}

void AwardWindow::_count() { progress_ = award_progress(rows_, county_total_ ? county_total_() : 0); }

void AwardWindow::_fill_table() {
    tk::Interp& ip = ui_.interp;
    ip.call({table_, "delete", ip.call({table_, "children", ""})});
    RowInserter rows(ip, table_);
    for (size_t i = 0; i < progress_.columns.size(); ++i) {
        const AwardColumn& col = progress_.columns[i];
        std::vector<std::string> cells{col.band};
        for (AwardCategory c : AWARD_CATEGORIES) {
            std::string t = text::thousands(static_cast<long long>(col.count(c)));
            if (c == AwardCategory::States) t += " / " + std::to_string(US_STATE_TOTAL);
            if (c == AwardCategory::Counties && progress_.county_total > 0)
                t += " / " + text::thousands(progress_.county_total);
            cells.push_back(std::move(t));
        }
        rows.insert("b" + std::to_string(i), cells);
    }
    ip.call({summary_, "configure", "-text",
             "Counted from " + text::thousands(static_cast<long long>(rows_.size())) +
                 (rows_.size() == 1 ? " contact" : " contacts") +
                 " \u2022 Double-click a count to list the contacts behind it."});
}

void AwardWindow::_cell_double_click(double x, double y) {
    tk::Interp& ip = ui_.interp;
    const std::string item = ip.str({table_, "identify", "row", static_cast<int>(x), static_cast<int>(y)});
    const std::string column = ip.str({table_, "identify", "column", static_cast<int>(x), static_cast<int>(y)});
    if (item.size() < 2 || item[0] != 'b') return;
    size_t index = 0;
    for (char ch : item.substr(1)) {
        if (ch < '0' || ch > '9') return;
        index = index * 10 + static_cast<size_t>(ch - '0');
    }
    if (index >= progress_.columns.size()) return;
    for (AwardCategory c : AWARD_CATEGORIES)
        if (column_of(c) == column) show_award_contacts(progress_.columns[index].band, c);
}

void AwardWindow::show_award_contacts(const std::string& band, AwardCategory category) {
    tk::Interp& ip = ui_.interp;
    if (_contacts_open()) ip.call({"destroy", contacts_window_});
    shown_cell_ = std::make_pair(band, category);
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

    const std::vector<size_t> rows = award_rows(rows_, band, category);
    std::vector<long long> ids;
    ids.reserve(rows.size());
    for (size_t i : rows) ids.push_back(rows_.id(i));
    // The briefs come in the order of rows (rows_ is in id order, so is ids): pair them back.
    std::vector<ContactBrief> briefs = db_.contact_briefs(ids);
    std::vector<std::pair<size_t, ContactBrief*>> listed;
    listed.reserve(briefs.size());
    for (size_t k = 0, b = 0; k < rows.size() && b < briefs.size(); ++k)
        if (ids[k] == briefs[b].id) listed.emplace_back(rows[k], &briefs[b++]);
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        int c = a.second->qso_utc.compare(b.second->qso_utc);
        return c != 0 ? c > 0 : a.second->id > b.second->id;
    });
    const size_t worked = award_items(rows_, band, category).size();
    contacts_summary_ = body + ".summary";
    ip.call({"ttk::label", contacts_summary_, "-foreground", "#455a64", "-text",
             label + " on " + band_words(band) + ": " + text::thousands(static_cast<long long>(worked)) +
                 " worked in " + text::thousands(static_cast<long long>(listed.size())) +
                 (listed.size() == 1 ? " contact" : " contacts")});
    ip.call({"pack", contacts_summary_, "-side", "top", "-anchor", "w", "-pady", tk::list({0, 6})});

    contacts_table_ = body + ".table";
    const std::string scroll = body + ".scroll";
    ip.call({"ttk::treeview", contacts_table_, "-show", "headings", "-selectmode", "browse", "-columns",
             tk::list({"utc", "call", "band", "mode", "key"}), "-yscrollcommand", tk::list({scroll, "set"})});
    const std::pair<const char*, const char*> heads[] = {
        {"utc", "UTC"}, {"call", "Callsign"}, {"band", "Band"}, {"mode", "Mode"}, {"key", key_heading(category)}};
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
