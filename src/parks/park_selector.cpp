// The park directory's window side: the park selector, hand-entered parks and the download of
// the official list (worker plus its two UI-thread completions). UI thread, except the worker.
#include <limits>
#include <stdexcept>
#include <utility>

#include "parks/park_directory.h"

#include "domain/settings_keys.h"
#include "parks/park_csv.h"
#include "platform/background.h"
#include "platform/http.h"
#include "platform/text.h"
#include "store/database.h"
#include "store/park_replace.h"

namespace {

std::string owner_word(ParkField target) { return target == ParkField::Mine ? "My" : "Their"; }

// The path is fixed, so there is one selector at a time, shared by both form fields.
constexpr const char* SELECTOR = ".pota";
constexpr size_t kParkBatch = 4096;  // records parsed and written at a time by the download
constexpr const char* FIRST_USE_TEXT =
    "Download the official worldwide POTA park database now?\n\nIt will be stored locally for offline selection.";

}  // namespace

ParkDirectory::ParkDirectory(Ui& ui, ParkStore& db, SettingsStore& settings, std::string parks_url)
    : ui_(ui), db_(db), settings_(settings), parks_url_(std::move(parks_url)) {}

// pota_window_ keeps its path after the window is destroyed, so a non-empty string alone proves
// nothing and Tk has to be asked.
bool ParkDirectory::_pota_selector_open() {
    tk::Interp& interp = ui_.interp;
    return !pota_window_.empty() && interp.call({"winfo", "exists", pota_window_}).as_bool();
}

