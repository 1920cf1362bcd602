/*
 * Passes a file to the system's printing and reports whether the job was taken. On Windows the
 * shell's print verb does the work. Elsewhere print_file looks for lp on PATH, spawns it with a
 * pipe on its output, collects that output under a deadline, and reaps the child before it judges
 * the exit status.
 */
#include "platform/print.h"

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#else
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace printing {

#if defined(_WIN32)

PrintResult print_file(const std::string& path) {
    int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    // n includes the terminating NUL, since the length was given as -1.
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
    auto rc = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"print", wide.c_str(), nullptr, nullptr, SW_HIDE));
    // ShellExecuteW signals success with a value above 32; anything up to that is an error code.
    if (rc <= 32) return {false, "The print action failed (code " + std::to_string(rc) + ").", ""};
    return {true, "", "Windows print handler"};
}

#else

namespace {

// True when `name` is an executable file in one of PATH's folders.
bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all = path;
    size_t start = 0;
    // The <= lets the loop visit an entry after a trailing colon; empty entries are then skipped,
    // so the current folder is not searched.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

PrintResult print_file(const std::string& path) {
    if (!on_path("lp")) return {false, NO_PRINT_HANDLER, ""};
    // An absolute path can never be taken for an option of lp.
    std::error_code ec;
    std::string file = std::filesystem::absolute(path, ec).string();
    // If the absolute path cannot be worked out, the path goes to lp as it was given.
    if (ec) file = path;

    int pipefd[2];
    if (pipe(pipefd) != 0) return {false, std::string("cannot start lp: ") + std::strerror(errno), ""};
    fcntl(pipefd[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go into the one pipe, so lp's error messages can become the failure
    // text.
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipefd[1]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string prog = "lp";
    char* argv[] = {prog.data(), file.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or read would never report the end of output after lp
    // exits.
    close(pipefd[1]);
    // posix_spawnp returns the error number itself, so rc is used here and not errno.
    if (rc != 0) {
        close(pipefd[0]);
        return {false, std::string("cannot start lp: ") + std::strerror(rc), ""};
    }

    // lp only queues the job; give it a bounded time so a stuck print system cannot hang the window.
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool timed_out = false;
    for (;;) {
        // Recomputed on each pass, so steady output cannot stretch the total: after 14 s, poll
        // waits for 1 s at most.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd pfd{pipefd[0], POLLIN, 0};
        int pr = poll(&pfd, 1, static_cast<int>(left.count()));
        if (pr < 0 && errno == EINTR) continue;
        if (pr <= 0) {
            timed_out = pr == 0;
            break;
        }
        char buf[512];
        ssize_t n = read(pipefd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Past the cap the bytes are still read but dropped, so lp does not block on a full pipe.
        // The last chunk kept may overshoot: 4095 + 512 gives 4607 at most.
        if (output.size() < 4096) output.append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
    if (timed_out) kill(pid, SIGTERM);
    int status = 0;
    // Collects the exit status, which also keeps lp from staying behind as a zombie; a signal that
    // interrupts the wait just repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    if (timed_out) return {false, "lp did not answer within 15 seconds.", ""};
    // Death by a signal counts as failure as well as a non-zero exit status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {false, output.empty() ? std::string("lp failed.") : output, ""};
    return {true, "", "lp"};
}

#endif

}  // namespace printing
