#include "platform/browser.h"

#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool web_address(const std::string& url) {
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
    return starts("https://") || starts("http://");
}

bool launch(const std::string& url);

}  // namespace

bool Browser::open(const std::string& url) {
    // Anything else (a file: address, text starting with "-" that xdg-open would take as an
    // option) is not handed to the launcher.
    if (!web_address(url)) return false;
    return launch(url);
}

bool Browser::open_folder(const std::string& folder) {
    // An absolute path starts with "/", so the launcher never takes it as an option.
    std::error_code ec;
    if (folder.empty() || folder[0] != '/' || !std::filesystem::is_directory(folder, ec)) return false;
    return launch(folder);
}

namespace {

bool launch(const std::string& url) {

    // xdg-open either hands the address to a running desktop and exits at once, or, without a
    // desktop environment, runs the browser in the foreground until it closes. Wait briefly for
    // the quick answers (exit 0 = handed over; 1-4 = bad syntax, file missing, no tool, failed),
    // then treat a launcher still running as a started browser and reap it off the UI thread.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xdg-open", &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;

    const auto deadline = std::chrono::steady_clock::now() + Browser::kLauncherWait;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return false;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The reaper holds only the process id and touches nothing of the program.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace
