// Entry point: one LogbookApp and its event loop; a start-up failure is reported on standard
// error and, when a display is available, in an error box, and the program exits non-zero.
// A log that cannot be opened may be replaced by its newest backup when the user agrees.
#include <chrono>
#include <cstdio>
#include <exception>

#include <curl/curl.h>

#include "app/logbook_app.h"
#include "app/startup_recovery.h"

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

enum class Recovery { NotOffered, Restored, Declined };

// Offers the newest backup in place of the damaged log (the caller starts again when Restored).
static Recovery restore_from_backup(const std::string& failure) {
    try {
        tk::Interp ip;
        ip.call({"wm", "withdraw", "."});
        TkDialogs dialogs(ip);
        const DataPaths paths = DataPaths::from_environment();
        if (!backup_available(paths.APP_DIR)) return Recovery::NotOffered;
        return offer_backup_restore(dialogs, APP_NAME, failure, paths.APP_DIR, paths.DB_PATH,
                                    std::chrono::system_clock::now())
                   ? Recovery::Restored
                   : Recovery::Declined;
    } catch (...) {
        return Recovery::NotOffered;  // no display: nothing can be asked
    }
}

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string failure;
    for (bool restored = false;;) {
        try {
            LogbookApp app;
            app.mainloop();
            return 0;
        } catch (const StoreError& e) {
            failure = "Cannot open the log database " + DataPaths::from_environment().DB_PATH + ": " + e.what();
            const Recovery r = restored ? Recovery::NotOffered : restore_from_backup(failure);
            if (r == Recovery::Restored) {
                restored = true;
                continue;
            }
            if (r == Recovery::Declined) {  // the box that offered the backup showed the failure
                std::fprintf(stderr, "%s: %s\n", APP_NAME, failure.c_str());
                return 1;
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        break;
    }
    std::fprintf(stderr, "%s: %s\n", APP_NAME, failure.c_str());
    show_start_failure(failure);
    return 1;
}
