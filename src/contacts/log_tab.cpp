// The Log Contacts tab: the entry form, the POTA frame, the toolbar and the log list, and the
// handlers that save, check, list and delete contacts. UI thread only.
#include <tcl.h>

#include "app/logbook_app.h"
#include "contacts/contact_form.h"

namespace {
struct FieldSpec {
    const char* label;
    const char* key;
    const char* initial;
};
constexpr FieldSpec kFields[] = {
    {"UTC Date/Time", "qso_utc", ""},     {"Callsign", "callsign", ""},
    {"Frequency MHz", "frequency", ""},   {"Mode", "mode", "SSB"},
    {"RST Sent", "rst_sent", "59"},       {"RST Received", "rst_received", "59"},
    {"Grid Square", "grid", ""},          {"State", "state", ""},
    {"County", "county", ""},             {"County FIPS", "fips", ""},
    {"Country / DXCC", "country", "United States of America"},
};

struct ColumnSpec {
    const char* id;
    const char* heading;
    int width;
    const char* anchor;
    const char* field;  // column of the contact row
};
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

constexpr const char* kWorkedPrompt = "Enter a callsign to check previous contacts.";
}  // namespace

void LogbookApp::_build_log_tab() {
    auto& ip = interp;
    const std::string form = log_tab + ".form";
    ip.call({"ttk::labelframe", form, "-text", "New QSO", "-padding", 10});
    ip.call({"pack", form, "-fill", "x", "-padx", 10, "-pady", 10});

    const std::string now_text = format_utc_minute(now());
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const FieldSpec& f = kFields[i];
        const std::string cell = form + ".f" + std::to_string(i);
        ip.call({"ttk::frame", cell});
        ip.call({"grid", cell, "-row", static_cast<int>(2 * (i / 5)), "-column", static_cast<int>(i % 5), "-sticky",
                 "ew", "-padx", 5, "-pady", 2});
        ip.call({"ttk::label", cell + ".l", "-text", f.label});
        ip.call({"pack", cell + ".l", "-anchor", "w"});
        std::string key = f.key;
        tk::Var v(ip, "::lb::form_" + key, key == "qso_utc" ? now_text : std::string(f.initial));
        vars.emplace(key, v);
        const std::string entry = cell + ".e";
        ip.call({"ttk::entry", entry, "-width", 20, "-textvariable", v.name()});
        ip.call({"pack", entry, "-fill", "x"});
        if (key == "callsign") {
            callsign_entry = entry;
            ip.call({"bind", entry, "<Return>", action("lookup_callsign", [this] { lookup_callsign(); })});
            ip.call({"bind", entry, "<FocusOut>",
                     action("worked_before_quiet", [this] { check_worked_before(false); })});
        }
    }
    for (int c = 0; c < 5; ++c) ip.call({"grid", "columnconfigure", form, c, "-weight", 1});

    ip.call({"ttk::label", form + ".notes_label", "-text", "Notes"});
    ip.call({"grid", form + ".notes_label", "-row", 6, "-column", 0, "-sticky", "w", "-padx", 5, "-pady",
             tk::list({6, 0})});
    notes = form + ".notes";
    ip.call({"ttk::entry", notes});
    ip.call({"grid", notes, "-row", 7, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-padx", 5});
    ip.call({"ttk::button", form + ".lookup", "-text", "Look Up Callsign", "-command", "::lb::lookup_callsign"});
    ip.call({"grid", form + ".lookup", "-row", 7, "-column", 3, "-sticky", "ew", "-padx", 5});
    ip.call({"ttk::button", form + ".save", "-text", "Save Contact", "-style", "Accent.TButton", "-command",
             action("save_qso", [this] { save_qso(); })});
    ip.call({"grid", form + ".save", "-row", 7, "-column", 4, "-sticky", "ew", "-padx", 5});
    ip.call({"ttk::button", form + ".worked", "-text", "Worked Before?", "-command",
             action("worked_before", [this] { check_worked_before(true); })});
    ip.call({"grid", form + ".worked", "-row", 8, "-column", 0, "-sticky", "w", "-padx", 5, "-pady", tk::list({8, 0})});
    worked_label = form + ".worked_label";
    ip.call({"ttk::label", worked_label, "-textvariable", worked_before.name(), "-foreground", "#455a64"});
    ip.call({"grid", worked_label, "-row", 8, "-column", 1, "-columnspan", 4, "-sticky", "w", "-padx", 5, "-pady",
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
    for (const char* key : {"pota_role", "my_pota_ref", "their_pota_ref"})
        vars.emplace(key, tk::Var(ip, std::string("::lb::form_") + key, key == std::string("pota_role") ? "Not POTA" : ""));
    ip.call({"ttk::combobox", pota + ".role", "-width", 16, "-state", "readonly", "-values",
             tk::list({"Not POTA", "Activator", "Hunter", "Park-to-Park"}), "-textvariable",
             vars.at("pota_role").name()});
    ip.call({"grid", pota + ".role", "-row", 1, "-column", 0, "-sticky", "ew", "-padx", tk::list({0, 8})});
    ip.call({"ttk::entry", pota + ".my", "-width", 18, "-textvariable", vars.at("my_pota_ref").name()});
    ip.call({"grid", pota + ".my", "-row", 1, "-column", 1, "-sticky", "ew", "-padx", tk::list({0, 8})});
    ip.call({"ttk::entry", pota + ".their", "-width", 18, "-textvariable", vars.at("their_pota_ref").name()});
    ip.call({"grid", pota + ".their", "-row", 1, "-column", 2, "-sticky", "ew", "-padx", tk::list({0, 8})});
    ip.call({"ttk::label", pota + ".examples", "-text", "Examples: US-1234 \u2022 Park-to-Park uses both references",
             "-foreground", "#607080"});
    ip.call({"grid", pota + ".examples", "-row", 1, "-column", 3, "-sticky", "w", "-padx", 8});
    ip.call({"ttk::button", pota + ".select_my", "-text", "Select My Park\u2026", "-command",
             action("select_my_park", [this] { open_pota_selector("my"); })});
    ip.call({"grid", pota + ".select_my", "-row", 2, "-column", 1, "-sticky", "ew", "-padx", tk::list({0, 8}),
             "-pady", tk::list({5, 0})});
    ip.call({"ttk::button", pota + ".select_their", "-text", "Select Their Park\u2026", "-command",
             action("select_their_park", [this] { open_pota_selector("their"); })});
    ip.call({"grid", pota + ".select_their", "-row", 2, "-column", 2, "-sticky", "ew", "-padx", tk::list({0, 8}),
             "-pady", tk::list({5, 0})});
    pota_db_status = pota + ".db_status";
    ip.call({"ttk::label", pota_db_status, "-foreground", "#607080"});
    ip.call({"grid", pota_db_status, "-row", 2, "-column", 3, "-sticky", "w", "-padx", 8, "-pady", tk::list({5, 0})});
    for (int c = 0; c < 3; ++c) ip.call({"grid", "columnconfigure", pota, c, "-weight", 0});
    ip.call({"grid", "columnconfigure", pota, 3, "-weight", 1});
    _update_pota_db_status();

    // Toolbar.
    const std::string bar = log_tab + ".toolbar";
    ip.call({"ttk::frame", bar});
    ip.call({"pack", bar, "-fill", "x", "-padx", 10});
    ip.call({"ttk::button", bar + ".delete", "-text", "Delete Selected", "-command",
             action("delete_selected", [this] { delete_selected(); })});
    ip.call({"pack", bar + ".delete", "-side", "left"});
    ip.call({"ttk::button", bar + ".adif", "-text", "Export ADIF", "-command",
             action("export_adif", [this] { export_adif(); })});
    ip.call({"pack", bar + ".adif", "-side", "left", "-padx", 5});
    ip.call({"ttk::button", bar + ".csv", "-text", "Export CSV", "-command",
             action("export_csv", [this] { export_csv(); })});
    ip.call({"pack", bar + ".csv", "-side", "left"});
    count_label = bar + ".count";
    ip.call({"ttk::label", count_label, "-text", "0 contacts"});
    ip.call({"pack", count_label, "-side", "right"});

    // Log list.
    tree = log_tab + ".tree";
    const std::string scroll = log_tab + ".tree_scroll";
    std::vector<tk::Obj> ids;
    for (const ColumnSpec& c : kColumns) ids.push_back(tk::Obj::str(c.id));
    ip.call({"ttk::treeview", tree, "-show", "headings", "-selectmode", "browse", "-columns", tk::Obj::list(ids),
             "-yscrollcommand", tk::list({scroll, "set"})});
    for (const ColumnSpec& c : kColumns) {
        ip.call({tree, "heading", c.id, "-text", c.heading});
        ip.call({tree, "column", c.id, "-width", c.width, "-anchor", c.anchor});
    }
    ip.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::list({tree, "yview"})});
    ip.call({"pack", scroll, "-side", "right", "-fill", "y", "-padx", tk::list({0, 10}), "-pady", 10});
    ip.call({"pack", tree, "-fill", "both", "-expand", 1, "-padx", tk::list({10, 0}), "-pady", 10});
}

void LogbookApp::_update_pota_db_status() {
    interp.call({pota_db_status, "configure", "-text", "Park database: " + thousands(db->pota_park_count()) + " parks"});
}

std::map<std::string, std::string> LogbookApp::form_values() const {
    std::map<std::string, std::string> out;
    for (const auto& [key, v] : vars) out[key] = v.get();
    return out;
}

void LogbookApp::save_qso() {
    std::string notes_text = interp.str({notes, "get"});
    SaveDecision d = build_contact(form_values(), notes_text);
    if (d.problem) {
        dialogs().warning(d.problem->title, d.problem->message);
        return;
    }
    const Contact& c = *d.contact;
    try {
        db->add(c);
    } catch (const StoreError& e) {
        // The form keeps what was typed so nothing is lost; the status says why.
        status.set("Contact with " + c.callsign + " was NOT saved: " + e.what());
        return;
    }
    status.set("Saved contact with " + c.callsign);
    vars.at("qso_utc").set(format_utc_minute(now()));
    for (const char* key : {"callsign", "frequency", "grid", "state", "county", "fips"}) vars.at(key).set("");
    interp.call({notes, "delete", 0, "end"});
    refresh_log();
    draw_map();
    vars.at("their_pota_ref").set("");
    worked_before.set(kWorkedPrompt);
}

void LogbookApp::check_worked_before(bool show_dialog) {
    std::string call = upper_ascii(trim(vars.at("callsign").get()));
    if (call.empty()) {
        worked_before.set(kWorkedPrompt);
        if (show_dialog) dialogs().info("Worked Before?", "Enter a callsign first.");
        return;
    }
    WorkedBefore wb = worked_before_text(call, db->callsign_history(call));
    interp.call({worked_label, "configure", "-foreground", wb.color});
    worked_before.set(wb.text);
    if (show_dialog) dialogs().info("Worked Before?", wb.text);
}

void LogbookApp::refresh_log() {
    LogListing rows = db->log_listing();
    Tcl_Interp* ip = interp.raw();
    interp.call({tree, "delete", interp.call({tree, "children", ""})});
    // One insert per contact with prebuilt words; the values list is built from Tcl_Objs
    // directly so no text is ever parsed.
    tk::Obj w_tree = tk::Obj::str(tree), w_insert = tk::Obj::str("insert"), w_root = tk::Obj::str(""),
            w_end = tk::Obj::str("end"), w_id = tk::Obj::str("-id"), w_values = tk::Obj::str("-values");
    // Listing column of each tree column (the listing holds id first, then these in tree order).
    static_assert(LogListing::kColumns == std::size(kColumns) + 1);
    for (size_t c = 0; c < std::size(kColumns); ++c)
        if (std::string_view(kColumns[c].field) != LogListing::kColumnNames[c + 1])
            throw std::logic_error("log list columns out of step with the store's listing");
    tk::Obj held[std::size(kColumns)];
    Tcl_Obj* cells[std::size(kColumns)];
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            held[c] = tk::Obj::str(rows.cell(i, c + 1));  // converts characters beyond U+FFFF
            cells[c] = held[c].get();
        }
        tk::Obj values(Tcl_NewListObj(static_cast<Tcl_Size>(std::size(kColumns)), cells));
        tk::Obj id = tk::Obj::str(rows.cell(i, 0));
        Tcl_Obj* objv[] = {w_tree.get(), w_insert.get(), w_root.get(), w_end.get(),
                           w_id.get(),   id.get(),       w_values.get(), values.get()};
        if (Tcl_EvalObjv(ip, static_cast<Tcl_Size>(std::size(objv)), objv, TCL_EVAL_GLOBAL) != TCL_OK)
            throw tk::Error(Tcl_GetStringResult(ip));
    }
    interp.call({count_label, "configure", "-text", contact_count_text(rows.size())});
}

void LogbookApp::delete_selected() {
    std::vector<tk::Obj> sel = interp.call({tree, "selection"}).elements();
    if (sel.empty()) return;
    if (!dialogs().yes_no("Delete", "Delete the selected contact?")) return;
    long long id = sel.front().as_int(interp.raw());
    db->remove(id);
    refresh_log();
    draw_map();
}
