// The park directory's window side: the park selector, hand-entered parks and the download of
// the official list (worker plus its two UI-thread completions). UI thread, except the worker.
#include <limits>
#include <stdexcept>

#include "app/background.h"
#include "app/logbook_app.h"
#include "contacts/contact_form.h"
#include "parks/park_csv.h"
#include "platform/http.h"

namespace {

std::string owner_word(const std::string& target) { return target == "my" ? "My" : "Their"; }

constexpr const char* SELECTOR = ".pota";
constexpr const char* FIRST_USE_TEXT =
    "Download the official worldwide POTA park database now?\n\nIt will be stored locally for offline selection.";

}  // namespace

bool LogbookApp::_pota_selector_open() {
    return !pota_window.empty() && interp.call({"winfo", "exists", pota_window}).as_bool();
}

void LogbookApp::open_pota_selector(const std::string& target) {
    pota_selector_target = target;
    const std::string title = "Select " + owner_word(target) + " POTA Park";
    if (_pota_selector_open()) {
        interp.call({"wm", "title", pota_window, title});
        interp.call({"wm", "deiconify", pota_window});
        interp.call({"raise", pota_window});
        return;
    }

    const std::string w = SELECTOR;
    interp.call({"toplevel", w});
    pota_window = w;
    interp.call({"wm", "title", w, title});
    interp.call({"wm", "geometry", w, "900x560"});
    interp.call({"wm", "transient", w, "."});
    const std::string body = w + ".body";  // themed background behind every part
    interp.call({"ttk::frame", body});
    interp.call({"pack", body, "-fill", "both", "-expand", 1});

    pota_search_var = tk::Var(interp, "::lb::pota_search", "");
    pota_index_stale = true;
    const std::string refresh = action("pota_refresh", [this] { refresh_pota_results(); });
    const std::string select = action("pota_select", [this] { select_pota_park(); });
    const std::string add = action("pota_add_manual", [this] { add_manual_pota_park(); });
    const std::string download = action("pota_download", [this] { download_pota_database(); });

    const std::string top = body + ".top";
    interp.call({"ttk::frame", top, "-padding", 10});
    interp.call({"pack", top, "-side", "top", "-fill", "x"});
    // The buttons are packed first so that, where the fonts are wide, the search entry gives
    // up width rather than the buttons.
    interp.call({"ttk::button", top + ".update", "-text", "Update Official Database", "-command", download});
    interp.call({"pack", top + ".update", "-side", "right"});
    interp.call({"ttk::button", top + ".add", "-text", "Add Manual Park", "-command", add});
    interp.call({"pack", top + ".add", "-side", "right", "-padx", 6});
    interp.call({"ttk::label", top + ".label", "-text", "Search park number, name, location, or grid:"});
    interp.call({"pack", top + ".label", "-side", "left"});
    const std::string entry = top + ".search";
    interp.call({"ttk::entry", entry, "-textvariable", pota_search_var.name(), "-width", 34});
    interp.call({"pack", entry, "-side", "left", "-padx", 6});
    interp.call({"bind", entry, "<KeyRelease>", refresh});

    const std::string bottom = body + ".bottom";
    interp.call({"ttk::frame", bottom, "-padding", tk::list({10, 0, 10, 10})});
    interp.call({"pack", bottom, "-side", "bottom", "-fill", "x"});
    pota_selector_status = bottom + ".status";
    interp.call({"ttk::label", pota_selector_status, "-text", ""});
    interp.call({"pack", pota_selector_status, "-side", "left"});
    interp.call({"ttk::button", bottom + ".use", "-text", "Use Selected Park", "-style", "Accent.TButton",
                 "-command", select});
    interp.call({"pack", bottom + ".use", "-side", "right"});

    pota_tree = body + ".tree";
    const std::string scroll = body + ".scroll";
    interp.call({"ttk::treeview", pota_tree, "-columns", tk::list({"reference", "name", "location", "grid"}),
                 "-show", "headings", "-selectmode", "browse", "-yscrollcommand", tk::list({scroll, "set"})});
    interp.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::list({pota_tree, "yview"})});
    const struct {
        const char* id;
        const char* heading;
        int width;
    } columns[] = {{"reference", "POTA Number", 115}, {"name", "Park Name", 390}, {"location", "Location", 210},
                   {"grid", "Grid", 90}};
    for (const auto& c : columns) {
        interp.call({pota_tree, "heading", c.id, "-text", c.heading, "-anchor", "w"});
        interp.call({pota_tree, "column", c.id, "-width", c.width, "-anchor", "w"});
    }
    interp.call({"pack", scroll, "-side", "right", "-fill", "y", "-padx", tk::list({0, 10}), "-pady", tk::list({0, 10})});
    interp.call({"pack", pota_tree, "-side", "left", "-fill", "both", "-expand", 1, "-padx", tk::list({10, 0}),
                 "-pady", tk::list({0, 8})});
    // The window is gone once a park is taken: stop the list's own handling of this click.
    interp.call({"bind", pota_tree, "<Double-1>", select + "; break"});

    refresh_pota_results();
    interp.call({"focus", entry});

    if (db->pota_park_count() == 0 &&
        dialogs().yes_no("POTA Park Database", FIRST_USE_TEXT, pota_window))
        download_pota_database();
}

