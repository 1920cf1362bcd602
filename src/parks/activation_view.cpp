// The activation lines under the log tab's POTA frame. UI thread only.
#include "parks/activation_view.h"

#include "parks/activation.h"

namespace parks {

namespace {
constexpr const char* VALID_COLOR = "#16713a";
constexpr const char* OPEN_COLOR = "#9a5a00";
}  // namespace

ActivationView::ActivationView(Ui& ui, ContactStore& db, std::string frame, const tk::Var& role, const tk::Var& my_parks)
    : ui_(ui), db_(db), frame_(std::move(frame)), role_(role), my_parks_(my_parks) {
    // Role and own-park edits change which lines show; each reads only today's rows (indexed).
    // A store failure here must not fail the variable write (the operator's typing); it is told
    // on the status line instead.
    trace_cmd_ = ui_.interp.action("activation_follow", [this] {
        try {
            refresh();
        } catch (const StoreError& e) {
            ui_.status(std::string("Activation count unavailable: ") + e.what());
        }
    });
    for (const tk::Var* v : {&role_, &my_parks_})
        ui_.interp.call({"trace", "add", "variable", v->name(), "write", trace_cmd_});
    refresh();
    arm_rollover();
}

ActivationView::~ActivationView() {
    ui_.interp.cancel_after(rollover_);
    for (const tk::Var* v : {&role_, &my_parks_}) {
        try {
            ui_.interp.call({"trace", "remove", "variable", v->name(), "write", trace_cmd_});
        } catch (const tk::Error&) {
            // the interpreter is going away with its variables
        }
    }
}

void ActivationView::refresh() {
    const std::string today = utc_day(ui_.now());
    std::vector<std::string> lines;
    if (activates(role_.get())) {
        const std::optional<std::string> tomorrow = day_after(today);
        const std::vector<PotaContact> rows = db_.pota_contacts_between(today, tomorrow.value_or(today));
        lines = activation_lines(role_.get(), my_parks_.get(), tally(rows), today);
    }
    if (drawn_ && lines == lines_) return;
    drawn_ = true;
    lines_ = std::move(lines);
    redraw();
}

void ActivationView::redraw() {
    tk::Interp& ip = ui_.interp;
    for (const tk::Obj& child : ip.call({"winfo", "children", frame_}).elements())
        ip.call({"destroy", child});
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string label = frame_ + ".l" + std::to_string(i);
        const bool valid = lines_[i].find("activation valid") != std::string::npos;
        ip.call({"ttk::label", label, "-text", lines_[i], "-foreground", valid ? VALID_COLOR : OPEN_COLOR});
        ip.call({"pack", label, "-anchor", "w"});
    }
    // The frame takes no room while there is no line, so the POTA frame looks as before.
    if (lines_.empty())
        ip.call({"grid", "remove", frame_});
    else
        ip.call({"grid", frame_});
}

long long ActivationView::_ms_to_midnight() const {
    const auto now = ui_.now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next_utc_midnight(now) - now).count();
    return ms < 1 ? 1 : ms;
}

void ActivationView::arm_rollover() {
    ui_.interp.cancel_after(rollover_);
    // A second past midnight, so a clock a little behind the timer still reads the new day.
    const long long ms = _ms_to_midnight() + 1000;
    rollover_ = ui_.interp.after(static_cast<int>(ms), [this] { _day_rolled(); });
}

void ActivationView::_day_rolled() {
    refresh();
    arm_rollover();
}

}  // namespace parks
