// The Log Contacts tab: the entry form, the POTA frame, the toolbar and the log list, and the
// handlers that save, check, list and delete contacts. UI thread only.
#include "contacts/log_tab.h"

#include <charconv>
#include <stdexcept>

#include "contacts/contact_form.h"
#include "platform/text.h"

#include <tcl.h>

namespace {
// One labelled entry of the form grid. `key` selects the FormVars member through member_of and
// also ends the name of its Tcl variable; `initial` is the starting text, except for qso_utc,
// which starts at the current time.
struct FieldSpec {
    const char* label;
    const char* key;
    const char* initial;
};
// The order here is the layout order: five fields to a grid line, left to right. Each key must
// also stand in kFormVars, or building the tab throws std::out_of_range.
constexpr FieldSpec kFields[] = {
    {"UTC Date/Time", "qso_utc", ""},     {"Callsign", "callsign", ""},
    {"Frequency MHz", "frequency", ""},   {"Mode", "mode", "SSB"},
    {"RST Sent", "rst_sent", "59"},       {"RST Received", "rst_received", "59"},
    {"Grid Square", "grid", ""},          {"State", "state", ""},
    {"County", "county", ""},             {"County FIPS", "fips", ""},
    {"Country / DXCC", "country", "United States of America"},
};

// One column of the log list. `id` names the column inside the tree view, while `field` is the
// store's name for it, which refresh_log compares with the listing.
struct ColumnSpec {
    const char* id;
    const char* heading;
    int width;
    const char* anchor;
    const char* field;  // column of the contact row
};
// The order must follow LogListing::kColumnNames from its second entry on, because refresh_log
// copies cells by position. A new column therefore has to be added in both places.
constexpr ColumnSpec kColumns[] = {
    {"utc", "UTC", 135, "center", "qso_utc"},
    {"call", "Callsign", 90, "center", "callsign"},
    {"freq", "MHz", 75, "center", "frequency"},
    {"band", "Band", 55, "center", "band"},
    {"mode", "Mode", 70, "center", "mode"},
    {"sent", "Sent", 45, "center", "rst_sent"},
    {"recv", "Recv", 45, "center", "rst_received"},
    {"grid", "Grid", 70, "center", "grid"},
    {"state", "State", 50, "center", "state"},
    {"county", "County", 120, "w", "county"},
    {"country", "Country", 145, "center", "country"},
    {"my_pota", "My POTA #", 95, "center", "my_pota_ref"},
    {"their_pota", "Their POTA #", 105, "center", "their_pota_ref"},
};

// Shown in the worked-before line at the start, for a blank callsign and again after a save.
constexpr const char* kWorkedPrompt = "Enter a callsign to check previous contacts.";

// The one table that ties a field key to its variable; by_key, values and the form building all
// use it. A variable left out here would never reach build_contact, since values collects only
// what is listed.
constexpr std::pair<const char*, tk::Var FormVars::*> kFormVars[] = {
    {"qso_utc", &FormVars::qso_utc},       {"callsign", &FormVars::callsign},
    {"frequency", &FormVars::frequency},   {"mode", &FormVars::mode},
    {"rst_sent", &FormVars::rst_sent},     {"rst_received", &FormVars::rst_received},
    {"grid", &FormVars::grid},             {"state", &FormVars::state},
    {"county", &FormVars::county},         {"fips", &FormVars::fips},
    {"country", &FormVars::country},       {"pota_role", &FormVars::pota_role},
    {"my_pota_ref", &FormVars::my_pota_ref}, {"their_pota_ref", &FormVars::their_pota_ref},
};

// Returns a pointer to member, so the same lookup serves the const by_key and the assignments in
// _build_log_tab. An unknown key throws instead of falling back to some field.
tk::Var FormVars::* member_of(std::string_view key) {
    for (const auto& [k, m] : kFormVars)
        if (key == k) return m;
    throw std::out_of_range("no form field " + std::string(key));
}
}  // namespace

const tk::Var& FormVars::by_key(std::string_view key) const { return this->*member_of(key); }

// Takes a snapshot of the texts as they stand in the Tcl variables, unchecked and untrimmed. The
// notes are not in it, because their entry has no variable.
std::map<std::string, std::string> FormVars::values() const {
    std::map<std::string, std::string> out;
    for (const auto& [k, m] : kFormVars) out[k] = (this->*m).get();
    return out;
}