void ParkDirectory::open_pota_selector(ParkField target) {
    tk::Interp& interp = ui_.interp;
    // Set before the test for an open window, so that asking for the other field redirects a
    // selector already on screen; its search text and rows stay as they were.
    pota_selector_target_ = target;
    const std::string title = "Select " + owner_word(target) + " POTA Park";
    if (_pota_selector_open()) {
        interp.call({"wm", "title", pota_window_, title});
        interp.call({"wm", "deiconify", pota_window_});
        interp.call({"raise", pota_window_});
        return;
    }

    const std::string w = SELECTOR;
    interp.call({"toplevel", w});
    pota_window_ = w;
    interp.call({"wm", "title", w, title});
    interp.call({"wm", "geometry", w, "900x560"});
    interp.call({"wm", "transient", w, "."});
    const std::string body = w + ".body";  // themed background behind every part
    interp.call({"ttk::frame", body});
    interp.call({"pack", body, "-fill", "both", "-expand", 1});

    // The variable has to exist before the entry below is tied to its name. Making it anew also
    // clears the search text of an earlier selector.
    pota_search_var_ = tk::Var(interp, "::lb::pota_search", "");
    // Forces a fresh copy of the park table for a new window, which also picks up changes made
    // elsewhere that left the number of parks the same.
    pota_index_stale_ = true;
    const std::string refresh = interp.action("pota_refresh", [this] { refresh_pota_results(); });
    const std::string select = interp.action("pota_select", [this] { select_pota_park(); });
    const std::string add = interp.action("pota_add_manual", [this] { add_manual_pota_park(); });
    const std::string download = interp.action("pota_download", [this] { download_pota_database(); });
    // The modifier state of the click or key that invokes "Use Selected Park": noted by the
    // widget's own binding just before the invoke, and forgotten if no invoke follows.
    const std::string note = "::lb::pota_note_modifiers";
    // The argument is Tk's %s, the event's state mask, where bit 0 is Shift: a Shift-click
    // released with button 1 gives 257 (256 for the button plus 1), and 257 & 1 is 1.
    interp.command(note, [this](tk::CommandArgs& a) {
        shift_held_ = a.size() > 0 && (a.integer(0) & 1) != 0;
        if (shift_held_) ui_.interp.after(0, [this] { shift_held_ = false; });
    });

    const std::string top = body + ".top";
    interp.call({"ttk::frame", top, "-padding", 10});
    interp.call({"pack", top, "-side", "top", "-fill", "x"});
    // The buttons are packed first so that, where the fonts are wide, the search entry gives
    // up width rather than the buttons.
    interp.call({"ttk::button", top + ".update", "-text", "Update Official Database", "-command", download});
    interp.call({"pack", top + ".update", "-side", "right"});
    // Created here but not packed; show_download_buttons puts it on screen while a download runs.
    interp.call({"ttk::button", top + ".cancel", "-text", "Cancel", "-command",
                 interp.action("pota_download_cancel", [this] { cancel_pota_download(); })});
    interp.call({"ttk::button", top + ".add", "-text", "Add Manual Park", "-command", add});
    interp.call({"pack", top + ".add", "-side", "right", "-padx", 6});
    interp.call({"ttk::label", top + ".label", "-text", "Search park number, name, location, or grid:"});
    interp.call({"pack", top + ".label", "-side", "left"});
    const std::string entry = top + ".search";
    interp.call({"ttk::entry", entry, "-textvariable", pota_search_var_.name(), "-width", 34});
    interp.call({"pack", entry, "-side", "left", "-padx", 6});
    interp.call({"bind", entry, "<KeyRelease>", refresh});

    const std::string bottom = body + ".bottom";
    interp.call({"ttk::frame", bottom, "-padding", tk::list({10, 0, 10, 10})});
    // Packed ahead of the list, so a window made too small takes space from the list before the
    // status line and the button.
    interp.call({"pack", bottom, "-side", "bottom", "-fill", "x"});
    pota_selector_status_ = bottom + ".status";
    interp.call({"ttk::label", pota_selector_status_, "-text", ""});
    interp.call({"pack", pota_selector_status_, "-side", "left"});
    interp.call({"ttk::button", bottom + ".use", "-text", "Use Selected Park", "-style", "Accent.TButton",
                 "-command", select});
    interp.call({"pack", bottom + ".use", "-side", "right"});
    // With Tk's default binding order a widget's own binding runs before the button class's
    // binding that does the invoke, so select_pota_park already sees the Shift state of the same
    // event.
    interp.call({"bind", bottom + ".use", "<ButtonRelease-1>", note + " %s"});
    interp.call({"bind", bottom + ".use", "<KeyPress-space>", note + " %s"});

    pota_tree_ = body + ".tree";
    const std::string scroll = body + ".scroll";
    interp.call({"ttk::treeview", pota_tree_, "-columns", tk::list({"reference", "name", "location", "grid"}),
                 "-show", "headings", "-selectmode", "browse", "-yscrollcommand", tk::list({scroll, "set"})});
    interp.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::list({pota_tree_, "yview"})});
    const struct {
        const char* id;
        const char* heading;
        int width;
    } columns[] = {{"reference", "POTA Number", 115}, {"name", "Park Name", 390}, {"location", "Location", 210},
                   {"grid", "Grid", 90}};
    for (const auto& c : columns) {
        interp.call({pota_tree_, "heading", c.id, "-text", c.heading, "-anchor", "w"});
        interp.call({pota_tree_, "column", c.id, "-width", c.width, "-anchor", "w"});
    }
    // The scrollbar is packed before the expanding list for the same reason as the bottom row:
    // what is packed first keeps its space.
    interp.call({"pack", scroll, "-side", "right", "-fill", "y", "-padx", tk::list({0, 10}), "-pady", tk::list({0, 10})});
    interp.call({"pack", pota_tree_, "-side", "left", "-fill", "both", "-expand", 1, "-padx", tk::list({10, 0}),
                 "-pady", tk::list({0, 8})});
    // The window is gone once a park is taken: stop the list's own handling of this click.
    interp.call({"bind", pota_tree_, "<Double-1>", note + " %s; " + select + "; break"});

    // Has to come after the tree and the status label are created, since it fills the one and
    // writes the other.
    refresh_pota_results();
    // A download outlives the window it was started from, so a reopened selector may have to show
    // Cancel straight away.
    show_download_buttons();
    interp.call({"focus", entry});

    // Asked last, when the window is complete and can be the dialog's parent. The question comes
    // back with each newly built selector as long as no park is stored.
    if (db_.pota_park_count() == 0 &&
        ui_.dialogs.yes_no("POTA Park Database", FIRST_USE_TEXT, pota_window_))
        download_pota_database();
}

// Rebuilds the visible list from the search text. It runs on each key release in the entry and
// after stored parks change, and it does nothing when the tree is gone, because pota_tree_ also
// keeps its path after a destroy.
void ParkDirectory::refresh_pota_results() {
    tk::Interp& interp = ui_.interp;
    if (pota_tree_.empty() || !interp.call({"winfo", "exists", pota_tree_}).as_bool()) return;
    interp.call({pota_tree_, "delete", interp.call({pota_tree_, "children", ""})});
    // The store's search, answered from a copy of the park table: reloaded after every park
    // write made here, and whenever the stored count says the table changed under it.
    const long long count = db_.pota_park_count();
    // The count alone is not enough: a download that stores exactly as many parks as before leaves
    // it equal, and then the flag is what forces the reload.
    if (pota_index_stale_ || static_cast<long long>(pota_index_.size()) != count) {
        // An empty term with the largest limit returns the whole table in reference order, which
        // is the order the index relies on for its results.
        pota_index_ = parks::ParkIndex(db_.search_pota_parks("", std::numeric_limits<int>::max()));
        pota_index_stale_ = false;
    }
    // The cap keeps the tree cheap to refill while typing. It also limits the first number of the
    // status line: "200 shown" can mean that more parks match.
    const std::vector<size_t> hits = pota_index_.search(pota_search_var_.get(), 200);
    for (size_t row : hits) {
        const auto& c = pota_index_.cells(row);
        interp.call({pota_tree_, "insert", "", "end", "-values", tk::list({c[0], c[1], c[2], c[3]})});
    }
    interp.call({pota_selector_status_, "configure", "-text",
                 std::to_string(hits.size()) + " shown \u2022 " + text::thousands(count) + " parks stored"});
}

