/*
 * Reports to standard error first, then to the status line, swallowing whatever the latter throws.
 */
#include "app/status_bar.h"

#include <cstdio>

#include "app/constants.h"

void StatusBar::report_failure(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n", APP_NAME, message.c_str());
    try {
        show("Action failed: " + message);
    } catch (...) {
    }
}
