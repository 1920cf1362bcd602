// The Log Contacts tab: the entry form, the POTA frame, the toolbar and the log list, and the
// handlers that save, check, list and delete contacts. UI thread only.
#include "log/log_tab.h"
#include "log/log_callbook.h"

#include <charconv>
#include <stdexcept>

#include "contacts/contact_form.h"
#include "parks/pota_upload.h"
#include "parks/activation_view.h"
#include "contacts/pota_refs.h"
#include "log/log_list_view.h"
#include "log/standing_messages.h"
#include "dxcc/worked_entities.h"
#include "platform/text.h"
#include "store/log_probe.h"

#include <tcl.h>

namespace {
// One entry of the contact form. The key does double duty: it finds the FormVars member through
// member_of and ends the name of the Tcl variable, so "grid" becomes ::lb::form_grid.
struct FieldSpec {
    const char* label;
    const char* key;
    // Starting text of the field. For qso_utc it is not used: build_log_tab puts the current UTC
    // minute there instead.
    const char* initial;
};
// The order is the layout, five fields to a row, so inserting an entry shifts all later cells.
// Fifteen entries fit above the notes; a sixteenth would land on grid row 6, column 0, where the
// Notes caption sits. Each key must also stand in kFormVars.
constexpr FieldSpec kFields[] = {
    {"UTC Date/Time", "qso_utc", ""},     {"Callsign", "callsign", ""},
    {"Frequency MHz", "frequency", ""},   {"Mode", "mode", "SSB"},
    {"RST Sent", "rst_sent", "59"},       {"RST Received", "rst_received", "59"},
    {"Grid Square", "grid", ""},          {"State", "state", ""},
    {"County", "county", ""},             {"County FIPS", "fips", ""},
    {"Country / DXCC", "country", "United States of America"},
};

// One column of the log list: id names it to the treeview, while field ties it to the store's
// listing.
struct ColumnSpec {
    const char* id;
    const char* heading;
    int width;
    const char* anchor;
    const char* field;  // column of the contact row
};
// Must follow the listing's column order, leaving out the leading id. refresh_log compares the
// names one by one and throws when they differ, so a column is added, moved or renamed here and in
// the listing together.
constexpr ColumnSpec kColumns[] = {
    {"utc", "UTC", 125, "center", "qso_utc"},
    {"call", "Callsign", 90, "center", "callsign"},
    {"freq", "MHz", 75, "center", "frequency"},
    {"band", "Band", 55, "center", "band"},
    {"mode", "Mode", 70, "center", "mode"},
    {"sent", "Sent", 45, "center", "rst_sent"},
    {"recv", "Recv", 45, "center", "rst_received"},
    {"grid", "Grid", 65, "center", "grid"},
    {"state", "State", 50, "center", "state"},
    {"county", "County", 105, "w", "county"},
    {"country", "Country", 145, "center", "country"},
    {"my_pota", "My POTA #", 90, "center", "my_pota_ref"},
    {"their_pota", "Their POTA #", 100, "center", "their_pota_ref"},
    {"qsl", "QSL", 120, "center", "qsl"},
};

// A read of the list that met another program's lock.
constexpr const char* kLogInUseListKept = "The log is in use by another program: the list shows what it held before.";

// The form's "Operating as" choices, in their order.
std::vector<std::string> pota_role_list() {
    std::vector<std::string> texts;
    for (PotaRole role : kPotaRoles) texts.emplace_back(pota_role_text(role));
    return texts;
}

// Whether another program holds the log file now, asked without waiting; nothing without a file.
std::function<bool()> locked_probe(const std::string& db_path) {
    // An empty path gives an empty std::function, so the receiver has to test it before calling.
    // Otherwise the closure holds its own copy of the path and does not depend on the argument's
    // lifetime.
    if (db_path.empty()) return {};
    return [db_path] { return store::log_locked_now(db_path); };
}
// The worked-before line starts with this text and returns to it when a check finds the callsign
// field blank.
constexpr const char* kWorkedPrompt = "Enter a callsign to check previous contacts.";

// Joins each key to its variable: the eleven keys of kFields plus the three of the POTA frame.
// by_key and values() see just what is listed here. The notes are absent because their entry has
// no variable.
constexpr std::pair<const char*, tk::Var FormVars::*> kFormVars[] = {
    {"qso_utc", &FormVars::qso_utc},       {"callsign", &FormVars::callsign},
    {"frequency", &FormVars::frequency},   {"mode", &FormVars::mode},
    {"rst_sent", &FormVars::rst_sent},     {"rst_received", &FormVars::rst_received},
    {"grid", &FormVars::grid},             {"state", &FormVars::state},
    {"county", &FormVars::county},         {"fips", &FormVars::fips},
    {"country", &FormVars::country},       {"pota_role", &FormVars::pota_role},
    {"my_pota_ref", &FormVars::my_pota_ref}, {"their_pota_ref", &FormVars::their_pota_ref},
};

// Gives a pointer to member rather than a reference, so one lookup serves both the const by_key
// and build_log_tab, which assigns the variables.
tk::Var FormVars::* member_of(std::string_view key) { return tk::member_by_key(kFormVars, key); }
}  // namespace

