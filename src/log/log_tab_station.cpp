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

void LogTab::follow_station(const FormFollow& f) {
    tk::Interp& ip = ui_.interp;
    const std::string& mhz = f.frequency_mhz;
    if (!mhz.empty() && !frequency_typed_ && vars_.frequency.get() != mhz && !focused_on(ip, vars_.frequency))
        vars_.frequency.set(mhz);
    if (!f.mode) return;
    if (spot_rig_mode_) {
        // The rig where the spot tune put it: the spot's mode stays.
        const bool still = is_rig_data_mode(*spot_rig_mode_) ? f.rig_data_mode
                                                             : !f.rig_data_mode && f.mode == rig_mode_to_log_mode(*spot_rig_mode_);
        if (still) return;
        spot_rig_mode_.reset();
    }
    if (mode_typed_ || vars_.mode.get() == *f.mode || focused_on(ip, vars_.mode)) return;
    // The rig says "data": a data mode the form holds (FT4, RTTY, ...) is the one in use.
    if (f.rig_data_mode && is_log_data_mode(text::upper_ascii(text::trim_ascii(vars_.mode.get())))) return;
    vars_.mode.set(*f.mode);
}

void LogTab::take_spot_mode(const std::string& spot_mode, const std::string& rig_mode) {
    const std::string mode = text::upper_ascii(text::trim_ascii(spot_mode));
    if (editing() || mode.empty() || rig_mode.empty()) return;
    vars_.mode.set(mode);
    spot_rig_mode_ = rig_mode;
}

void LogTab::contacts_added(const std::vector<long long>& ids) {
    for (long long id : ids) list_->contact_added(id);
    _update_count();
    // Only a shown result is refreshed; the prompt stays a prompt and no box opens.
    if (!text::trim_ascii(vars_.callsign.get()).empty()) check_worked_before(false);
    contacts_changed.emit();
}

void LogTab::contacts_imported() {
    refresh_log();
    contacts_changed.emit();
}

void LogTab::contacts_filled() { contacts_changed.emit(); }
