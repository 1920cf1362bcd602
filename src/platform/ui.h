// What every window feature gets from the program: the interpreter, the dialogs, the clock and
// the browser seams, the status line and the HTTPS options of its requests. UI thread only.
// It exists so a feature never reaches up into the window class for these.
#pragma once

#include <chrono>
#include <functional>
#include <string>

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

    std::chrono::system_clock::time_point now() const { return clock.now(); }
    void status(const std::string& text) const { show_status(text); }
};
