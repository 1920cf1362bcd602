// The live "UTC Date/Time" of the contact form: while the operator has not typed in the field
// since the last save it shows the UTC clock, updated on each minute and read afresh when the
// contact is saved; typed text stays until the next save. UI thread only.
#include "log/entry_clock.h"
#include "log/log_tab.h"

int ms_to_next_minute(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const long long ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    long long into = ms % 60000;
    if (into < 0) into += 60000;
    return static_cast<int>(60000 - into + 5);
}

void LogTab::_utc_follow_clock() {
    utc_live_ = true;
    utc_live_text_ = format_utc_minute(ui_.now());
    vars_.qso_utc.set(utc_live_text_);
    if (!utc_mode_label_.empty()) ui_.interp.call({utc_mode_label_, "configure", "-text", "live"});
}

void LogTab::_utc_check_typed() {
    if (!utc_live_ || vars_.qso_utc.get() == utc_live_text_) return;
    utc_live_ = false;
    if (!utc_mode_label_.empty()) ui_.interp.call({utc_mode_label_, "configure", "-text", "as typed"});
}

void LogTab::_utc_tick() {
    _utc_check_typed();  // text put in by other means than keys (a paste with the mouse) counts as typed
    if (utc_live_) _utc_follow_clock();
    _arm_utc_timer();
}

void LogTab::_arm_utc_timer() {
    ui_.interp.cancel_after(utc_timer_);
    utc_timer_ = ui_.interp.after(ms_to_next_minute(ui_.now()), [this] { _utc_tick(); });
}

std::string LogTab::_qso_utc_for_save(const std::string& field) const {
    // While live and untouched, the instant of saving counts, not the last minute shown.
    if (utc_live_ && field == utc_live_text_) return format_utc_minute(ui_.now());
    return field;
}
