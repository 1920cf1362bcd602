// What other features ask of the Log Contacts tab: a place on its toolbar for their buttons, and
// a contact to start from a spot. UI thread only.
#include "log/log_tab.h"

#include "platform/text.h"

void LogTab::add_toolbar_button(const std::string& name, const std::string& text, std::function<void()> fn) {
    // At the right end of the search row, the toolbar's second line: the first is full at the
    // window's minimum width.
    tk::Interp& ip = ui_.interp;
    const std::string path = page_ + ".search." + name;
    ip.call({"ttk::button", path, "-text", text, "-command", ip.action("toolbar_" + name, std::move(fn))});
    ip.call({"pack", path, "-side", "right", "-padx", tk::list({5, 0})});
}

void LogTab::place_after_exports(const std::string& widget) {
    ui_.interp.call({"pack", widget, "-side", "left", "-padx", 5, "-after", toolbar_ + ".csv"});
}

void LogTab::fill_from_spot(const std::string& call, const std::string& park_reference) {
    if (editing()) {
        ui_.status("Finish or cancel the edit first: the spot of " + call + " was not put in the form.");
        return;
    }
    vars_.callsign.set(call);
    if (!park_reference.empty()) {
        vars_.pota_role.set(pota_role_text(PotaRole::Hunter));
        vars_.their_pota_ref.set(park_reference);
    }
    check_worked_before(false);
}
