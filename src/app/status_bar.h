// The status bar: the one line where every feature reports progress and outcomes, and the
// background-error path that reports a failed action there. UI thread only.
#pragma once

#include <string>

#include "platform/tk.h"

class StatusBar {
public:
    explicit StatusBar(tk::Interp& interp) : var_(interp, "::lb::status", "Ready") {}
    void show(const std::string& text) const { var_.set(text); }
    std::string text() const { return var_.get(); }
    const tk::Var& var() const { return var_; }
    // A failed action: to standard error and, as "Action failed: …", to the status line.
    void report_failure(const std::string& message) const;

private:
    tk::Var var_;
};
