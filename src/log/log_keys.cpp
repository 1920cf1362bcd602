// Keyboard-first entry on the Log Contacts tab: Ctrl+S and Return save, Escape clears the
// contact's own fields, Delete in the list deletes the selection, the callsign entry holds the
// focus; and the read-only state of a log that cannot be written. UI thread only.
#include <string>
#include <vector>

#include "log/log_tab.h"

namespace {
// Bind tags of the form's widgets (after the widget's own and its class's tags).
constexpr const char* kSaveKeysTag = "LbLogSaveKeys";   // Ctrl+S: the whole tab
constexpr const char* kEscapeTag = "LbLogFormEscape";   // Escape: the form and the POTA frame
constexpr const char* kUtcTypedTag = "LbLogUtcTyped";   // a key in "UTC Date/Time"

// Every descendant of w, depth first in stacking order.
void descendants(tk::Interp& ip, const std::string& w, std::vector<std::string>& out) {
    for (const tk::Obj& c : ip.call({"winfo", "children", w}).elements()) {
        out.push_back(c.text());
        descendants(ip, c.text(), out);
    }
}

// Inserts tag into w's bind tags just after its class tag.
void add_tag(tk::Interp& ip, const std::string& w, const char* tag) {
    std::vector<tk::Obj> tags = ip.call({"bindtags", w}).elements();
    std::vector<tk::Obj> out;
    bool added = false;
    for (size_t i = 0; i < tags.size(); ++i) {
        out.push_back(tags[i]);
        if (i == 1) {
            out.push_back(tk::Obj::str(tag));
            added = true;
        }
    }
    if (!added) out.push_back(tk::Obj::str(tag));
    ip.call({"bindtags", w, tk::Obj::list(out)});
}
}  // namespace

void LogTab::_bind_form_keys(const std::string& form, const std::string& pota) {
    tk::Interp& ip = ui_.interp;
    const std::string save = ip.action("save_qso_key", [this] { save_qso(); });
    const std::string escape = ip.action("form_escape", [this] { form_escape(); });
    for (const char* seq : {"<Control-s>", "<Control-S>"}) ip.call({"bind", kSaveKeysTag, seq, save});
    ip.call({"bind", kEscapeTag, "<Escape>", escape});

    std::vector<std::string> widgets;
    descendants(ip, form, widgets);
    descendants(ip, pota, widgets);
    for (const std::string& w : widgets) {
        add_tag(ip, w, kSaveKeysTag);
        add_tag(ip, w, kEscapeTag);
        const std::string cls = ip.str({"winfo", "class", w});
        const bool field = cls == "TEntry" || cls == "TCombobox";
        if (field && w != callsign_entry_ && w != notes_)
            for (const char* seq : {"<Return>", "<KP_Enter>"}) ip.call({"bind", w, seq, save});
    }
    add_tag(ip, tree_, kSaveKeysTag);
    ip.call({"bind", tree_, "<Delete>", ip.action("delete_selected_key", [this] { delete_selected(); })});

    // Typing in "UTC Date/Time" (seen after the entry's class binding changed the text).
    add_tag(ip, utc_entry_, kUtcTypedTag);
    ip.call({"bind", kUtcTypedTag, "<KeyPress>", ip.action("utc_typed", [this] { _utc_check_typed(); })});
    // Shift+Tab from the first field reaches "Save Contact", then "Look Up Callsign", so both are
    // two or three keys from the callsign instead of a dozen.
    ip.call({"bind", utc_entry_, "<<PrevWindow>>",
             ip.action("utc_prev_window", [this] { ui_.interp.call({"focus", save_button_}); }) + "; break"});
    ip.call({"focus", callsign_entry_});
}

void LogTab::form_escape() {
    // While editing, Escape gives the edit up and puts back what the form held before it.
    if (editing()) {
        cancel_edit();
        return;
    }
    for (const char* key : {"callsign", "grid", "state", "county", "fips"}) vars_.by_key(key).set("");
    ui_.interp.call({notes_, "delete", 0, "end"});
    worked_before_.set("Enter a callsign to check previous contacts.");
    ui_.interp.call({"focus", callsign_entry_});
}

void LogTab::set_read_only(const std::string& db_path) {
    read_only_path_ = db_path;
    if (!save_button_.empty()) ui_.interp.call({save_button_, "state", "disabled"});
    ui_.status("The log is read-only: " + db_path + " \u2014 contacts cannot be saved.");
}
