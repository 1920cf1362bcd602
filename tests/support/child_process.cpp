/*
 * Starts a program with posix_spawn and talks to it over three pipes. The parent keeps one end of
 * each pipe; stdout passes through out_buf_, which holds what was read beyond the last line
 * returned. status_ is empty until wait() has reaped the child, and kill_now(), wait() and the
 * destructor all go by it.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::optional<std::string>>& env) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // File actions run in the order added, so the duplicates exist before the originals are
    // closed. The child must not keep in[1], or it would never see end of file after
    // close_stdin().
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
    // Starts from the parent's environment, then applies env on top, so an entry there replaces or
    // removes an inherited variable.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const size_t eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v) vars[k] = *v;
        else vars.erase(k);
    }
    std::vector<std::string> env_text;
    for (const auto& [k, v] : vars) env_text.push_back(k + "=" + v);
    // These arrays point into env_text and argv_copy, so both must be complete by now and outlive
    // the spawn.
    std::vector<char*> envp, args;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held out[1] or err[1], its own reads could never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        kill_now();
        wait();
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0) close(fd);
}

std::optional<std::string> ChildProcess::read_line(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // One read may bring several lines or part of one: with "a\nb" buffered this returns "a"
        // and keeps "b" for the next call.
        const size_t nl = out_buf_.find('\n');
        if (nl != std::string::npos) {
            std::string line = out_buf_.substr(0, nl);
            out_buf_.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char buf[512];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        out_buf_.append(buf, static_cast<size_t>(n));
    }
}

void ChildProcess::write_line(const std::string& line) {
    const std::string text = line + "\n";
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) throw std::runtime_error("write failed");
}

void ChildProcess::close_stdin() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void ChildProcess::kill_now() {
    // A reaped pid may already belong to another process, so nothing is sent once status_ is set.
    if (!status_ && pid_ > 0) ::kill(pid_, SIGKILL);
}

int ChildProcess::wait(int timeout_ms) {
    if (status_) return *status_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int st = 0;
        const pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // Exit code 3 gives 3 and SIGKILL gives -9. The result is kept because a child can be
            // reaped only once.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
            return *status_;
        }
        if (std::chrono::steady_clock::now() > end) return -1000;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ChildProcess::stderr_text() {
    std::string out;
    char buf[512];
    int flags = fcntl(err_, F_GETFL);
    // Without blocking, the loop ends when the pipe is drained, even if some process still holds
    // its write end.
    fcntl(err_, F_SETFL, flags | O_NONBLOCK);
    for (;;) {
        const ssize_t n = read(err_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}
