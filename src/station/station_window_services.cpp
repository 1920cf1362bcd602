// The callbook and cluster part of the Station Settings window: its fields in the right-hand
// column, read and checked at "Save", stored in the settings table (the password goes to the
// owner through services_saved, for the credential store). UI thread only.
#include "station/station_window.h"
#include "station/station_settings.h"

#include "platform/text.h"

// Loads, shows, checks and stores the callbook and cluster settings that share the window's frame.
// Values travel from the settings table through a ServiceSettings into the Tcl variables, and at
// saving the same way back. _fill_services has to run before _build_services, and _store_services
// only after _read_services has returned no reason. The password stays off that path: it is taken
// from its own variable and passed on through the services_saved signal.
ServiceSettings StationWindow::services() const {
    std::map<std::string, std::string> m;
    for (const char* key : kServiceSettingKeys) m[key] = settings_.get_setting(key, "");
    return service_settings_from_map(m);
}

void StationWindow::_fill_services() {
    const ServiceSettings s = services();
    callbook_.set(s.callbook);
    callbook_user_.set(s.callbook_user);
    // The field starts blank on purpose; leaving it blank means that no new password was given.
    callbook_password_.set("");
    cluster_node_.set(s.cluster_node);
    cluster_call_.set(s.cluster_call);
    cluster_connect_.set_bool(s.cluster_connect);
    std::string status;
    const std::string count = settings_.get_setting(settings_keys::callbook_count, "");
    const std::string expiry = settings_.get_setting(settings_keys::callbook_sub_exp, "");
    if (!count.empty()) status = "QRZ.com lookups left: " + count;
    // Joins the parts only when both exist: a count of 87 gives "QRZ.com lookups left: 87", then
    // the bullet and the subscription text. The std::string is needed because two plain literals
    // cannot be added.
    if (!expiry.empty()) status += (status.empty() ? "" : " \u2022 ") + std::string("subscription: ") + expiry;
    callbook_status_text_ = status;
}

void StationWindow::_build_services(const std::string& f, int column) {
    tk::Interp& ip = ui_.interp;
    ip.call({"ttk::separator", f + ".services_sep", "-orient", "vertical"});
    ip.call({"grid", f + ".services_sep", "-row", 0, "-column", column, "-rowspan", 12, "-sticky", "ns", "-padx", 14});
    const int c = column + 1;
    int row = 0;
    auto label = [&](const std::string& name, const char* text) {
        ip.call({"ttk::label", f + "." + name + "_l", "-text", text});
        ip.call({"grid", f + "." + name + "_l", "-row", row, "-column", c, "-sticky", "w", "-padx", tk::list({0, 10}),
                 "-pady", 3});
    };
    // An empty -show makes Tk display the text as typed; "*" masks each character, though the
    // variable still holds the real text.
    auto entry = [&](const std::string& name, const char* text, const tk::Var& v, bool secret = false) {
        label(name, text);
        ip.call({"ttk::entry", f + "." + name, "-width", 24, "-textvariable", v.name(), "-show", secret ? "*" : ""});
        ip.call({"grid", f + "." + name, "-row", row, "-column", c + 1, "-sticky", "ew", "-pady", 3});
        ++row;
    };
    label("callbook", "Callbook");
    // The readonly state stops free typing but not changes through the variable, so the value set
    // by _fill_services still appears.
    ip.call({"ttk::combobox", f + ".callbook", "-state", "readonly", "-width", 22, "-values",
             tk::list({"US only", "QRZ.com", "HamQTH"}), "-textvariable", callbook_.name()});
    ip.call({"grid", f + ".callbook", "-row", row++, "-column", c + 1, "-sticky", "ew", "-pady", 3});
    entry("callbook_user", "Callbook username", callbook_user_);
    entry("callbook_password", "Callbook password", callbook_password_, true);
    callbook_status_ = f + ".callbook_status";
    ip.call({"ttk::label", callbook_status_, "-text", callbook_status_text_, "-foreground", "#455a64", "-wraplength", 300});
    ip.call({"grid", callbook_status_, "-row", row++, "-column", c, "-columnspan", 2, "-sticky", "w"});
    ip.call({"ttk::checkbutton", f + ".cluster_connect", "-text", "Connect to the cluster", "-variable",
             cluster_connect_.name(), "-onvalue", "1", "-offvalue", "0"});
    ip.call({"grid", f + ".cluster_connect", "-row", row++, "-column", c, "-columnspan", 2, "-sticky", "w", "-pady",
             tk::list({10, 3})});
    entry("cluster_node", "Cluster node", cluster_node_);
    entry("cluster_call", "Cluster callsign", cluster_call_);
    ip.call({"grid", "columnconfigure", f, c + 1, "-weight", 1});
}

// Fills `s` before checking it, so its contents count only when the returned reason is empty. The
// password is not read here, so it stays in its field when a save is refused.
std::string StationWindow::_read_services(ServiceSettings& s) const {
    s.callbook = callbook_.get();
    s.callbook_user = std::string(text::trim_ascii(callbook_user_.get()));
    s.cluster_node = std::string(text::trim_ascii(cluster_node_.get()));
    s.cluster_call = text::upper_ascii(text::trim_ascii(cluster_call_.get()));
    s.cluster_connect = cluster_connect_.get_bool();
    return validate_service_settings(s);
}

void StationWindow::_store_services(const ServiceSettings& s) {
    const std::map<std::string, std::string> values = service_settings_to_map(s);
    // All service values go to the store in one call, under the same label that save() uses when a
    // write has to wait.
    settings_.save_settings({values.begin(), values.end()}, kStationSettingsLabel);
    // Taken before the variable is cleared, as this copy is the only source for the signal below.
    const std::string typed = callbook_password_.get();
    callbook_password_.set("");  // the window never keeps it
    std::optional<std::string> password;
    // Blank input stays an empty optional, so listeners can tell "no password typed" from a new
    // one.
    if (!typed.empty()) password = typed;
    services_saved.emit(s, password);
}