// Reads the park back from the selected tree row, announces it and closes the selector. It is
// reached from the button and from a double click, and both note the Shift state first.
void ParkDirectory::select_pota_park() {
    tk::Interp& interp = ui_.interp;
    if (!_pota_selector_open()) return;
    const std::vector<tk::Obj> selected = interp.call({pota_tree_, "selection"}).elements();
    if (selected.empty()) {
        ui_.dialogs.info("POTA Park", "Select a park first.", pota_window_);
        return;
    }
    // The values come back in the order refresh_pota_results inserted them: reference, name,
    // location, grid.
    const std::vector<tk::Obj> cells = interp.call({pota_tree_, "item", selected.front(), "-values"}).elements();
    const std::string reference = cells.size() > 0 ? cells[0].text() : "";
    const std::string name = cells.size() > 1 ? cells[1].text() : "";
    // Reads and clears the flag in one step, so a later selection without Shift cannot inherit it.
    const bool append = std::exchange(shift_held_, false);
    // Emitted while the window still exists; the destroy comes last because the dialogs and the
    // tree queries above need the window.
    park_chosen.emit(pota_selector_target_, reference, append);
    ui_.status("Selected " + owner_word(pota_selector_target_) + " POTA Number " + reference + " \u2022 " + name);
    interp.call({"destroy", pota_window_});
}

// Two prompts in turn, each able to end the whole action, so the store is written once and only
// with both a number and a name. It also works without a selector, in which case the dialogs get
// no parent.
void ParkDirectory::add_manual_pota_park() {
    const std::string parent = _pota_selector_open() ? pota_window_ : "";
    // An answer of blanks only counts as a cancel: no park without a number or a name is stored.
    const std::optional<std::string> number = ui_.dialogs.prompt("Add POTA Park", "POTA number (example US-1234):", parent);
    if (!number) return;
    // The normalised form is used from here on, for the stored row as well as for the search text,
    // so that the search below finds the new park.
    const std::string reference = parks::park_reference(*number);
    if (reference.empty()) return;
    const std::optional<std::string> answer = ui_.dialogs.prompt("Add POTA Park", "Park name:", parent);
    if (!answer) return;
    const std::string name(text::trim_unicode(*answer));
    if (name.empty()) return;

    db_.add_manual_pota_park(reference, name);
    pota_index_stale_ = true;
    if (_pota_selector_open()) {
        // Narrows the list to the park just added. Setting the variable produces no key release,
        // so the refresh has to be called explicitly.
        pota_search_var_.set(reference);
        refresh_pota_results();
    }
    parks_changed.emit();
}

// Starts the worker and returns at once. A non-null downloading_ marks a running download, and
// exactly one of the two completions clears it; until then further calls return without effect.
void ParkDirectory::download_pota_database() {
    tk::Interp& interp = ui_.interp;
    if (downloading_) return;  // one download at a time; its Cancel is showing
    ui_.status("Downloading official POTA park database\u2026");
    if (!pota_selector_status_.empty() && interp.call({"winfo", "exists", pota_selector_status_}).as_bool())
        interp.call({pota_selector_status_, "configure", "-text", "Downloading and preparing park database\u2026"});
    HttpOptions http = ui_.http;
    // One flag with two holders: the request options copied into the worker, and this object for
    // the Cancel button. Shared ownership keeps it valid for the worker after downloading_ is
    // reset.
    downloading_ = std::make_shared<std::atomic<bool>>(false);
    http.cancel = downloading_;
    show_download_buttons();
    // The worker's lambda captures copies and not this, so the worker thread touches no member.
    // The completions do use members and belong to the UI thread.
    start_task<size_t>(
        interp.poster(),
        [url = parks_url_, http, path = log_path_] { return _pota_download_worker(url, http, path); },
        [this](size_t) {
            // Cleared first, because show_download_buttons decides by it and the parks_changed
            // handlers called afterwards should see that no download is running.
            downloading_.reset();
            show_download_buttons();
            _pota_records_stored();
        },
        [this](std::string error) {
            // Read before the reset below drops the pointer. The flag, not the error text, decides
            // whether the failure is reported as a cancel.
            const bool cancelled = downloading_ && downloading_->load();
            downloading_.reset();
            show_download_buttons();
            if (cancelled) {
                ui_.status("POTA database update cancelled \u2022 the stored parks are unchanged");
                // Puts the counts back in the selector's status line, which still shows the
                // downloading text.
                if (_pota_selector_open()) refresh_pota_results();
                return;
            }
            _pota_download_failed(error);
        });
}

