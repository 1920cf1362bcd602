// The Station Settings window: built on opening, destroyed on closing. UI thread only.
#include "station/station_window.h"

#include <algorithm>
#include <stdexcept>

#include "platform/text.h"
#include "station/station_links.h"

// Runs a Tk settings dialog whose widgets are tied to Tcl variables held as members. Opening fills
// those variables from the stored settings and then builds the widgets. Saving reads them back,
// checks everything, hands a complete StationSettings to links_, stores the service part and
// destroys the window, while cancelling just destroys it. A refusal on the way leaves the window
// open with the reason in its problem label. The variables belong to this object rather than to
// the widgets, so they outlive each window and must be filled again at every opening.
StationWindow::StationWindow(Ui& ui, StationLinks& links, SettingsStore& settings)
    : ui_(ui), links_(links), settings_(settings),
      my_call_(ui.interp, "::lb::station_my_call", ""), my_grid_(ui.interp, "::lb::station_my_grid", ""),
      my_state_(ui.interp, "::lb::station_my_state", ""), my_county_(ui.interp, "::lb::station_my_county", ""),
      rig_enabled_(ui.interp, "::lb::station_rig_enabled", "0"),
      rig_address_(ui.interp, "::lb::station_rig_address", ""),
      udp_enabled_(ui.interp, "::lb::station_udp_enabled", "0"),
      udp_port_(ui.interp, "::lb::station_udp_port", ""),
      keep_frequency_(ui.interp, "::lb::station_keep_frequency", "0"),
      passband_cw_(ui.interp, "::lb::station_passband_cw", "0"),
      passband_phone_(ui.interp, "::lb::station_passband_phone", "0"),
      passband_data_(ui.interp, "::lb::station_passband_data", "0"),
      data_mode_(ui.interp, "::lb::station_data_mode", "0"),
      callbook_(ui.interp, "::lb::station_callbook", "US only"),
      callbook_user_(ui.interp, "::lb::station_callbook_user", ""),
      callbook_password_(ui.interp, "::lb::station_callbook_password", ""),
      cluster_node_(ui.interp, "::lb::station_cluster_node", ""),
      cluster_call_(ui.interp, "::lb::station_cluster_call", ""),
      cluster_connect_(ui.interp, "::lb::station_cluster_connect", "0") {}

// Asks Tk each time instead of keeping a flag, so the answer stays right however the window was
// destroyed.
bool StationWindow::is_open() const { return ui_.interp.call({"winfo", "exists", kPath}).as_bool(); }

// Looks the key up in a table of the member variables. The table is local, but the reference
// returned is to a member and stays valid as long as this object does. An unknown key throws
// std::out_of_range, so a new field needs its row here to be reachable.
const tk::Var& StationWindow::var(const std::string& key) const {
    const std::pair<const char*, const tk::Var*> vars[] = {
        {"my_call", &my_call_},         {"my_grid", &my_grid_},         {"my_state", &my_state_},
        {"my_county", &my_county_},     {"rig_enabled", &rig_enabled_}, {"rig_address", &rig_address_},
        {"udp_enabled", &udp_enabled_}, {"udp_port", &udp_port_},
        {"keep_frequency", &keep_frequency_},
        {"passband_cw", &passband_cw_}, {"passband_phone", &passband_phone_}, {"passband_data", &passband_data_},
        {"data_mode", &data_mode_},
        {"callbook", &callbook_},       {"callbook_user", &callbook_user_}, {"callbook_password", &callbook_password_},
        {"cluster_node", &cluster_node_}, {"cluster_call", &cluster_call_}, {"cluster_connect", &cluster_connect_}};
    for (const auto& [k, v] : vars)
        if (key == k) return *v;
    throw std::out_of_range("no station field " + key);
}

