/*
 * Brings a LogbookApp up inside a test and reads its widgets back through the Tcl interpreter. The
 * constructor points LOCALAPPDATA at the temp folder before start() builds the app. start() moves
 * the fakes into the app and keeps raw pointers to them, which are usable only while the app
 * lives. The widget queries and pump() go through the app, so they need start() to have run.
 */
#include "support/app_fixture.h"

#include <thread>

AppTest::AppTest() { local_app_data = std::make_unique<EnvGuard>("LOCALAPPDATA", home.str()); }

// Destroys the app while every other member, the temp folder included, is still alive.
AppTest::~AppTest() { app.reset(); }

LogbookApp& AppTest::start(bool start_timers) {
    Services s;
    auto d = std::make_unique<FakeDialogs>();
    auto c = std::make_unique<FixedClock>(instant);
    // Taken before the moves below, which leave d and c empty.
    dialogs = d.get();
    clock = c.get();
    s.dialogs = std::move(d);
    s.clock = std::move(c);
    s.start_timers = start_timers;
    s.logo_path = logo_path;
    // The move empties browser, so a second start() passes none unless the test sets it again.
    if (browser) s.browser = std::move(browser);
    app = std::make_unique<LogbookApp>(std::move(s));
    app->interp().update();
    // The start-up work (daily backup, entity fill) runs on a worker; tests see its outcome.
    if (wait_for_startup_work) app->interp().pump_until([&] { return app->startup_work_done(); }, 30000);
    return *app;
}

std::string AppTest::data_dir() const { return app_dir_from_environment(); }

std::vector<std::string> AppTest::map_items(const std::string& tag) {
    std::vector<std::string> out;
    for (const tk::Obj& o : ip().call({app->map().canvas(), "find", "withtag", tag}).elements()) out.push_back(o.text());
    return out;
}

std::vector<std::string> AppTest::panel_texts() {
    std::vector<std::string> out;
    for (const std::string& id : map_items("propagation-panel"))
        if (ip().str({app->map().canvas(), "type", id}) == "text")
            out.push_back(ip().str({app->map().canvas(), "itemcget", id, "-text"}));
    return out;
}

void AppTest::pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The limit lies 100 ms beyond the goal, so normally the predicate ends the wait and not the
    // timeout.
    app->interp().pump_until([&] { return std::chrono::steady_clock::now() >= end; }, ms + 100);
}

std::vector<std::string> AppTest::tree_items(const std::string& tree) {
    std::vector<std::string> out;
    for (const tk::Obj& o : ip().call({tree, "children", ""}).elements()) out.push_back(o.text());
    return out;
}

std::vector<std::string> AppTest::tree_values(const std::string& tree, const std::string& item) {
    std::vector<std::string> out;
    for (const tk::Obj& o : ip().call({tree, "item", item, "-values"}).elements()) out.push_back(o.text());
    return out;
}
