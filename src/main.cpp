// Entry point: one LogbookApp and its event loop; a start-up failure is reported on standard
// error and, when a display is available, in an error box, and the program exits non-zero.
#include <cstdio>
#include <exception>

#include <curl/curl.h>

#include "app/logbook_app.h"

static void show_start_failure(const std::string& message) {
    try {
        tk::Interp ip;
        ip.call({"wm", "withdraw", "."});
        ip.call({"tk_messageBox", "-icon", "error", "-type", "ok", "-title", APP_NAME, "-message",
                 "The logbook could not start.\n\n" + message});
    } catch (...) {
        // no display: standard error already has it
    }
}

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string failure;
    try {
        LogbookApp app;
        app.mainloop();
        return 0;
    } catch (const StoreError& e) {
        failure = "Cannot open the log database " + DataPaths::from_environment().DB_PATH + ": " + e.what();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::fprintf(stderr, "%s: %s\n", APP_NAME, failure.c_str());
    show_start_failure(failure);
    return 1;
}