// Refers to the live variable, not to a copy of its text, so a get() or set() on the result acts
// on the form field itself.
const tk::Var& FormVars::by_key(std::string_view key) const { return this->*member_of(key); }

std::map<std::string, std::string> FormVars::values() const {
    // Keyed by name, so iteration runs alphabetically and not in form order. The text is passed on
    // as the variables hold it; trimming and upper-casing are left to the user of the map.
    std::map<std::string, std::string> out;
    for (const auto& [k, m] : kFormVars) out[k] = (this->*m).get();
    return out;
}

// Creates no widgets; build_log_tab does that and attaches list_ to its tree. The later
// initialisers read config_ because the parameter has been moved from, so the class must declare
// config_ before callbook_ and list_.
LogTab::LogTab(Ui& ui, ContactStore& db, ParkStore& parks, SettingsStore& settings, LogTabConfig config)
    : ui_(ui), db_(db), parks_(parks), settings_(settings), config_(std::move(config)),
      worked_before_(ui.interp, "::lb::worked_before", kWorkedPrompt),
      callbook_(std::make_unique<LogCallbook>(config_.callbook_account, config_.lookup_cache)),
      list_(std::make_unique<LogListView>(ui.interp, db, locked_probe(config_.db_path))), messages_(std::make_unique<StandingMessages>(ui)) {}

// Defined here, where the types behind the unique_ptr members are complete; defaulted in the
// header, it would need their full definitions there.
LogTab::~LogTab() = default;