// Only the worked-before variable is bound here; the form variables and widget paths are filled by
// _build_log_tab. The tab keeps references to `ui` and `db`, so both must outlive it.
LogTab::LogTab(Ui& ui, Database& db, LogTabConfig config)
    : ui_(ui), db_(db), config_(std::move(config)),
      worked_before_(ui.interp, "::lb::worked_before", kWorkedPrompt) {}

// Must run before the handlers are used, because it creates the variables and widget paths they
// read. The registered actions capture `this`, so the tab has to live as long as those commands
// can be called.
void LogTab::_build_log_tab(const std::string& log_tab) {
    auto& ip = ui_.interp;
    const std::string form = log_tab + ".form";
    ip.call({"ttk::labelframe", form, "-text", "New QSO", "-padding", 10});
    ip.call({"pack", form, "-fill", "x", "-padx", 10, "-pady", 10});

    const std::string now_text = format_utc_minute(ui_.now());
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const FieldSpec& f = kFields[i];
        const std::string cell = form + ".f" + std::to_string(i);
        ip.call({"ttk::frame", cell});
        // Fields use grid rows 0, 2 and 4: State has index 7, so it gets row 2 * (7 / 5) = 2 and
        // column 7 % 5 = 2. The notes follow from row 6.
        ip.call({"grid", cell, "-row", static_cast<int>(2 * (i / 5)), "-column", static_cast<int>(i % 5), "-sticky",
                 "ew", "-padx", 5, "-pady", 2});
        ip.call({"ttk::label", cell + ".l", "-text", f.label});
        ip.call({"pack", cell + ".l", "-anchor", "w"});
        std::string key = f.key;
        tk::Var& v = vars_.*member_of(key);
        // The variable has to be bound before the entry is created, since the entry takes its name
        // for -textvariable.
        v = tk::Var(ip, "::lb::form_" + key, key == "qso_utc" ? now_text : std::string(f.initial));
        const std::string entry = cell + ".e";
        ip.call({"ttk::entry", entry, "-width", 20, "-textvariable", v.name()});
        ip.call({"pack", entry, "-fill", "x"});
        if (key == "callsign") {
            callsign_entry_ = entry;
            // Return starts the network lookup, while leaving the entry only runs the local
            // worked-before check. That check passes false so that moving through the form opens
            // no dialog.
            ip.call({"bind", entry, "<Return>", ip.action("lookup_callsign", [this] { lookup_callsign(); })});
            ip.call({"bind", entry, "<FocusOut>",
                     ip.action("worked_before_quiet", [this] { check_worked_before(false); })});
        }
        // Typing must be tracked so that the entity note fills the country only while the operator
        // has not entered one.
        if (key == "country") _track_country_typing(entry);
    }
    // Equal weights share spare width among the five columns, matching the i % 5 placement above.
    for (int c = 0; c < 5; ++c) ip.call({"grid", "columnconfigure", form, c, "-weight", 1});

    ip.call({"ttk::label", form + ".notes_label", "-text", "Notes"});
    ip.call({"grid", form + ".notes_label", "-row", 6, "-column", 0, "-sticky", "w", "-padx", 5, "-pady",
             tk::list({6, 0})});
    // This entry has no text variable, so save_qso reads and clears it through its path.
    notes_ = form + ".notes";
    ip.call({"ttk::entry", notes_});
    ip.call({"grid", notes_, "-row", 7, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-padx", 5});
    // Uses the command by name; the action was registered with the Return binding of the callsign
    // entry.
    ip.call({"ttk::button", form + ".lookup", "-text", "Look Up Callsign", "-command", "::lb::lookup_callsign"});
    ip.call({"grid", form + ".lookup", "-row", 7, "-column", 3, "-sticky", "ew", "-padx", 5});
    ip.call({"ttk::button", form + ".save", "-text", "Save Contact", "-style", "Accent.TButton", "-command",
             ip.action("save_qso", [this] { save_qso(); })});
    ip.call({"grid", form + ".save", "-row", 7, "-column", 4, "-sticky", "ew", "-padx", 5});
    ip.call({"ttk::button", form + ".worked", "-text", "Worked Before?", "-command",
             ip.action("worked_before", [this] { check_worked_before(true); })});
    ip.call({"grid", form + ".worked", "-row", 8, "-column", 0, "-sticky", "w", "-padx", 5, "-pady", tk::list({8, 0})});
    // check_worked_before changes the text through the variable but the colour through this path,
    // so both are needed.
    worked_label_ = form + ".worked_label";
    ip.call({"ttk::label", worked_label_, "-textvariable", worked_before_.name(), "-foreground", "#455a64"});
    ip.call({"grid", worked_label_, "-row", 8, "-column", 1, "-columnspan", 4, "-sticky", "w", "-padx", 5, "-pady",
             tk::list({8, 0})});

    // Parks on the Air frame.
    const std::string pota = log_tab + ".pota";
    ip.call({"ttk::labelframe", pota, "-text", "Parks on the Air (POTA)", "-padding", 8});
    ip.call({"pack", pota, "-fill", "x", "-padx", 10, "-pady", tk::list({0, 6})});
    const char* heads[] = {"Operating as", "My POTA number", "Their POTA number"};
    for (int c = 0; c < 3; ++c) {
        std::string l = pota + ".h" + std::to_string(c);
        ip.call({"ttk::label", l, "-text", heads[c]});
        ip.call({"grid", l, "-row", 0, "-column", c, "-sticky", "w"});
    }
    // These variables are not in kFields, so they are bound here, before the widgets below ask for
    // their names. The std::string makes the key comparison go by content; two plain char pointers
    // would compare addresses.
    for (const char* key : {"pota_role", "my_pota_ref", "their_pota_ref"})
        vars_.*member_of(key) = tk::Var(ip, std::string("::lb::form_") + key, key == std::string("pota_role") ? "Not POTA" : "");
    // The read-only state limits the operator to these four roles; free text cannot be typed.
    ip.call({"ttk::combobox", pota + ".role", "-width", 16, "-state", "readonly", "-values",
             tk::list({"Not POTA", "Activator", "Hunter", "Park-to-Park"}), "-textvariable",
             vars_.pota_role.name()});
    ip.call({"grid", pota + ".role", "-row", 1, "-column", 0, "-sticky", "ew", "-padx", tk::list({0, 8})});
    ip.call({"ttk::entry", pota + ".my", "-width", 18, "-textvariable", vars_.my_pota_ref.name()});
    ip.call({"grid", pota + ".my", "-row", 1, "-column", 1, "-sticky", "ew", "-padx", tk::list({0, 8})});
    ip.call({"ttk::entry", pota + ".their", "-width", 18, "-textvariable", vars_.their_pota_ref.name()});
    ip.call({"grid", pota + ".their", "-row", 1, "-column", 2, "-sticky", "ew", "-padx", tk::list({0, 8})});
    ip.call({"ttk::label", pota + ".examples", "-text", "Examples: US-1234 \u2022 Park-to-Park uses both references",
             "-foreground", "#607080"});
    ip.call({"grid", pota + ".examples", "-row", 1, "-column", 3, "-sticky", "w", "-padx", 8});
    // The callback is tested at the click, not while building, so it can be wired later. Calling
    // an empty std::function would throw std::bad_function_call.
    ip.call({"ttk::button", pota + ".select_my", "-text", "Select My Park\u2026", "-command",
             ip.action("select_my_park", [this] { if (on_select_park) on_select_park("my"); })});
    ip.call({"grid", pota + ".select_my", "-row", 2, "-column", 1, "-sticky", "ew", "-padx", tk::list({0, 8}),
             "-pady", tk::list({5, 0})});
    ip.call({"ttk::button", pota + ".select_their", "-text", "Select Their Park\u2026", "-command",
             ip.action("select_their_park", [this] { if (on_select_park) on_select_park("their"); })});
    ip.call({"grid", pota + ".select_their", "-row", 2, "-column", 2, "-sticky", "ew", "-padx", tk::list({0, 8}),
             "-pady", tk::list({5, 0})});
    pota_db_status_ = pota + ".db_status";
    ip.call({"ttk::label", pota_db_status_, "-foreground", "#607080"});
    ip.call({"grid", pota_db_status_, "-row", 2, "-column", 3, "-sticky", "w", "-padx", 8, "-pady", tk::list({5, 0})});
    // Only the fourth column, with the examples and the database status, takes spare width; the
    // role and reference columns keep their natural size.
    for (int c = 0; c < 3; ++c) ip.call({"grid", "columnconfigure", pota, c, "-weight", 0});
    ip.call({"grid", "columnconfigure", pota, 3, "-weight", 1});
    // The status label was created without text, and its path must be set before this call fills
    // it.
    _update_pota_db_status();

    // Toolbar.
    const std::string bar = log_tab + ".toolbar";
    ip.call({"ttk::frame", bar});
    ip.call({"pack", bar, "-fill", "x", "-padx", 10});
    ip.call({"ttk::button", bar + ".delete", "-text", "Delete Selected", "-command",
             ip.action("delete_selected", [this] { delete_selected(); })});
    ip.call({"pack", bar + ".delete", "-side", "left"});
    ip.call({"ttk::button", bar + ".adif", "-text", "Export ADIF", "-command",
             ip.action("export_adif", [this] { export_adif(); })});
    ip.call({"pack", bar + ".adif", "-side", "left", "-padx", 5});
    ip.call({"ttk::button", bar + ".csv", "-text", "Export CSV", "-command",
             ip.action("export_csv", [this] { export_csv(); })});
    ip.call({"pack", bar + ".csv", "-side", "left"});
    count_label_ = bar + ".count";
    ip.call({"ttk::label", count_label_, "-text", "0 contacts"});
    ip.call({"pack", count_label_, "-side", "right"});

    // Log list.
    tree_ = log_tab + ".tree";
    // The path is fixed first because the list and the scrollbar refer to each other. Tk runs the
    // scroll command only when the view is reported, by which time the scrollbar exists.
    const std::string scroll = log_tab + ".tree_scroll";
    std::vector<tk::Obj> ids;
    for (const ColumnSpec& c : kColumns) ids.push_back(tk::Obj::str(c.id));
    // Browse mode lets the operator select one row at a time, which is why the handlers below read
    // just the first selected item.
    ip.call({"ttk::treeview", tree_, "-show", "headings", "-selectmode", "browse", "-columns", tk::Obj::list(ids),
             "-yscrollcommand", tk::list({scroll, "set"})});
    for (const ColumnSpec& c : kColumns) {
        ip.call({tree_, "heading", c.id, "-text", c.heading});
        ip.call({tree_, "column", c.id, "-width", c.width, "-anchor", c.anchor});
    }
    ip.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::list({tree_, "yview"})});
    // Packed before the list, because the packer hands out space in order: in a narrow window the
    // list shrinks and the scrollbar stays visible.
    ip.call({"pack", scroll, "-side", "right", "-fill", "y", "-padx", tk::list({0, 10}), "-pady", 10});
    ip.call({"pack", tree_, "-fill", "both", "-expand", 1, "-padx", tk::list({10, 0}), "-pady", 10});
}

