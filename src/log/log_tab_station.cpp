// The log tab's side of the station links: the form following the rig or the digital-mode
// program, and the list following contacts they logged. UI thread only.
#include "log/log_tab.h"

#include "log/log_list_view.h"
#include "platform/text.h"

namespace {
// Whether the widget with the keyboard focus edits this variable.
bool focused_on(tk::Interp& ip, const tk::Var& v) {
    const std::string w = ip.str({"focus"});
    if (w.empty()) return false;
    try {
        return ip.str({w, "cget", "-textvariable"}) == v.name();
    } catch (const tk::Error&) {
        return false;  // a widget without a text variable
    }
}
}  // namespace

void LogTab::follow_station(const std::string& frequency_mhz, const std::optional<std::string>& mode) {
    tk::Interp& ip = ui_.interp;
    if (!frequency_mhz.empty() && vars_.frequency.get() != frequency_mhz && !focused_on(ip, vars_.frequency))
        vars_.frequency.set(frequency_mhz);
    if (mode && vars_.mode.get() != *mode && !focused_on(ip, vars_.mode)) vars_.mode.set(*mode);
}

void LogTab::contacts_added(const std::vector<long long>& ids) {
    for (long long id : ids) list_->contact_added(id);
    _update_count();
    // Only a shown result is refreshed; the prompt stays a prompt and no box opens.
    if (!text::trim_ascii(vars_.callsign.get()).empty()) check_worked_before(false);
    contacts_changed.emit();
}
