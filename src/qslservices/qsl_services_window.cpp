// The QSL Services window: built on opening, destroyed on closing; the runs it starts report back
// to it on the UI thread. UI thread only.
#include "qslservices/qsl_services_window.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "adif/adif.h"
#include "domain/settings_keys.h"
#include "platform/background.h"
#include "platform/credentials.h"
#include "qslservices/lotw_upload.h"
#include "qslservices/service_jobs.h"
#include "store/confirmation_store.h"
#include "store/settings_store.h"

using namespace qslservices;

namespace {

// Each text is both an entry's label and the name its secret has in the credential store, so
// rewording one loses touch with secrets saved under the old text.
constexpr const char* kLotwPassword = "LoTW password";
constexpr const char* kQrzKey = "QRZ Logbook API key";
constexpr const char* kEqslPassword = "eQSL password";

// The window's fields: variable key, label, settings key ("" for a secret, which the credential
// store keeps under the label), whether the entry hides what is typed.
struct Field {
    // key also becomes part of the Tcl variable name and of the widget path, so it must be unique
    // across the three tables.
    const char *key, *label, *setting;
    bool secret;
};
constexpr Field kLotwFields[] = {
    {"tqsl", "tqsl program", settings_keys::lotw_tqsl, false},
    {"location", "Station location", settings_keys::lotw_location, false},
    {"lotw_user", "LoTW username", settings_keys::lotw_user, false},
    {"lotw_password", kLotwPassword, "", true},
};
constexpr Field kQrzFields[] = {{"qrz_key", kQrzKey, "", true}};
constexpr Field kEqslFields[] = {
    {"eqsl_user", "eQSL username", settings_keys::eqsl_user, false},
    {"eqsl_password", kEqslPassword, "", true},
    {"eqsl_nickname", "eQSL QTH nickname", settings_keys::eqsl_nickname, false},
};

std::string trimmed(const std::string& s) {
    // For " ab " a is 1 and b is 2, giving substr(1, 2). Text of blanks alone gives npos, which is
    // tested before the length is worked out.
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The rows' ADIF document, oldest first (adif::document writes the reverse of what it gets).
std::string adif_of(std::vector<Row> rows) {
    // The two reversals cancel out: rows 1, 2, 3 are handed over as 3, 2, 1 and written as 1, 2,
    // 3. rows is a copy, so the caller's order stays as it was.
    std::reverse(rows.begin(), rows.end());
    return adif::document(rows, adif::kLineEnd, "HalvoranLogbook");
}

std::vector<long long> ids_of(const std::vector<Row>& rows) {
    std::vector<long long> ids;
    for (const auto& r : rows) ids.push_back(r.integer("id"));
    return ids;
}

// A template because the field tables differ in length; N is deduced from the array passed.
template <size_t N>
void for_fields(const Field (&fields)[N], const std::function<void(const Field&)>& fn) {
    for (const Field& f : fields) fn(f);
}

}  // namespace

// The variables belong to this object, not to the toplevel, so they can be read while the window
// is closed. Apart from the checkbox they start empty; open_qsl_services fills them.
QslServicesWindow::QslServicesWindow(Ui& ui, ConfirmationStore& store, SettingsStore& settings,
                                     ServiceSettings services)
    : ui_(ui), store_(store), settings_(settings), services_(std::move(services)) {
    auto make = [&](const Field& f) { vars_.emplace(f.key, tk::Var(ui.interp, std::string("::lb::qsl_") + f.key, "")); };
    for_fields(kLotwFields, make);
    for_fields(kQrzFields, make);
    for_fields(kEqslFields, make);
    vars_.emplace("qrz_auto", tk::Var(ui.interp, "::lb::qsl_qrz_auto", "0"));
    vars_.at("qrz_auto").set_bool(settings_.get_setting(settings_keys::qrz_auto_upload) == "1");
    // Automatic upload starts behind the contacts already logged: with a highest id of 120 here,
    // older unsent ones are left to the upload button.
    auto_after_id_ = store_.max_id();
}

QslServicesWindow::~QslServicesWindow() {
    if (cancel_) cancel_->cancel();
    // The timer's callback captures this, so a slice still waiting must not fire after
    // destruction.
    if (apply_timer_) ui_.interp.cancel_after(apply_timer_);
}

// Writes the matches in slices on the UI thread, with a 1 ms timer between them so that events are
// handled meanwhile. 4500 updates go as 2000, 2000 and 500, with from at 0, 2000 and 4000. fresh
// adds up what the store reports for each slice, and done gets the total after the last one. busy_
// stays set throughout, since it is finish that clears it.
void QslServicesWindow::apply_matches(QslService service, std::shared_ptr<const std::vector<ConfirmationUpdate>> updates,
                                      size_t from, size_t fresh, std::function<void(size_t)> done) {
    constexpr size_t kSlice = 2000;  // about 35 ms of writing on a busy machine (qsl_match_bench: 17 us each)
    // The timer that led here has fired, so its handle must no longer be cancelled by the
    // destructor.
    apply_timer_ = 0;
    // The subtraction is unsigned, so from must not exceed the size; it holds because from
    // advances by n alone.
    const size_t n = std::min(kSlice, updates->size() - from);
    const char* name = service == QslService::lotw ? "LoTW" : "eQSL";
    try {
        // An empty list writes nothing and goes straight on to done.
        if (n > 0)
            fresh += store_.apply(service, std::vector<ConfirmationUpdate>(updates->begin() + static_cast<std::ptrdiff_t>(from),
                                                                           updates->begin() + static_cast<std::ptrdiff_t>(from + n)));
    } catch (const std::exception& e) {
        // What was written stays; the next download (from the same date) brings the rest.
        if (fresh > 0) confirmations_changed.emit();
        // Ends the run through finish and not through done, because done would move the stored
        // download date past updates that were not written.
        return finish(std::string(name) + ": writing the confirmations stopped (" + e.what() + "); " +
                      std::to_string(fresh) + " were written, download again for the rest");
    }
    from += n;
    if (from >= updates->size()) return done(fresh);
    // The lambda holds its own reference to updates, which keeps the list alive between slices.
    apply_timer_ = ui_.interp.after(1, [this, service, updates, from, fresh, done] {
        apply_matches(service, updates, from, fresh, done);
    });
}

bool QslServicesWindow::is_open() const { return ui_.interp.call({"winfo", "exists", kPath}).as_bool(); }

// Throws out_of_range for an unknown key, so a misspelt one does not pass as an empty field.
const tk::Var& QslServicesWindow::var(const std::string& key) const {
    auto it = vars_.find(key);
    if (it == vars_.end()) throw std::out_of_range("no QSL services field " + key);
    return it->second;
}

std::string QslServicesWindow::box_text() const { return box_; }
std::string QslServicesWindow::credential_note() const { return credential_note_; }

// Gives "" both for a name that is not held and for a secret that was cleared.
std::string QslServicesWindow::secret(const std::string& name) const {
    auto it = held_.find(name);
    return it == held_.end() ? std::string() : it->second;
}

namespace {
constexpr const char* kNoStore = "No credential store answered; passwords and keys are kept for this run only.";
constexpr const char* kReadingStore = "Reading passwords and keys from the credential store\u2026";
constexpr const char* kSecretNames[] = {kLotwPassword, kQrzKey, kEqslPassword};
}  // namespace

// Looks the secrets up once per run of the program, on a worker so that a slow store does not hold
// up the window. secrets_ goes from no to reading to done and never back, which makes repeated
// calls harmless. Both endings lead to secrets_arrived, so whoever waits for the answer is served
// even after an error.
void QslServicesWindow::read_secrets() {
    if (secrets_ != SecretsRead::no) return;
    secrets_ = SecretsRead::reading;
    using Found = std::map<std::string, std::optional<std::string>>;
    struct Answer {
        Found found;
        std::string error;  // "" when the store answered every lookup
    };
    start_task<Answer>(
        ui_.interp.poster(),
        [] {
            Answer a;
            for (const char* name : kSecretNames) {
                credentials::Outcome out;
                auto value = credentials::lookup(name, out);
                // Names found before the failure stay in a.found and are used together with the
                // error.
                if (!out.ok) {
                    a.error = out.error;
                    break;  // one store that does not answer will not answer the next name either
                }
                a.found[name] = std::move(value);
            }
            return a;
        },
        [this](Answer a) { secrets_arrived(std::move(a.found), a.error); },
        [this](std::string err) { secrets_arrived({}, err); });
}

// Merges the store's answer into held_ without replacing anything newer. If a key was typed and
// saved while the store was being read, emplace inserts nothing and the entry is left alone. If it
// was typed but not yet saved, held_ takes the stored value, the entry keeps the typed one, and
// the next save_fields sees the difference and writes it.
void QslServicesWindow::secrets_arrived(std::map<std::string, std::optional<std::string>> found,
                                        const std::string& error) {
    // Set after an error too, so contacts_saved does not wait again for a store that gave no
    // answer.
    secrets_ = SecretsRead::done;
    if (!error.empty()) credential_note_ = kNoStore;
    // What was typed and saved meanwhile stays; an entry filled meanwhile is not overwritten.
    for (auto& [name, value] : found) {
        // The store answered but holds nothing under this name; leaving held_ without it lets
        // save_fields tell "never known" from "cleared".
        if (!value) continue;
        // Despite its name, known is true when the name was not held before and has just been
        // inserted.
        const bool known = held_.emplace(name, *value).second;
        auto fill = [&](const Field& f) {
            if (known && f.secret && name == f.label && vars_.at(f.key).get().empty()) vars_.at(f.key).set(*value);
        };
        for_fields(kLotwFields, fill);
        for_fields(kQrzFields, fill);
        for_fields(kEqslFields, fill);
    }
    show_note();
    if (auto_waits_for_key_) {
        // Cleared before the call, which now passes its waiting test because secrets_ is done.
        auto_waits_for_key_ = false;
        contacts_saved();
    }
}

void QslServicesWindow::show_note() {
    if (!is_open()) return;
    // A store failure outranks the reading notice; with neither, the empty text wipes what stood
    // there.
    const std::string text =
        !credential_note_.empty() ? credential_note_ : secrets_ == SecretsRead::reading ? kReadingStore : "";
    ui_.interp.call({std::string(kPath) + ".f.note", "configure", "-text", text});
}

// held_ must be updated first, because write_secret takes the value from there.
void QslServicesWindow::keep_secret(const std::string& name, const std::string& value) {
    held_[name] = value;
    write_secret(name);
}

// Allows one write per name at a time, so an older value cannot land after a newer one. If "a" is
// being written while "b" and then "c" are saved, both calls return at the first test; when "a"
// ends, held_ says "c" and a single further write stores it.
void QslServicesWindow::write_secret(const std::string& name) {
    if (writing_.count(name)) return;  // the write under way looks again when it ends
    writing_.insert(name);
    const std::string value = held_[name];
    start_task<credentials::Outcome>(
        ui_.interp.poster(),
        [name, value] { return value.empty() ? credentials::forget(name) : credentials::store(name, value); },
        [this, name, value](credentials::Outcome out) {
            // Must come before the call below, which would otherwise take this write as still
            // under way and return.
            writing_.erase(name);
            if (!out.ok) {
                credential_note_ = kNoStore;
                show_note();
            }
            // Compares with the value this write carried, so a failed write is not repeated unless
            // the secret has changed since.
            if (secret(name) != value) write_secret(name);  // changed again while this one ran
        },
        [this, name](std::string) {
            writing_.erase(name);
            credential_note_ = kNoStore;
            show_note();
        });
}

// Reads the variables, not the widgets. It relies on open_qsl_services having loaded them: before
// that they are empty, and saving would blank the stored settings.
void QslServicesWindow::save_fields() {
    auto save = [&](const Field& f) {
        const std::string v = trimmed(vars_.at(f.key).get());
        if (f.secret) {
            // The store is written only when the secret changed; before the store's answer only
            // what was typed is a change.
            const bool known = held_.count(f.label) != 0;
            // Held "abc" with "abc" in the entry writes nothing; with the entry emptied it stores
            // "", which forgets the secret. A name not held with an empty entry is skipped, so
            // closing the window while the store is still being read does not delete what the
            // store has.
            if (known ? held_[f.label] != v : !v.empty()) keep_secret(f.label, v);
        } else {
            settings_.set_setting(f.setting, v);
        }
    };
    for_fields(kLotwFields, save);
    for_fields(kQrzFields, save);
    for_fields(kEqslFields, save);
    settings_.set_setting(settings_keys::qrz_auto_upload, vars_.at("qrz_auto").get_bool() ? "1" : "0");
}

void QslServicesWindow::open_qsl_services() {
    tk::Interp& ip = ui_.interp;
    // A window already open is only brought forward; loading again would overwrite what is being
    // typed.
    if (is_open()) {
        ip.call({"wm", "deiconify", kPath});
        ip.call({"raise", kPath});
        return;
    }
    auto load = [&](const Field& f) {
        if (!f.secret) vars_.at(f.key).set(settings_.get_setting(f.setting));
        else if (held_.count(f.label)) vars_.at(f.key).set(held_[f.label]);
    };
    for_fields(kLotwFields, load);
    for_fields(kQrzFields, load);
    for_fields(kEqslFields, load);

    const std::string w = kPath;
    ip.call({"toplevel", w});
    ip.call({"wm", "title", w, "QSL Services"});
    ip.call({"wm", "transient", w, "."});
    const std::string f = w + ".f";
    ip.call({"ttk::frame", f, "-padding", 12});
    ip.call({"pack", f, "-fill", "both", "-expand", 1});

    int section_row = 0;
    // Builds one framed group: a label and entry per field, then a row of buttons. It returns the
    // path of the button row so that the caller can add to it, as the QRZ group does with its
    // checkbox. section_row moves on with each call and continues for the widgets below.
    auto section = [&](const char* name, const char* title, auto& fields,
                       std::vector<std::pair<const char*, std::function<void()>>> buttons) {
        const std::string box = f + "." + name;
        ip.call({"ttk::labelframe", box, "-text", title, "-padding", 8});
        ip.call({"grid", box, "-row", section_row++, "-column", 0, "-sticky", "ew", "-pady", tk::list({0, 8})});
        int row = 0;
        for (const Field& fd : fields) {
            const std::string label = box + "." + fd.key + "_l", entry = box + "." + fd.key;
            ip.call({"ttk::label", label, "-text", fd.label});
            ip.call({"grid", label, "-row", row, "-column", 0, "-sticky", "w", "-padx", tk::list({0, 10}), "-pady", 2});
            // Entry and variable are tied together, so setting the variable from code changes what
            // is shown.
            ip.call({"ttk::entry", entry, "-width", 34, "-textvariable", vars_.at(fd.key).name()});
            if (fd.secret) ip.call({entry, "configure", "-show", "\u2022"});
            ip.call({"grid", entry, "-row", row, "-column", 1, "-sticky", "ew", "-pady", 2});
            ++row;
        }
        const std::string bar = box + ".buttons";
        ip.call({"ttk::frame", bar});
        ip.call({"grid", bar, "-row", row, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady", tk::list({6, 0})});
        int i = 0;
        for (auto& [text, fn] : buttons) {
            const std::string b = bar + ".b" + std::to_string(i);
            // The action name joins group and index, such as qsl_lotw_0 and qsl_lotw_1, which
            // keeps the buttons' commands apart.
            ip.call({"ttk::button", b, "-text", text, "-command",
                     ip.action(std::string("qsl_") + name + "_" + std::to_string(i), std::move(fn))});
            ip.call({"pack", b, "-side", "left", "-padx", tk::list({0, 6})});
            ++i;
        }
        ip.call({"grid", "columnconfigure", box, 0, "-minsize", 150});
        ip.call({"grid", "columnconfigure", box, 1, "-weight", 1});
        return bar;
    };
    section("lotw", "LoTW", kLotwFields,
            {{"Upload to LoTW", [this] { upload_to_lotw(); }},
             {"Download LoTW Confirmations", [this] { download_lotw_confirmations(); }}});
    const std::string qrz_bar = section("qrz", "QRZ Logbook", kQrzFields,
                                        {{"Upload to QRZ Logbook", [this] { upload_to_qrz_logbook(); }}});
    ip.call({"ttk::checkbutton", qrz_bar + ".auto", "-text", "Upload each new contact", "-variable",
             vars_.at("qrz_auto").name(), "-onvalue", "1", "-offvalue", "0", "-command",
             ip.action("qsl_qrz_auto", [this] {
                 // Ticking is saved at once, without waiting for the window to close.
                 settings_.set_setting(settings_keys::qrz_auto_upload, vars_.at("qrz_auto").get_bool() ? "1" : "0");
                 // Moves the starting point to the newest contact: if contacts up to id 50 were
                 // logged while the box was off, ticking it does not send them.
                 auto_after_id_ = store_.max_id();
             })});
    ip.call({"pack", qrz_bar + ".auto", "-side", "left", "-padx", tk::list({6, 0})});
    section("eqsl", "eQSL", kEqslFields,
            {{"Upload to eQSL", [this] { upload_to_eqsl(); }},
             {"Download eQSL Confirmations", [this] { download_eqsl_confirmations(); }}});

    ip.call({"ttk::label", f + ".note", "-text", credential_note_, "-foreground", "#b00020", "-wraplength", 440});
    ip.call({"grid", f + ".note", "-row", section_row++, "-column", 0, "-sticky", "w"});
    const std::string text = f + ".box";
    ip.call({"text", text, "-height", 9, "-width", 64, "-wrap", "word", "-relief", "solid", "-borderwidth", 1, "-font",
             "TkDefaultFont"});
    // box_ outlives the widget, so a reopened window shows the last run's text. It is inserted
    // before the widget is disabled, because a disabled text widget ignores inserts.
    ip.call({text, "insert", "end", box_});
    ip.call({text, "configure", "-state", "disabled"});
    ip.call({"grid", text, "-row", section_row++, "-column", 0, "-sticky", "nsew", "-pady", tk::list({4, 8})});
    const std::string bottom = f + ".bottom";
    ip.call({"ttk::frame", bottom});
    ip.call({"grid", bottom, "-row", section_row, "-column", 0, "-sticky", "e"});
    ip.call({"ttk::button", bottom + ".close", "-text", "Close", "-command", ip.action("qsl_close", [this] { close(); })});
    ip.call({"ttk::button", bottom + ".cancel", "-text", "Cancel", "-command",
             ip.action("qsl_cancel", [this] { cancel(); })});
    // Reopening during a run must restore the button. busy_ alone is not enough: only the LoTW
    // upload creates a cancel signal, and the other runs leave the button disabled.
    ip.call({bottom + ".cancel", "state", busy_ && cancel_ ? "!disabled" : "disabled"});
    ip.call({"pack", bottom + ".close", "-side", "right"});
    ip.call({"pack", bottom + ".cancel", "-side", "right", "-padx", tk::list({0, 6})});
    ip.call({"grid", "columnconfigure", f, 0, "-weight", 1});
    // The three groups take rows 0 to 2, the note 3, the text box 4 and the bottom bar 5.
    // section_row was not advanced for the bar, so section_row - 1 is 4 and the text box gets the
    // spare height.
    ip.call({"grid", "rowconfigure", f, section_row - 1, "-weight", 1});
    // The title bar's close button and Escape go through the same action as Close, so the fields
    // are saved before the window is destroyed.
    ip.call({"wm", "protocol", w, "WM_DELETE_WINDOW", "::lb::qsl_close"});
    ip.call({"bind", w, "<Escape>", "::lb::qsl_close"});
    // Comes before show_note, because it sets the reading state that the note reports.
    read_secrets();
    show_note();
}

// Closing does not stop a run; its callbacks test is_open before they touch widgets, and its text
// is kept in box_.
void QslServicesWindow::close() {
    if (!is_open()) return;
    save_fields();
    ui_.interp.call({"destroy", kPath});
}

// For refusals before a run has started: unlike finish it leaves busy_ and cancel_ alone, which
// may belong to another run.
void QslServicesWindow::say(const std::string& text) {
    show(text);
    ui_.status(text);
}

void QslServicesWindow::show(const std::string& text) {
    // Kept before the test, so text that arrives while the window is closed is not lost.
    box_ = text;
    if (!is_open()) return;
    const std::string t = std::string(kPath) + ".f.box";
    // The widget is read-only for the user and must be enabled for the change, or delete and
    // insert do nothing.
    ui_.interp.call({t, "configure", "-state", "normal"});
    ui_.interp.call({t, "delete", "1.0", "end"});
    ui_.interp.call({t, "insert", "end", text});
    ui_.interp.call({t, "configure", "-state", "disabled"});
    show_note();
}

// Claims the single slot for runs started by hand. On false the caller must return without calling
// finish, which would release the other run's slot; on true, finish has to follow on every path,
// or later runs are refused.
bool QslServicesWindow::start(const std::string& what) {
    if (busy_) {
        ui_.status("A QSL service run is still going; wait for it or press Cancel.");
        return false;
    }
    // With the window closed the variables may never have been loaded, and saving them would
    // overwrite the settings with blanks.
    if (is_open()) save_fields();
    busy_ = true;
    show(what);
    ui_.status(what);
    return true;
}

// Releases the slot taken by start and drops the cancel signal; a worker still holding its own
// reference is not affected.
void QslServicesWindow::finish(const std::string& text) {
    busy_ = false;
    cancel_.reset();
    if (is_open()) ui_.interp.call({std::string(kPath) + ".f.bottom.cancel", "state", "disabled"});
    show(text);
    // The status bar gets the first line alone. Without a line break find returns npos, and substr
    // then takes the whole text.
    ui_.status(text.substr(0, text.find('\n')));
}

std::string QslServicesWindow::today() const {
    const std::string minute = format_utc_minute(ui_.now());  // "YYYY-MM-DD HH:MM"
    // Drops the dashes and the time: "2024-05-01 14:32" becomes "20240501".
    return minute.substr(0, 4) + minute.substr(5, 2) + minute.substr(8, 2);
}

// Only raises the signal. The run ends through its own callback, so busy_ stays set until finish
// is called there.
void QslServicesWindow::cancel() {
    if (cancel_) cancel_->cancel();
}

// Signs and sends the unsent contacts. Everything the worker needs is copied out on the UI thread
// first, so it does not touch the window, the store or the variables.
void QslServicesWindow::upload_to_lotw() {
    std::vector<Row> rows = store_.unsent(QslService::lotw);
    const std::string location = trimmed(vars_.at("location").get());
    if (location.empty()) return say("LoTW: name the TrustedQSL station location first.");
    if (rows.empty()) return say("LoTW: every contact is uploaded already.");
    if (!start("LoTW: signing and uploading " + std::to_string(rows.size()) + " contacts with TrustedQSL\u2026")) return;
    const std::string program =
        choose_tqsl(vars_.at("tqsl").get(), services_.tqsl, process::find_on_path("tqsl"),
#ifdef _WIN32
                    true
#else
                    false
#endif
        );
    // Made after start has succeeded, so a refused second upload cannot replace the signal of the
    // one running.
    cancel_ = std::make_shared<process::CancelSignal>();
    if (is_open()) ui_.interp.call({std::string(kPath) + ".f.bottom.cancel", "state", "!disabled"});
    const std::string adif = adif_of(rows);
    // Taken from the same rows as the ADIF, so a contact logged during the upload is not marked as
    // sent.
    const std::vector<long long> ids = ids_of(rows);
    // The clock's tick count sets this run's folder apart from those of other runs.
    const std::string work = (std::filesystem::temp_directory_path() /
                              ("halvoran-lotw-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                                 .string();
    // The worker shares ownership, because finish or the destructor may drop cancel_ while tqsl is
    // still being watched.
    auto cancel = cancel_;
    start_task(
        ui_.interp.poster(), [program, location, adif, work, cancel] {
            auto r = upload_with_tqsl(program, location, adif, work, cancel.get());
            std::error_code ec;
            // With an error code a folder that cannot be removed raises no exception, so it does
            // not turn a finished upload into a failure.
            std::filesystem::remove_all(work, ec);
            return r;
        },
        [this, ids](TqslResult r) {
            if (r.marks_sent()) store_.mark_sent(QslService::lotw, ids, today());
            std::string text = tqsl_summary(r, ids.size());
            if (!r.messages.empty()) text += "\n" + r.messages;
            finish(text);
        },
        [this](std::string err) { finish("LoTW upload failed: " + err + "; nothing was marked as uploaded"); });
}

// Fetches the report and matches it on a worker, then writes the matches through apply_matches
// back on the UI thread.
void QslServicesWindow::download_lotw_confirmations() {
    const std::string user = trimmed(vars_.at("lotw_user").get()), password = vars_.at("lotw_password").get();
    if (user.empty() || password.empty()) return say("LoTW: type the LoTW username and password first.");
    if (!start("LoTW: downloading confirmations\u2026")) return;
    const std::string since = settings_.get_setting(settings_keys::lotw_last_qsl);
    const std::string own_call = settings_.get_setting(settings_keys::station_call);
    // The contacts are read here, on the UI thread; the worker gets a shared snapshot and leaves
    // the store alone.
    auto log = std::make_shared<std::vector<ConfirmationCandidate>>(store_.candidates());
    const ServiceSettings services = services_;
    struct Result {
        ConfirmationReport report;
        MatchOutcome match;
    };
    start_task<Result>(
        ui_.interp.poster(), [services, user, password, since, own_call, log] {
            Result r;
            r.report = download_lotw(services, user, password, since, own_call);
            if (!r.report.error) r.match = match_report(r.report, *log);
            return r;
        },
        [this](Result r) {
            // Nothing has been written and the stored date has not moved, so the next download
            // asks for the same span.
            if (r.report.error) return finish(*r.report.error);
            auto updates = std::make_shared<const std::vector<ConfirmationUpdate>>(std::move(r.match.updates));
            auto unmatched = std::make_shared<const std::vector<Confirmation>>(std::move(r.match.unmatched));
            apply_matches(QslService::lotw, updates, 0, 0, [this, unmatched, last = r.report.last_qsl](size_t fresh) {
                // Saved after the last slice, so an interrupted write is fetched again. A report
                // without a date keeps the earlier one.
                if (!last.empty()) settings_.set_setting(settings_keys::lotw_last_qsl, last);
                if (fresh > 0) confirmations_changed.emit();
                finish(confirmation_summary("LoTW", fresh, *unmatched));
            });
        },
        [this](std::string err) { finish("LoTW download failed: " + err); });
}

// Serves both ways of uploading. By hand (quiet false) start has set busy_ and the run must end in
// finish; automatically (quiet true) qrz_auto_busy_ marks the run, and the text box is left alone.
void QslServicesWindow::qrz_run(const std::vector<Row>& rows, bool quiet) {
    // The entry wins over the held key, so a key just typed is used; the held one serves when the
    // window was never opened.
    const std::string key = trimmed(vars_.at("qrz_key").get().empty() ? secret(kQrzKey) : vars_.at("qrz_key").get());
    if (key.empty()) {
        if (!quiet) finish("QRZ Logbook: type the API key first.");
        return;
    }
    std::vector<QrzItem> items;
    for (const auto& r : rows) items.push_back({r.integer("id"), adif::record(r)});
    const ServiceSettings services = services_;
    auto done = [this, quiet](QrzRun run) {
        const std::string date = today();
        // Contacts are marked one by one, so a run that stopped halfway keeps those answered. A
        // duplicate counts as uploaded, since the logbook has it already and sending it again
        // would gain nothing.
        for (const auto& [id, reply] : run.answered)
            if (reply.kind == QrzReply::ok || reply.kind == QrzReply::duplicate)
                store_.mark_qrz_uploaded(id, date, reply.log_id);
        if (quiet) {
            qrz_auto_busy_ = false;
            // An automatic upload that went through says nothing; one that stopped shows the
            // summary's first line.
            if (!run.stopped.empty()) ui_.status(qrz_summary(run).substr(0, qrz_summary(run).find('\n')));
            return;
        }
        finish(qrz_summary(run));
    };
    auto failed = [this, quiet](std::string err) {
        if (quiet) {
            qrz_auto_busy_ = false;
            ui_.status("QRZ Logbook upload failed: " + err);
            return;
        }
        finish("QRZ Logbook upload failed: " + err);
    };
    start_task(ui_.interp.poster(), [services, key, items] { return qrz_upload_run(services, key, items); }, done,
               failed);
}

void QslServicesWindow::upload_to_qrz_logbook() {
    std::vector<Row> rows = store_.unsent(QslService::qrz);
    if (rows.empty()) return say("QRZ Logbook: every contact is uploaded already.");
    if (!start("QRZ Logbook: uploading " + std::to_string(rows.size()) + " contacts\u2026")) return;
    qrz_run(rows, false);
}

// Sends new contacts when the checkbox is on. A call that comes during a run just returns, and
// nothing is lost: auto_after_id_ does not advance here. If it is 50 and contact 52 is saved while
// 51 is being sent, the next call finds 52 still unsent and takes it along.
void QslServicesWindow::contacts_saved() {
    if (!vars_.at("qrz_auto").get_bool() || qrz_auto_busy_ || busy_) return;
    // The key may still be in the store. The flag makes secrets_arrived call this method again, by
    // which time secrets_ is done and it does not wait twice.
    if (secrets_ != SecretsRead::done && trimmed(vars_.at("qrz_key").get()).empty()) {
        auto_waits_for_key_ = true;  // sent when the store has answered
        read_secrets();
        return;
    }
    std::vector<Row> rows = store_.unsent_after(QslService::qrz, auto_after_id_);
    if (rows.empty()) return;
    qrz_auto_busy_ = true;
    qrz_run(rows, true);
    // Without a key qrz_run returns before starting a task, so no callback would clear the flag
    // and automatic upload would stay blocked.
    if (trimmed(vars_.at("qrz_key").get()).empty() && secret(kQrzKey).empty()) qrz_auto_busy_ = false;
}

void QslServicesWindow::contact_edited(long long id) { store_.mark_edited(id); }

// One request carries all unsent contacts, so they are marked as sent together or not at all,
// depending on the service's messages.
void QslServicesWindow::upload_to_eqsl() {
    const std::string user = trimmed(vars_.at("eqsl_user").get()), password = vars_.at("eqsl_password").get();
    if (user.empty() || password.empty()) return say("eQSL: type the eQSL username and password first.");
    std::vector<Row> rows = store_.unsent(QslService::eqsl);
    if (rows.empty()) return say("eQSL: every contact is uploaded already.");
    if (!start("eQSL: uploading " + std::to_string(rows.size()) + " contacts\u2026")) return;
    const std::string adif = adif_of(rows);
    const std::vector<long long> ids = ids_of(rows);
    const ServiceSettings services = services_;
    start_task(
        ui_.interp.poster(), [services, user, password, adif] { return eqsl_upload(services, user, password, adif); },
        [this, ids](std::vector<std::string> messages) {
            const bool taken = eqsl_upload_taken(messages);
            if (taken) store_.mark_sent(QslService::eqsl, ids, today());
            std::string text = taken ? "eQSL: upload taken" : "eQSL: upload not taken; nothing was marked as uploaded";
            for (const auto& m : messages) text += "\n" + m;
            finish(text);
        },
        [this](std::string err) { finish("eQSL upload failed: " + err + "; nothing was marked as uploaded"); });
}

// Works like the LoTW download, except that the next starting point is this program's clock and
// not a date from the report.
void QslServicesWindow::download_eqsl_confirmations() {
    const std::string user = trimmed(vars_.at("eqsl_user").get()), password = vars_.at("eqsl_password").get();
    if (user.empty() || password.empty()) return say("eQSL: type the eQSL username and password first.");
    if (!start("eQSL: downloading the inbox\u2026")) return;
    const std::string nickname = trimmed(vars_.at("eqsl_nickname").get());
    const std::string since = settings_.get_setting(settings_keys::eqsl_last_download);
    // Read before the request goes out. If the download starts at 14:32 and ends at 14:35, the
    // next one asks from 14:32, so confirmations arriving in between are not missed. "2024-05-01
    // 14:32" becomes "202405011432".
    const std::string minute = format_utc_minute(ui_.now());
    const std::string now = minute.substr(0, 4) + minute.substr(5, 2) + minute.substr(8, 2) + minute.substr(11, 2) +
                            minute.substr(14, 2);
    auto log = std::make_shared<std::vector<ConfirmationCandidate>>(store_.candidates());
    const ServiceSettings services = services_;
    struct Result {
        ConfirmationReport report;
        MatchOutcome match;
    };
    start_task<Result>(
        ui_.interp.poster(), [services, user, password, nickname, since, log] {
            Result r;
            r.report = eqsl_download(services, user, password, nickname, since);
            if (!r.report.error) r.match = match_report(r.report, *log);
            return r;
        },
        [this, now](Result r) {
            if (r.report.error) return finish(*r.report.error);
            auto updates = std::make_shared<const std::vector<ConfirmationUpdate>>(std::move(r.match.updates));
            auto unmatched = std::make_shared<const std::vector<Confirmation>>(std::move(r.match.unmatched));
            apply_matches(QslService::eqsl, updates, 0, 0, [this, unmatched, now](size_t fresh) {
                // Stored once all slices are written, even when nothing matched; after an error
                // the earlier time stays.
                settings_.set_setting(settings_keys::eqsl_last_download, now);
                if (fresh > 0) confirmations_changed.emit();
                finish(confirmation_summary("eQSL", fresh, *unmatched));
            });
        },
        [this](std::string err) { finish("eQSL download failed: " + err); });
}