// Counts the parks anew on each call, so it has to be called again after the park table changes.
void LogTab::_update_pota_db_status() {
    ui_.interp.call({pota_db_status_, "configure", "-text",
                     "Park database: " + text::thousands(db_.pota_park_count()) + " parks"});
}

// Replaces the whole field. Anything other than "my" goes to their reference.
void LogTab::set_park_field(const std::string& target, const std::string& reference) {
    (target == "my" ? vars_.my_pota_ref : vars_.their_pota_ref).set(reference);
}

// Runs in a fixed order: build and check the contact, add its entity, store it, then reset the
// form. A problem or a StoreError returns before the reset, so the typed text stays.
void LogTab::save_qso() {
    tk::Interp& interp = ui_.interp;
    std::string notes_text = interp.str({notes_, "get"});
    SaveDecision d = build_contact(vars_.values(), notes_text);
    if (d.problem) {
        ui_.dialogs.warning(d.problem->title, d.problem->message);
        return;
    }
    // Relies on build_contact giving a contact whenever it reports no problem.
    Contact c = *d.contact;
    // Must come before the add, so that the stored row carries the entity fields.
    fill_entity(c);
    try {
        db_.add(c);
    } catch (const StoreError& e) {
        // The form keeps what was typed so nothing is lost; the status says why.
        ui_.status("Contact with " + c.callsign + " was NOT saved: " + e.what());
        return;
    }
    ui_.status("Saved contact with " + c.callsign);
    // The next contact starts with an untyped country, so the entity note may fill it again.
    country_typed_ = false;
    vars_.qso_utc.set(format_utc_minute(ui_.now()));
    // Only what belongs to a single contact is emptied. Mode, reports, country, POTA role and my
    // own park stay for the next one.
    for (const char* key : {"callsign", "frequency", "grid", "state", "county", "fips"}) vars_.by_key(key).set("");
    interp.call({notes_, "delete", 0, "end"});
    // The list is rebuilt before the signal, so listeners run when store and list both hold the
    // new contact.
    refresh_log();
    contacts_changed.emit();
    vars_.their_pota_ref.set("");
    worked_before_.set(kWorkedPrompt);
}

