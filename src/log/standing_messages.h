// Messages that stay: a failure the operator has to act on is shown as a line on the Log Contacts
// tab, with its reason and the time it happened, until what caused it is resolved or the
// operator dismisses it. The status line shows every message too, but the next one overwrites it.
// UI thread only. Features reach it through Ui::keep and Ui::resolve, wired by LogbookApp.
#pragma once

#include <string>
#include <vector>

#include "platform/ui.h"

class StandingMessages {
public:
    explicit StandingMessages(Ui& ui) : ui_(ui) {}

    // Creates the (empty, unpacked) frame `path`; it is packed below `after` while it holds a line.
    void build(const std::string& path, const std::string& after);

    // Shows (or replaces) the line of `key`: "{text} ({time} UTC)" and, when dismissable, a
    // "Dismiss" button.
    void keep(const std::string& key, const std::string& text, bool dismissable = true);
    void resolve(const std::string& key);  // removes the line of `key`, if shown

    struct Line {
        std::string key, text, widget;  // widget: the line's label
        bool dismissable = true;
    };
    const std::vector<Line>& lines() const { return lines_; }
    // The shown text of `key`'s line, "" when none.
    std::string text_of(const std::string& key) const;
    const std::string& frame() const { return frame_; }

private:
    void redraw();
    Ui& ui_;
    std::string frame_, after_;
    std::vector<Line> lines_;
    unsigned long long next_id_ = 0;
    bool packed_ = false;
};
