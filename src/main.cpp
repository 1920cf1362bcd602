// Entry point: one running copy per data folder, then one LogbookApp and its event loop. What
// stands in the way of the window (a second copy, a locked or damaged log) is dealt with by
// open_logbook; a start-up failure is reported on standard error and, when a display is
// available, in an error box, and the program exits non-zero. A restore the window asked for
// while running is put in place and the window opens again over it.
#include <chrono>
#include <cstdio>
#include <exception>

#include <curl/curl.h>

#include "app/logbook_app.h"
#include "app/startup_recovery.h"
#include "platform/instance_lock.h"
#include "store/form_write.h"

namespace {

// The boxes before (and between) windows: each one on an interpreter of its own, made for the
// box and gone after it. Without a display nothing can be asked: the text goes to standard
// error and the answer is the safe one (no, the last button).
class StartupDialogs : public Dialogs {
public:
    void info(const std::string& t, const std::string& m, const std::string&) override {
        with_box([&](TkDialogs& d) { d.info(t, m, ""); }, m);
    }
    void warning(const std::string& t, const std::string& m, const std::string&) override {
        with_box([&](TkDialogs& d) { d.warning(t, m, ""); }, m);
    }
    void error(const std::string& t, const std::string& m, const std::string&) override {
        with_box([&](TkDialogs& d) { d.error(t, m, ""); }, m);
    }
    bool yes_no(const std::string& t, const std::string& m, const std::string&) override {
        bool yes = false;
        with_box([&](TkDialogs& d) { yes = d.yes_no(t, m, ""); }, m);
        return yes;
    }
    size_t choose(const std::string& t, const std::string& m, const std::vector<std::string>& buttons,
                  const std::string&) override {
        size_t pressed = buttons.empty() ? 0 : buttons.size() - 1;
        with_box([&](TkDialogs& d) { pressed = d.choose(t, m, buttons, ""); }, m);
        return pressed;
    }
    std::optional<std::string> save_file(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> open_file(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> choose_color(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> prompt(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> choose_folder(const std::string&, const std::string&) override { return std::nullopt; }

private:
    template <class Fn>
    void with_box(Fn fn, const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", APP_NAME, message.c_str());
        try {
            tk::Interp ip;
            ip.call({"wm", "withdraw", "."});
            TkDialogs d(ip);
            fn(d);
        } catch (...) {
            // no display: standard error has it
        }
    }
};

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    StartupDialogs dialogs;
    InstanceLock lock;
    for (;;) {
        const DataPaths paths = DataPaths::from_environment();
        StartupResult started;
        try {
            started = open_logbook({dialogs, paths, [] { return std::chrono::system_clock::now(); },
                                    [] { return std::make_unique<LogbookApp>(); }},
                                   lock);
        } catch (const std::exception& e) {
            started = {StartupEnd::Failed, nullptr, e.what()};
        }
        switch (started.end) {
        case StartupEnd::Opened:
            break;
        case StartupEnd::Quit:
            return 0;
        case StartupEnd::AlreadyRunning:
            return 1;
        case StartupEnd::Failed:
            dialogs.error(APP_NAME, "The logbook could not start.\n\n" + started.failure, "");
            return 1;
        }
        started.app->mainloop();
        const auto restore = started.app->restore_requested();
        started.app.reset();
        // A contact saved while the log was busy is stored by its worker before the program ends
        // (the worker's own lock wait bounds this).
        wait_for_form_writes(std::chrono::seconds(10));
        if (!restore) return 0;
        if (!apply_requested_restore(dialogs, paths.DB_PATH, *restore, std::chrono::system_clock::now())) return 1;
    }
}