// Works on a trimmed, upper-cased copy, so " w1aw " is looked up as "W1AW" while the entry keeps
// its text. The label is updated on each call; `show_dialog` adds a message box, also for a blank
// callsign.
void LogTab::check_worked_before(bool show_dialog) {
    std::string call = text::upper_ascii(text::trim_ascii(vars_.callsign.get()));
    if (call.empty()) {
        worked_before_.set(kWorkedPrompt);
        if (show_dialog) ui_.dialogs.info("Worked Before?", "Enter a callsign first.");
        return;
    }
    WorkedBefore wb = worked_before_text(call, db_.callsign_history(call));
    // More than a text lookup: _entity_note may also fill the country field. It is appended before
    // the text is shown, so label and dialog agree.
    wb.text += _entity_note(call);
    ui_.interp.call({worked_label_, "configure", "-foreground", wb.color});
    worked_before_.set(wb.text);
    if (show_dialog) ui_.dialogs.info("Worked Before?", wb.text);
}

// Rebuilds the whole list from the store, which also drops the current selection. Each row's item
// id is the contact's store id; delete_selected and selected_contact depend on that.
void LogTab::refresh_log() {
    tk::Interp& interp = ui_.interp;
    LogListing rows = db_.log_listing();
    // The children of the root item "" come back as one list, which the delete command accepts as
    // a single argument. An empty list deletes nothing.
    interp.call({tree_, "delete", interp.call({tree_, "children", ""})});
    // One insert per contact with prebuilt words; the values list is built from Tcl_Objs
    // directly so no text is ever parsed.
    tk::Obj w_tree = tk::Obj::str(tree_), w_insert = tk::Obj::str("insert"), w_root = tk::Obj::str(""),
            w_end = tk::Obj::str("end"), w_id = tk::Obj::str("-id"), w_values = tk::Obj::str("-values");
    // Listing column of each tree_ column (the listing holds id first, then these in tree_ order).
    static_assert(LogListing::kColumns == std::size(kColumns) + 1);
    // The assertion above proves only the number of columns; this loop compares the names too.
    // Without it a reordered listing would put values under the wrong headings.
    for (size_t c = 0; c < std::size(kColumns); ++c)
        if (std::string_view(kColumns[c].field) != LogListing::kColumnNames[c + 1])
            throw std::logic_error("log list columns out of step with the store's listing");
    // `held` owns the cell objects while `cells` carries bare pointers to them for Tcl. `held`
    // must therefore keep them alive until the list has been made.
    tk::Obj held[std::size(kColumns)];
    Tcl_Obj* cells[std::size(kColumns)];
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            held[c] = tk::Obj::str(rows.cell(i, c + 1));  // converts characters beyond U+FFFF
            cells[c] = held[c].get();
        }
        // The new list takes its own reference to each cell, so the next row may overwrite `held`.
        tk::Obj values(Tcl_NewListObj(static_cast<Tcl_Size>(std::size(kColumns)), cells));
        tk::Obj id = tk::Obj::str(rows.cell(i, 0));
        // These words form the command: tree insert "" end -id <id> -values <list>. Appending at
        // the end keeps the order of the listing.
        Tcl_Obj* objv[] = {w_tree.get(), w_insert.get(), w_root.get(), w_end.get(),
                           w_id.get(),   id.get(),       w_values.get(), values.get()};
        interp.invoke(objv, std::size(objv));
    }
    interp.call({count_label_, "configure", "-text", contact_count_text(rows.size())});
}

