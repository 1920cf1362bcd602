// Window-test fixture: a real LogbookApp under the virtual display, with its data folder in a
// fresh temp folder, scripted dialogs, a fixed clock and no start-up timers unless asked.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/app_parts.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"

class AppTest : public ::testing::Test {
protected:
    // 2026-03-14 15:09:26 UTC unless a test sets another instant before start().
    std::chrono::system_clock::time_point instant =
        std::chrono::system_clock::from_time_t(1773500966);

    TempDir home;
    std::unique_ptr<EnvGuard> local_app_data;
    std::unique_ptr<LogbookApp> app;
    std::string logo_path;           // "" for the packaged logo
    std::unique_ptr<Browser> browser;  // handed to the app by start() when set
    FakeDialogs* dialogs = nullptr;  // owned by app
    FixedClock* clock = nullptr;     // owned by app
    bool wait_for_startup_work = true;  // start() returns once the daily backup and entity fill ended

    AppTest();
    ~AppTest() override;

    // Builds the window; start_timers arms the start-up timers as the real program does.
    LogbookApp& start(bool start_timers = false);
    void stop() { app.reset(); }
    std::string data_dir() const;

    tk::Interp& ip() { return app->interp(); }
    std::string var(const std::string& name) { return app->interp().get_var(name); }
    // Shows a notebook page as a click on its tab does (a page other than the Log is built the
    // first time it is shown) and handles what that caused.
    void show_page(const std::string& page) {
        ip().call({app->pages().tabs, "select", page});
        ip().update();
    }
    // Sets a contact form field by key (qso_utc, callsign, ...).
    void set_field(const std::string& key, const std::string& value) { app->log().vars().by_key(key).set(value); }
    std::string field(const std::string& key) { return app->log().vars().by_key(key).get(); }
    // Runs the event loop until pred holds (at most timeout_ms); returns pred().
    bool pump_until(const std::function<bool()>& pred, int timeout_ms = 5000) {
        return app->interp().pump_until(pred, timeout_ms);
    }
    void pump(int ms);
    // Children of a tree view, in order.
    std::vector<std::string> tree_items(const std::string& tree);
    std::vector<std::string> tree_values(const std::string& tree, const std::string& item);
    // The map canvas's items with a tag, lowest first, and the propagation panel's text lines.
    std::vector<std::string> map_items(const std::string& tag);
    std::vector<std::string> panel_texts();
    // Contacts the log list shows (the list holds only a screenful of tree items at a time).
    size_t listed_count() { return app->log().list().model().shown(); }
};