// Only raises the flag. The buttons change back when the worker has noticed it, ended with an
// exception and the failure completion has run.
void ParkDirectory::cancel_pota_download() {
    if (downloading_) downloading_->store(true);
}

// While a download runs the selector offers "Cancel" in place of starting another.
void ParkDirectory::show_download_buttons() {
    if (!_pota_selector_open()) return;
    tk::Interp& interp = ui_.interp;
    const std::string top = pota_window_ + ".body.top";
    if (downloading_) {
        interp.call({top + ".update", "state", tk::list({"disabled"})});
        // Among widgets packed to the right, the earlier one sits further out, so "-before" puts
        // Cancel at the right edge with Update to its left and a 6 pixel gap between them.
        interp.call({"pack", top + ".cancel", "-side", "right", "-padx", tk::list({6, 0}), "-before", top + ".update"});
    } else {
        interp.call({top + ".update", "state", tk::list({"!disabled"})});
        interp.call({"pack", "forget", top + ".cancel"});
    }
}

// Order matters here: fetch the body, open the replacement, add the batches, test for cancel and
// for an empty list, then finish. Any exception before finish() leaves the stored parks as they
// were.
size_t ParkDirectory::_pota_download_worker(const std::string& url, const HttpOptions& http, const std::string& db_path) {
    HttpOptions opts = http.for_download();
    opts.timeout_seconds = 90;
    std::string body = https_get(url, opts);
    if (db_path.empty()) throw std::runtime_error("no log file to store the parks in");
    // Parsed and written a batch at a time inside one transaction, so the peak is the body and
    // one batch; a failure, a cancel or a list without one park rolls the whole list back.
    ParkListReplace replace(db_path);
    const auto cancelled = [&] { return http.cancel && http.cancel->load(); };
    const size_t stored = parks::read_park_list(body, kParkBatch, [&](std::span<const ParkRecord> batch) {
        // Tested ahead of each batch, so a cancel during a long list takes effect within one batch
        // of at most kParkBatch records.
        if (cancelled()) return false;
        replace.add(batch);
        return true;
    });
    // A read stopped by the callback returns normally, so without this test a partial list could
    // reach finish(). It precedes the empty-list test so that a cancel before the first batch is
    // not reported as a list without parks.
    if (cancelled()) throw std::runtime_error(kHttpCancelled);
    if (stored == 0) throw std::runtime_error(parks::NO_PARK_RECORDS);
    // Swapping with an empty temporary releases the memory, which clear() need not do, so the
    // whole downloaded text is not held during finish().
    std::string().swap(body);
    replace.finish();
    return stored;
}

// Shared by the download and by _apply_pota_records. The stale mark comes first, so that a refresh
// caused by a parks_changed handler, or the one below, reloads the index even when the number of
// parks is unchanged.
void ParkDirectory::_pota_records_stored() {
    pota_index_stale_ = true;
    // Read back through the window's own connection, so the notice reports what the table now
    // holds and not the number the worker returned.
    const long long count = db_.pota_park_count();
    settings_.set_setting(settings_keys::pota_db_updated, format_utc_minute(ui_.now()) + " UTC");
    parks_changed.emit();
    if (_pota_selector_open()) refresh_pota_results();
    ui_.status("POTA park database updated \u2022 " + text::thousands(count) + " parks available offline");
}

// The direct route for records already in memory: it writes through db_ on the calling thread,
// then does the same follow-up as a finished download.
void ParkDirectory::_apply_pota_records(const std::vector<ParkRecord>& records) {
    db_.replace_pota_parks(records);
    _pota_records_stored();
}

// Reached for failures other than a cancel. The index is not marked stale, since the worker's
// transaction was not completed and the copy still matches the table.
void ParkDirectory::_pota_download_failed(const std::string& error) {
    ui_.status("POTA database update failed: " + error);
    ui_.dialogs.warning("POTA Park Database",
                      "The park database could not be updated.\n\n" + error + "\n\nExisting offline parks remain available.",
                      _pota_selector_open() ? pota_window_ : "");
}