// Does nothing without a selection or when the question is answered no. The list is refreshed
// before the signal, so listeners do not meet the removed row.
void LogTab::delete_selected() {
    tk::Interp& interp = ui_.interp;
    std::vector<tk::Obj> sel = interp.call({tree_, "selection"}).elements();
    if (sel.empty()) return;
    if (!ui_.dialogs.yes_no("Delete", "Delete the selected contact?")) return;
    // The item id is the store id that refresh_log gave the row.
    long long id = sel.front().as_int(interp.raw());
    db_.remove(id);
    refresh_log();
    contacts_changed.emit();
}

// Returns the full row read from the store, not the cells on display. No selection, or an id that
// is not a number, gives nullopt.
std::optional<Row> LogTab::selected_contact() {
    tk::Interp& interp = ui_.interp;
    // The path is empty until the tab is built, and the widget may already be destroyed; asking
    // either for its selection would fail.
    if (tree_.empty() || !interp.call({"winfo", "exists", tree_}).as_bool()) return std::nullopt;
    auto selection = interp.call({tree_, "selection"}).elements();
    if (selection.empty()) return std::nullopt;
    const std::string id = selection.front().text();
    long long qso_id = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), qso_id);
    // The whole id must be a number: "12a" parses as 12 but stops before the end, so it is
    // refused.
    if (ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
    return db_.get_qso(qso_id);
}
