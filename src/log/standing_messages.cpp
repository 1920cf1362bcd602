// The lines of messages that stay on the Log Contacts tab. UI thread only.
#include "log/standing_messages.h"

#include <algorithm>

// Ends with a redraw so that lines kept before the frame existed appear now. The Tcl command holds
// `this`, so the object has to outlive any press of a Dismiss button.
void StandingMessages::build(const std::string& path, const std::string& after) {
    frame_ = path;
    after_ = after;
    ui_.interp.call({"ttk::frame", frame_});
    ui_.interp.command("::lb::dismiss_message", [this](tk::CommandArgs& a) {
        if (a.size() >= 1) resolve(a.text(0));
    });
    redraw();
}

void StandingMessages::keep(const std::string& key, const std::string& text, bool dismissable) {
    const std::string when = format_utc_minute(ui_.now());  // "YYYY-MM-DD HH:MM"
    // Only the last five characters, "HH:MM", are used: "Upload failed" kept at 14:32 is shown as
    // "Upload failed (14:32 UTC)". The size test stops the subtraction from wrapping on a shorter
    // text.
    const std::string shown = text + " (" + when.substr(when.size() >= 5 ? when.size() - 5 : 0) + " UTC)";
    ui_.status(text);
    auto it = std::find_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.key == key; });
    if (it == lines_.end()) {
        lines_.push_back(Line{key, shown, {}, dismissable});
    } else {
        // A known key is changed in place, so its line keeps its position among the others.
        it->text = shown;
        it->dismissable = dismissable;
    }
    redraw();
}

void StandingMessages::resolve(const std::string& key) {
    auto it = std::find_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.key == key; });
    if (it == lines_.end()) return;
    lines_.erase(it);
    redraw();
}

std::string StandingMessages::text_of(const std::string& key) const {
    for (const Line& l : lines_)
        if (l.key == key) return l.text;
    return {};
}

// One row per line: the text in the warning colour, then its "Dismiss" button.
void StandingMessages::redraw() {
    if (frame_.empty()) return;
    tk::Interp& ip = ui_.interp;
    for (const tk::Obj& child : ip.call({"winfo", "children", frame_}).elements()) ip.call({"destroy", child});
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        // next_id_ is not reset, so a new row does not reuse the path of one just destroyed.
        const std::string row = frame_ + ".m" + std::to_string(next_id_++);
        ip.call({"ttk::frame", row});
        ip.call({"pack", row, "-fill", "x"});
        l.widget = row + ".text";
        ip.call({"ttk::label", l.widget, "-text", l.text, "-foreground", "#a12a1b", "-anchor", "w"});
        if (l.dismissable) {
            ip.call({"ttk::button", row + ".dismiss", "-text", "Dismiss", "-command",
                     tk::list({"::lb::dismiss_message", l.key})});
            // Packed before the label because pack hands out space in order: a long text then
            // cannot squeeze the button out.
            ip.call({"pack", row + ".dismiss", "-side", "right"});
        }
        ip.call({"pack", l.widget, "-side", "left", "-fill", "x", "-expand", 1});
    }
    // packed_ limits packing and forgetting to the moments when the list gets its first line or
    // turns empty.
    if (lines_.empty() && packed_) {
        ip.call({"pack", "forget", frame_});
        packed_ = false;
    } else if (!lines_.empty() && !packed_) {
        ip.call({"pack", frame_, "-fill", "x", "-padx", 10, "-pady", tk::list({4, 0}), "-after", after_});
        packed_ = true;
    }
}
