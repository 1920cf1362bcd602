// What every window feature gets from the program: the interpreter, the dialogs, the clock and
// the browser seams, the status line and the HTTPS options of its requests. UI thread only.
// It exists so a feature never reaches up into the window class for these.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/signal.h"
#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/http.h"
#include "platform/tk.h"

struct Ui {
    tk::Interp& interp;
    Dialogs& dialogs;
    Clock& clock;
    Browser& browser;
    std::function<void(const std::string&)> show_status;  // the status bar's one line
    HttpOptions http;           // User-Agent and extra certificate authority of every request
    bool start_timers = true;   // whether features arm their own start-up timers

    // Messages that stay (a line on the Log Contacts tab with the reason and the time, until
    // resolved or dismissed), for a failure the operator has to act on. Without the tab wired,
    // the status line.
    Signal<const std::string&, const std::string&> message_kept = {};  // key, text
    Signal<const std::string&> message_resolved = {};                  // key

    std::chrono::system_clock::time_point now() const { return clock.now(); }
    void status(const std::string& text) const { show_status(text); }
    // Shows `text` as the standing message `key` (replacing an earlier one of the same key).
    void keep(const std::string& key, const std::string& text) const {
        if (message_kept.connected()) message_kept.emit(key, text);
        else status(text);
    }
    void resolve(const std::string& key) const {
        message_resolved.emit(key);
    }
};