void StationWindow::open_station_settings() {
    tk::Interp& ip = ui_.interp;
    // An open window is only brought forward. Filling the variables again would overwrite what the
    // operator has typed, and Tk refuses to create a second toplevel under the same path.
    if (is_open()) {
        ip.call({"wm", "deiconify", kPath});
        ip.call({"raise", kPath});
        return;
    }
    const StationSettings& s = links_.stored();
    // The station fields may still hold text from an earlier, cancelled opening; setting each of
    // them here is what discards it.
    my_call_.set(s.my_call);
    my_grid_.set(s.my_grid);
    my_state_.set(s.my_state);
    my_county_.set(s.my_county);
    rig_enabled_.set_bool(s.rig_enabled);
    rig_address_.set(s.rig_address);
    udp_enabled_.set_bool(s.udp_enabled);
    udp_port_.set(std::to_string(s.udp_port));
    keep_frequency_.set_bool(s.keep_frequency);
    passband_cw_.set(std::to_string(s.passband_cw));
    passband_phone_.set(std::to_string(s.passband_phone));
    passband_data_.set(std::to_string(s.passband_data));
    data_mode_.set_bool(s.data_mode);
    // Must come before _build_services, which copies the status text prepared here into a label
    // once.
    _fill_services();

    const std::string w = kPath;
    ip.call({"toplevel", w});
    ip.call({"wm", "title", w, "Station Settings"});
    ip.call({"wm", "transient", w, "."});
    ip.call({"wm", "resizable", w, 0, 0});
    const std::string f = w + ".f";
    ip.call({"ttk::frame", f, "-padding", 14});
    ip.call({"pack", f, "-fill", "both", "-expand", 1});

    int row = 0;
    // Adds one label and field pair and moves to the next row. `row` is captured by reference, so
    // the order of the calls below is the order on screen. "my_call" creates .station.f.my_call_l
    // in column 0 and .station.f.my_call in column 1, so each name must be unique within the
    // frame.
    auto entry = [&](const char* name, const char* label, const tk::Var& v) {
        ip.call({"ttk::label", f + "." + name + "_l", "-text", label});
        ip.call({"grid", f + "." + name + "_l", "-row", row, "-column", 0, "-sticky", "w", "-padx", tk::list({0, 10}),
                 "-pady", 3});
        ip.call({"ttk::entry", f + "." + name, "-width", 28, "-textvariable", v.name()});
        ip.call({"grid", f + "." + name, "-row", row, "-column", 1, "-sticky", "ew", "-pady", 3});
        ++row;
    };
    // A check button carries its own text, so it spans both columns and has no separate "_l"
    // label.
    auto check = [&](const char* name, const char* label, const tk::Var& v) {
        ip.call({"ttk::checkbutton", f + "." + name, "-text", label, "-variable", v.name(), "-onvalue", "1",
                 "-offvalue", "0"});
        ip.call({"grid", f + "." + name, "-row", row, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady",
                 tk::list({10, 3})});
        ++row;
    };
    entry("my_call", "My callsign", my_call_);
    entry("my_grid", "My grid square", my_grid_);
    entry("my_state", "My state", my_state_);
    entry("my_county", "My county", my_county_);
    check("rig_enabled", "Rig control through rigctld", rig_enabled_);
    entry("rig_address", "rigctld address", rig_address_);
    // What a double click on a spot sets besides the frequency (0 Hz: the rig's normal width).
    entry("passband_cw", "CW passband (Hz)", passband_cw_);
    entry("passband_phone", "Phone passband (Hz)", passband_phone_);
    entry("passband_data", "Data passband (Hz)", passband_data_);
    check("data_mode", "Data modes in the rig's data mode (PKTUSB)", data_mode_);
    check("udp_enabled", "Log contacts from digital-mode programs", udp_enabled_);
    entry("udp_port", "UDP port", udp_port_);
    check("keep_frequency", "Keep frequency and mode after a save", keep_frequency_);

    // The values in effect, which the environment may set for this run only.
    in_effect_label_ = f + ".in_effect";
    // The text is worked out once, from the stored settings and the environment rather than the
    // typed fields, so it does not follow edits made in the window.
    ip.call({"ttk::label", in_effect_label_, "-text", in_effect_text(links_.stored(), links_.environment()),
             "-foreground", "#607080", "-justify", "left", "-wraplength", 380});
    ip.call({"grid", in_effect_label_, "-row", row++, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady",
             tk::list({10, 0})});

    const int station_rows = row;
    // The service part counts its own rows from 0 beside the station rows: with column 2 the
    // separator stands there, its labels in column 3 and its inputs in column 4.
    _build_services(f, 2);
    row = std::max(row, station_rows);
    problem_label_ = f + ".problem";
    ip.call({"ttk::label", problem_label_, "-text", "", "-foreground", "#b00020", "-wraplength", 380});
    ip.call({"grid", problem_label_, "-row", row++, "-column", 0, "-columnspan", 4, "-sticky", "w", "-pady",
             tk::list({8, 0})});
    const std::string buttons = f + ".buttons";
    ip.call({"ttk::frame", buttons});
    ip.call({"grid", buttons, "-row", row, "-column", 0, "-columnspan", 4, "-sticky", "e", "-pady", tk::list({10, 0})});
    // The callbacks hold a plain `this`, so this object has to outlive the buttons that call them.
    ip.call({"ttk::button", buttons + ".save", "-text", "Save", "-style", "Accent.TButton", "-command",
             ip.action("station_save", [this] { save(); })});
    ip.call({"ttk::button", buttons + ".cancel", "-text", "Cancel", "-command",
             ip.action("station_cancel", [this] { cancel(); })});
    // Packing from the right puts the first widget outermost, so Cancel ends up at the edge with
    // Save to its left.
    ip.call({"pack", buttons + ".cancel", "-side", "right"});
    ip.call({"pack", buttons + ".save", "-side", "right", "-padx", tk::list({0, 6})});
    ip.call({"grid", "columnconfigure", f, 1, "-weight", 1});
    // Escape and the window manager's close button use the command named by the Cancel action
    // above; renaming that action means changing both lines here.
    ip.call({"bind", w, "<Escape>", "::lb::station_cancel"});
    ip.call({"wm", "protocol", w, "WM_DELETE_WINDOW", "::lb::station_cancel"});
    ip.call({"focus", f + ".my_call"});
}