// Builds the tab from top to bottom under the given parent path. Call it once: Tk refuses a second
// widget with the same path, and the signal handlers would be connected twice. The form variables
// are bound to Tcl in here, so reading or setting the form has to wait until it has run.
void LogTab::build_log_tab(const std::string& log_tab) {
    auto& ip = ui_.interp;
    const std::string form = log_tab + ".form";
    form_ = form;
    ip.call({"ttk::labelframe", form, "-text", "New QSO", "-padding", 10});
    ip.call({"pack", form, "-fill", "x", "-padx", 10, "-pady", 10});

    // Read once, so the date field and utc_live_text_ start out equal even if the minute turns
    // while the widgets are being made.
    const std::string now_text = format_utc_minute(ui_.now());
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const FieldSpec& f = kFields[i];
        const std::string cell = form + ".f" + std::to_string(i);
        ip.call({"ttk::frame", cell});
        // Fields use the even rows: County FIPS, index 9, goes to row 2, column 4, and Country,
        // index 10, to row 4, column 0.
        ip.call({"grid", cell, "-row", static_cast<int>(2 * (i / 5)), "-column", static_cast<int>(i % 5), "-sticky",
                 "ew", "-padx", 5, "-pady", 2});
        ip.call({"ttk::label", cell + ".l", "-text", f.label});
        ip.call({"pack", cell + ".l", "-anchor", "w"});
        std::string key = f.key;
        // The variable has to be assigned before the entry is created, since the entry takes its
        // name. The Tcl names are global to the interpreter, so two tabs in one interpreter would
        // share their form text.
        tk::Var& v = vars_.*member_of(key);
        v = tk::Var(ip, "::lb::form_" + key, key == "qso_utc" ? now_text : std::string(f.initial));
        const std::string entry = cell + ".e";
        ip.call({"ttk::entry", entry, "-width", 20, "-textvariable", v.name()});
        ip.call({"pack", entry, "-fill", "x"});
        if (key == "callsign") {
            callsign_entry_ = entry;
            ip.call({"bind", entry, "<Return>", ip.action("lookup_callsign", [this] { lookup_callsign(); })});
            // Leaving the field runs the check without a dialog; a message box here would
            // interrupt the operator on every move to the next field.
            ip.call({"bind", entry, "<FocusOut>",
                     ip.action("worked_before_quiet", [this] { check_worked_before(false); })});
        }
        if (key == "qso_utc") {
            // "live" / "as typed" just right of the caption.
            utc_entry_ = entry;
            utc_live_text_ = now_text;
            utc_mode_label_ = cell + ".clock";
            ip.call({"ttk::label", utc_mode_label_, "-text", "live", "-foreground", "#607080"});
            // Placed rather than packed, so the word takes no room in the cell and a change of its
            // text cannot shift the form. It begins 6 pixels past the caption's right edge,
            // centred on its height.
            ip.call({"place", utc_mode_label_, "-in", cell + ".l", "-relx", 1.0, "-x", 6, "-rely", 0.5, "-anchor", "w"});
        }
        if (key == "country") _track_country_typing(entry);
        if (key == "frequency" || key == "mode" || key == "callsign") _track_typing(entry, key);
    }
    // Equal columns, so a long worked-before line does not widen some fields.
    for (int c = 0; c < 5; ++c) ip.call({"grid", "columnconfigure", form, c, "-weight", 1, "-uniform", "fields"});

    // Rows 6 to 8 lie below the last field row, 4. In row 7 the notes span columns 0 to 2, which
    // leaves 3 and 4 for the two buttons.
    ip.call({"ttk::label", form + ".notes_label", "-text", "Notes"});
    ip.call({"grid", form + ".notes_label", "-row", 6, "-column", 0, "-sticky", "w", "-padx", 5, "-pady",
             tk::list({6, 0})});
    notes_ = form + ".notes";
    // No -textvariable here, so FormVars::values() does not carry the notes; they have to be read
    // from the widget through notes_.
    ip.call({"ttk::entry", notes_});
    ip.call({"grid", notes_, "-row", 7, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-padx", 5});
    ip.call({"ttk::button", form + ".lookup", "-text", "Look Up Callsign", "-command",
             ip.action("lookup_button", [this] { _lookup_button(); })});
    ip.call({"grid", form + ".lookup", "-row", 7, "-column", 3, "-sticky", "ew", "-padx", 5});
    save_button_ = form + ".save";
    ip.call({"ttk::button", form + ".save", "-text", "Save Contact", "-style", "Accent.TButton", "-command",
             ip.action("save_qso", [this] { save_qso(); })});
    ip.call({"grid", form + ".save", "-row", 7, "-column", 4, "-sticky", "ew", "-padx", 5});
    ip.call({"ttk::button", form + ".worked", "-text", "Worked Before?", "-command",
             ip.action("worked_before", [this] { check_worked_before(true); })});
    ip.call({"grid", form + ".worked", "-row", 8, "-column", 0, "-sticky", "w", "-padx", 5, "-pady", tk::list({8, 0})});
    worked_label_ = form + ".worked_label";
    // It asks for no width of its own, so a long line never widens the fields above it.
    ip.call({"ttk::label", worked_label_, "-textvariable", worked_before_.name(), "-foreground", "#455a64", "-width", 1});
    ip.call({"grid", worked_label_, "-row", 8, "-column", 1, "-columnspan", 4, "-sticky", "ew", "-padx", 5, "-pady",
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
    // These three variables must exist before the widgets below and the ActivationView take them.
    // The role starts as not POTA, with both park fields blank.
    for (const char* key : {"pota_role", "my_pota_ref", "their_pota_ref"})
        vars_.*member_of(key) = tk::Var(ip, std::string("::lb::form_") + key, key == std::string("pota_role") ? pota_role_text(PotaRole::NotPota) : "");
    // Readonly lets the operator pick only one of the listed texts, the ones set_park_field turns
    // back into a role with pota_role_of.
    ip.call({"ttk::combobox", pota + ".role", "-width", 16, "-state", "readonly", "-values",
             tk::list(pota_role_list()), "-textvariable",
             vars_.pota_role.name()});
    ip.call({"grid", pota + ".role", "-row", 1, "-column", 0, "-sticky", "ew", "-padx", tk::list({0, 8})});
    ip.call({"ttk::entry", pota + ".my", "-width", 18, "-textvariable", vars_.my_pota_ref.name()});
    ip.call({"grid", pota + ".my", "-row", 1, "-column", 1, "-sticky", "ew", "-padx", tk::list({0, 8})});
    ip.call({"ttk::entry", pota + ".their", "-width", 18, "-textvariable", vars_.their_pota_ref.name()});
    ip.call({"grid", pota + ".their", "-row", 1, "-column", 2, "-sticky", "ew", "-padx", tk::list({0, 8})});
    ip.call({"ttk::label", pota + ".examples", "-text", "Examples: US-1234 \u2022 Park-to-Park uses both references",
             "-foreground", "#607080"});
    ip.call({"grid", pota + ".examples", "-row", 1, "-column", 3, "-sticky", "w", "-padx", 8});
    // The button only emits the request with the side it is for; set_park_field is what puts a
    // chosen reference into the form.
    ip.call({"ttk::button", pota + ".select_my", "-text", "Select My Park\u2026", "-command",
             ip.action("select_my_park", [this] { select_park_asked.emit(ParkField::Mine); })});
    ip.call({"grid", pota + ".select_my", "-row", 2, "-column", 1, "-sticky", "ew", "-padx", tk::list({0, 8}),
             "-pady", tk::list({5, 0})});
    ip.call({"ttk::button", pota + ".select_their", "-text", "Select Their Park\u2026", "-command",
             ip.action("select_their_park", [this] { select_park_asked.emit(ParkField::Theirs); })});
    ip.call({"grid", pota + ".select_their", "-row", 2, "-column", 2, "-sticky", "ew", "-padx", tk::list({0, 8}),
             "-pady", tk::list({5, 0})});
    pota_db_status_ = pota + ".db_status";
    ip.call({"ttk::label", pota_db_status_, "-foreground", "#607080"});
    ip.call({"grid", pota_db_status_, "-row", 2, "-column", 3, "-sticky", "w", "-padx", 8, "-pady", tk::list({5, 0})});
    // The first three columns keep their natural width and column 3, with the examples, database
    // status and activation count, takes all spare width.
    for (int c = 0; c < 3; ++c) ip.call({"grid", "columnconfigure", pota, c, "-weight", 0});
    ip.call({"grid", "columnconfigure", pota, 3, "-weight", 1});
    update_pota_db_status();
    // Today's activation count per own park, under the examples while the role activates.
    const std::string activation_frame = pota + ".activation";
    ip.call({"ttk::frame", activation_frame});
    ip.call({"grid", activation_frame, "-row", 3, "-column", 3, "-sticky", "w", "-padx", 8, "-pady", tk::list({4, 0})});
    activation_ = std::make_unique<parks::ActivationView>(ui_, db_, activation_frame, vars_.pota_role, vars_.my_pota_ref);
    // Connected after activation_ is set, because the handler dereferences it without a test.
    contacts_changed.connect([this] { activation_->refresh(); });

    // Toolbar.
    const std::string bar = log_tab + ".toolbar";
    toolbar_ = bar;
    ip.call({"ttk::frame", bar});
    ip.call({"pack", bar, "-fill", "x", "-padx", 10});
    delete_button_ = bar + ".delete";
    ip.call({"ttk::button", bar + ".delete", "-text", "Delete Selected", "-command",
             ip.action("delete_selected", [this] { delete_selected(); })});
    ip.call({"pack", bar + ".delete", "-side", "left"});
    ip.call({"ttk::button", bar + ".adif", "-text", "Export ADIF", "-command",
             ip.action("export_adif", [this] { export_adif(); })});
    ip.call({"pack", bar + ".adif", "-side", "left", "-padx", 5});
    ip.call({"ttk::button", bar + ".csv", "-text", "Export CSV", "-command",
             ip.action("export_csv", [this] { export_csv(); })});
    ip.call({"pack", bar + ".csv", "-side", "left"});
    pota_upload_ = std::make_unique<PotaUpload>(ui_, db_, settings_, config_.program_id);
    ip.call({"ttk::button", bar + ".pota", "-text", "Export for POTA\u2026", "-command",
             ip.action("export_pota", [this] { pota_upload_->export_pota(); })});
    ip.call({"pack", bar + ".pota", "-side", "left", "-padx", 5});
    ip.call({"ttk::button", bar + ".station", "-text", "Station\u2026", "-command",
             ip.action("station_settings", [this] { station_settings_asked.emit(); })});
    ip.call({"pack", bar + ".station", "-side", "left", "-padx", 5});
    ip.call({"ttk::button", bar + ".qsl_services", "-text", "QSL Services\u2026", "-command",
             ip.action("qsl_services", [this] { qsl_services_asked.emit(); })});
    ip.call({"pack", bar + ".qsl_services", "-side", "left"});
    ip.call({"ttk::button", bar + ".edit", "-text", "Edit Selected", "-command",
             ip.action("edit_selected", [this] { edit_selected(); })});
    ip.call({"pack", bar + ".edit", "-side", "left", "-padx", tk::list({5, 0})});
    count_label_ = bar + ".count";
    ip.call({"ttk::label", count_label_, "-text", "0 contacts"});
    // Packed after the buttons: pack hands out room in packing order, so in a narrow window the
    // counter is squeezed before they are.
    ip.call({"pack", count_label_, "-side", "right"});

    messages_->build(log_tab + ".messages", bar);
    // Has to run before the Export Shown button is made, as that button is a child of the search
    // row.
    _build_search_bar(log_tab);
    // "Export Shown…" exports what the search shows, so it sits in the search row (which also
    // leaves the toolbar room for its buttons at the window's minimum width).
    const std::string search_row = log_tab + ".search";
    ip.call({"ttk::button", search_row + ".shown", "-text", "Export Shown\u2026", "-command",
             ip.action("export_shown", [this] { export_shown(); })});
    ip.call({"pack", search_row + ".shown", "-side", "left", "-padx", tk::list({5, 0})});

    // Log list.
    tree_ = log_tab + ".tree";
    const std::string scroll = log_tab + ".tree_scroll";
    std::vector<tk::Obj> ids;
    for (const ColumnSpec& c : kColumns) ids.push_back(tk::Obj::str(c.id));
    // "headings" hides the treeview's own label column, and "extended" allows several rows to be
    // selected, which delete_selected handles. The scrollbar named here is created a few lines
    // later; that works because the command is only a script, run once the view reports its
    // position.
    ip.call({"ttk::treeview", tree_, "-show", "headings", "-selectmode", "extended", "-columns", tk::Obj::list(ids),
             "-yscrollcommand", tk::list({scroll, "set"})});
    for (const ColumnSpec& c : kColumns) {
        ip.call({tree_, "heading", c.id, "-text", c.heading});
        ip.call({tree_, "column", c.id, "-width", c.width, "-anchor", c.anchor});
    }
    ip.call({"ttk::scrollbar", scroll, "-orient", "vertical", "-command", tk::list({tree_, "yview"})});
    // The scrollbar is packed before the tree. The tree expands into whatever is left, so in the
    // opposite order it could leave the scrollbar no room.
    ip.call({"pack", scroll, "-side", "right", "-fill", "y", "-padx", tk::list({0, 10}), "-pady", 10});
    ip.call({"pack", tree_, "-fill", "both", "-expand", 1, "-padx", tk::list({10, 0}), "-pady", 10});
    _bind_form_keys(form, pota);
    _bind_fit(log_tab);
    _arm_utc_timer();
    // Both widgets must exist by now, since the list view is handed their paths.
    list_->attach(tree_, scroll);
    // The counter also follows loads the list view reports by itself, not just those started by
    // refresh_log.
    list_->loaded.connect([this] { _update_count(); });
    // The same message as in refresh_log, so a lock reads alike whether it arrives as a signal or
    // as an exception.
    list_->locked.connect([this] { ui_.status(kLogInUseListKept); });
    // "break" ends Tk's handling of the event here, so the treeview's own double-click binding
    // does not run as well.
    ip.call({"bind", tree_, "<Double-1>", ip.action("edit_double_click", [this] { edit_selected(); }) + "; break"});
}

// Shows the park count as it is at the time of the call, so call it again after the park database
// changes. The label must already exist.
void LogTab::update_pota_db_status() {
    ui_.interp.call({pota_db_status_, "configure", "-text",
                     "Park database: " + text::thousands(parks_.pota_park_count()) + " parks"});
}

// Puts a chosen park into one side of the form, with append passed on to use_selected_park along
// with the field's present text. Only the operator's own park can change the role, and only from
// not POTA to activator; a role already picked stays, and a park for the other station leaves it
// alone.
void LogTab::set_park_field(ParkField target, const std::string& reference, bool append) {
    const tk::Var& field = target == ParkField::Mine ? vars_.my_pota_ref : vars_.their_pota_ref;
    field.set(parks::use_selected_park(field.get(), reference, append));
    // Choosing one's own park means activating it.
    if (target == ParkField::Mine && pota_role_of(vars_.pota_role.get()) == PotaRole::NotPota)
        vars_.pota_role.set(pota_role_text(PotaRole::Activator));
}

// Looks up earlier contacts with the typed callsign and shows the result beside the button, and in
// a dialog too if asked. The callsign is trimmed and upper-cased in a local copy, so " w1aw " is
// looked up as W1AW while the field keeps what was typed.
void LogTab::check_worked_before(bool show_dialog) {
    std::string call = text::upper_ascii(text::trim_ascii(vars_.callsign.get()));
    if (call.empty()) {
        worked_before_.set(kWorkedPrompt);
        if (show_dialog) ui_.dialogs.info("Worked Before?", "Enter a callsign first.");
        return;
    }
    WorkedBefore wb = worked_before_text(call, db_.callsign_history(call));
    // Added before the text is used, so the label and the dialog show the same words.
    wb.text += _entity_note(call);
    ui_.interp.call({worked_label_, "configure", "-foreground", wb.color});
    worked_before_.set(wb.text);
    if (show_dialog) ui_.dialogs.info("Worked Before?", wb.text);
}

// Reloads the list from the store and then updates the counter. The column count is checked at
// compile time, the names at each call: fourteen list columns need a listing of at least fifteen,
// the id included.
void LogTab::refresh_log() {
    // The tree's columns are the listing's columns after the id, in order.
    static_assert(LogListing::kColumns >= std::size(kColumns) + 1);
    // Column 0, "qso_utc", is compared with listing name 1, and column 13, "qsl", with name 14.
    // The string_view makes this a comparison of text; two bare char pointers would compare
    // addresses.
    for (size_t c = 0; c < std::size(kColumns); ++c)
        if (std::string_view(kColumns[c].field) != LogListing::kColumnNames[c + 1])
            throw std::logic_error("log list columns out of step with the store's listing");
    try {
        list_->rebuild();
    } catch (const StoreError& e) {
        // Only a lock is expected and absorbed here; any other store error goes on to the caller
        // unchanged.
        if (!store::is_lock_code(e.code())) throw;
        ui_.status(kLogInUseListKept);  // the list keeps what it showed
        // Returns before the counter is touched, so it still agrees with the rows left on screen.
        return;
    }
    _update_count();
}


void LogTab::delete_selected() {
    if (read_only()) return;
    // The ids are taken before the question is asked, so what gets deleted is exactly what the
    // question counted, even if the selection changes while the dialog is open.
    const std::vector<long long> ids = list_->selected_ids();
    if (ids.empty()) return;
    // One id gives "Delete the selected contact?", three give "Delete the 3 selected contacts?".
    const std::string question = ids.size() == 1 ? std::string("Delete the selected contact?")
                                                 : "Delete the " + std::to_string(ids.size()) + " selected contacts?";
    // While a save is pending the deletion is refused, and the status line repeats the pending
    // message. This comes before the dialog, so the operator is not asked to confirm something
    // that will not happen.
    if (save_pending_) {
        ui_.status(pending_status_);
        return;
    }
    if (!ui_.dialogs.yes_no("Delete", question)) return;
    _store_delete(ids);
}

// The selected contact, read from the store by its id rather than put together from the list's
// cells. Gives nothing when no row is selected.
std::optional<Contact> LogTab::selected_contact() {
    // Covers a call before the tab is built and one after its widgets are destroyed. The empty
    // test comes first, so Tk is not asked about an empty path.
    if (tree_.empty() || !ui_.interp.call({"winfo", "exists", tree_}).as_bool()) return std::nullopt;
    std::optional<long long> id = list_->selected_id();
    if (!id) return std::nullopt;
    return db_.contact(*id);
}
