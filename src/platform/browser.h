// Opens a web address in the user's browser through the platform launcher (xdg-open here).
// UI thread; it blocks for at most kLauncherWait. The address is one argument of the launcher,
// never passed through a shell. Tests replace it through Services::browser.
#pragma once

#include <chrono>
#include <string>

class Browser {
public:
    virtual ~Browser() = default;
    // True when a browser could be started: only http:// and https:// addresses are handed over;
    // false when the launcher is missing or reports failure within kLauncherWait. A launcher still
    // running then (it may wait for the browser it started) counts as started. A launcher that
    // exits 0 although no browser came up cannot be told apart and counts as started too.
    virtual bool open(const std::string& url);
    // True when the file manager could be started on `folder`, an absolute path of an existing
    // folder (anything else is not handed over); the same launcher and waiting rules as open().
    virtual bool open_folder(const std::string& folder);

    static constexpr std::chrono::milliseconds kLauncherWait{1500};
};