// Nothing is stored until the port, the passbands and the service fields have passed their checks.
// Each failure shows one reason and returns with the window still open, so the operator can
// correct the field and save again.
void StationWindow::save() {
    // Without a window there is no problem label to configure, and the variables need not hold
    // anything the operator meant to save.
    if (!is_open()) return;
    auto show = [this](const std::string& reason) {
        ui_.interp.call({problem_label_, "configure", "-text", reason});
    };
    const std::string port_text = udp_port_.get();
    // The numeric fields are checked as text first, which is what allows the parse results to be
    // dereferenced without a test further down.
    if (std::string reason = validate_udp_port_text(port_text); !reason.empty()) return show(reason);
    const std::pair<const char*, const tk::Var*> passbands[] = {
        {"CW passband", &passband_cw_}, {"Phone passband", &passband_phone_}, {"Data passband", &passband_data_}};
    for (const auto& [name, v] : passbands)
        if (std::string reason = validate_passband_text(name, v->get()); !reason.empty()) return show(reason);
    // Starts from the stored settings so that a field with no input in this window, such as
    // udp_bind, keeps its value.
    StationSettings s = links_.stored();
    // The callsign and state are stored in upper case, while the grid and county keep the case
    // they were typed in.
    s.my_call = text::upper_ascii(text::trim_ascii(my_call_.get()));
    s.my_grid = std::string(text::trim_ascii(my_grid_.get()));
    s.my_state = text::upper_ascii(text::trim_ascii(my_state_.get()));
    s.my_county = std::string(text::trim_ascii(my_county_.get()));
    s.rig_enabled = rig_enabled_.get_bool();
    s.rig_address = std::string(text::trim_ascii(rig_address_.get()));
    s.udp_enabled = udp_enabled_.get_bool();
    s.udp_port = *parse_port(port_text);
    s.keep_frequency = keep_frequency_.get_bool();
    s.passband_cw = *parse_passband(passband_cw_.get());
    s.passband_phone = *parse_passband(passband_phone_.get());
    s.passband_data = *parse_passband(passband_data_.get());
    s.data_mode = data_mode_.get_bool();
    ServiceSettings services;
    // The service fields are checked before save_settings runs; the other way round, a bad cluster
    // or callbook value would be refused after the station part had already been saved.
    if (std::string reason = _read_services(services); !reason.empty()) return show(reason);
    // save_settings can still refuse with a reason of its own. The service values are stored only
    // after it has accepted, so a refusal here leaves both parts unstored.
    if (std::string reason = links_.save_settings(s); !reason.empty()) return show(reason);
    _store_services(services);
    ui_.interp.call({"destroy", kPath});
    // A write that is still waiting is announced as such instead of as saved. If link_problem()
    // has text, the success message is left out.
    if (settings_.writes_waiting())
        ui_.write_waits(kStationSettingsLabel);
    else if (links_.link_problem().empty())
        ui_.status("Station settings saved");
}

// Leaves the variables alone, since the next opening fills them again. The test makes a second
// call harmless.
void StationWindow::cancel() {
    if (is_open()) ui_.interp.call({"destroy", kPath});
}