void LogbookApp::refresh_pota_results() {
    if (pota_tree.empty() || !interp.call({"winfo", "exists", pota_tree}).as_bool()) return;
    interp.call({pota_tree, "delete", interp.call({pota_tree, "children", ""})});
    // The store's search, answered from a copy of the park table: reloaded after every park
    // write made here, and whenever the stored count says the table changed under it.
    const long long count = db->pota_park_count();
    if (pota_index_stale || static_cast<long long>(pota_index.size()) != count) {
        pota_index = parks::ParkIndex(db->search_pota_parks("", std::numeric_limits<int>::max()));
        pota_index_stale = false;
    }
    const std::vector<size_t> hits = pota_index.search(pota_search_var.get(), 200);
    for (size_t row : hits) {
        const auto& c = pota_index.cells(row);
        interp.call({pota_tree, "insert", "", "end", "-values", tk::list({c[0], c[1], c[2], c[3]})});
    }
    interp.call({pota_selector_status, "configure", "-text",
                 std::to_string(hits.size()) + " shown \u2022 " + thousands(count) + " parks stored"});
}

void LogbookApp::select_pota_park() {
    if (!_pota_selector_open()) return;
    const std::vector<tk::Obj> selected = interp.call({pota_tree, "selection"}).elements();
    if (selected.empty()) {
        dialogs().info("POTA Park", "Select a park first.", pota_window);
        return;
    }
    const std::vector<tk::Obj> cells = interp.call({pota_tree, "item", selected.front(), "-values"}).elements();
    const std::string reference = cells.size() > 0 ? cells[0].text() : "";
    const std::string name = cells.size() > 1 ? cells[1].text() : "";
    const bool mine = pota_selector_target == "my";
    vars.at(mine ? "my_pota_ref" : "their_pota_ref").set(reference);
    status.set("Selected " + owner_word(pota_selector_target) + " POTA Number " + reference + " \u2022 " + name);
    interp.call({"destroy", pota_window});
}

void LogbookApp::add_manual_pota_park() {
    const std::string parent = _pota_selector_open() ? pota_window : "";
    // An answer of blanks only counts as a cancel: no park without a number or a name is stored.
    const std::optional<std::string> number = dialogs().prompt("Add POTA Park", "POTA number (example US-1234):", parent);
    if (!number) return;
    const std::string reference = parks::park_reference(*number);
    if (reference.empty()) return;
    const std::optional<std::string> answer = dialogs().prompt("Add POTA Park", "Park name:", parent);
    if (!answer) return;
    const std::string name(parks::trim(*answer));
    if (name.empty()) return;

    db->add_manual_pota_park(reference, name);
    pota_index_stale = true;
    if (_pota_selector_open()) {
        pota_search_var.set(reference);
        refresh_pota_results();
    }
    _update_pota_db_status();
}

void LogbookApp::download_pota_database() {
    status.set("Downloading official POTA park database\u2026");
    if (!pota_selector_status.empty() && interp.call({"winfo", "exists", pota_selector_status}).as_bool())
        interp.call({pota_selector_status, "configure", "-text", "Downloading and preparing park database\u2026"});
    start_task<std::vector<ParkRecord>>(
        interp.poster(),
        [url = settings.POTA_PARKS_URL, ca = settings.ca_bundle] { return _pota_download_worker(url, ca); },
        [this](std::vector<ParkRecord> records) { _apply_pota_records(records); },
        [this](std::string error) { _pota_download_failed(error); });
}

std::vector<ParkRecord> LogbookApp::_pota_download_worker(const std::string& url, const std::string& ca_bundle) {
    HttpOptions opts;
    opts.timeout_seconds = 90;
    opts.ca_bundle = ca_bundle;
    std::vector<ParkRecord> records = parks::parse_park_list(https_get(url, opts));
    if (records.empty()) throw std::runtime_error(parks::NO_PARK_RECORDS);
    return records;
}

void LogbookApp::_apply_pota_records(const std::vector<ParkRecord>& records) {
    db->replace_pota_parks(records);
    pota_index_stale = true;
    const long long count = db->pota_park_count();
    db->set_setting("pota_db_updated", format_utc_minute(now()) + " UTC");
    _update_pota_db_status();
    if (_pota_selector_open()) refresh_pota_results();
    status.set("POTA park database updated \u2022 " + thousands(count) + " parks available offline");
}

void LogbookApp::_pota_download_failed(const std::string& error) {
    status.set("POTA database update failed: " + error);
    dialogs().warning("POTA Park Database",
                      "The park database could not be updated.\n\n" + error + "\n\nExisting offline parks remain available.",
                      _pota_selector_open() ? pota_window : "");
}
