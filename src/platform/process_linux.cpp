// The POSIX half of running outside programs: posix_spawnp with pipes, poll() on the output and
// on the cancel signal's own pipe, SIGTERM then SIGKILL for a cancelled program.
#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace process {

// The flag answers cancelled(); the pipe wakes the poll in run(), which could not wait on a flag.
// Descriptors of -1 mean there is no pipe, and their users test for that.
struct CancelSignal::Impl {
    int fds[2] = {-1, -1};
    std::atomic<bool> set{false};
};

CancelSignal::CancelSignal() : impl_(std::make_unique<Impl>()) {
    // Non-blocking, so cancel() cannot hang on the write.
    if (::pipe2(impl_->fds, O_CLOEXEC | O_NONBLOCK) != 0) impl_->fds[0] = impl_->fds[1] = -1;
}

CancelSignal::~CancelSignal() {
    for (int fd : impl_->fds)
        if (fd >= 0) ::close(fd);
}

void CancelSignal::cancel() {
    // Only the first call writes a byte. run() never reads it, so the pipe stays readable: a
    // cancel made before run() starts still takes effect, and a used signal would cancel a later
    // run at once.
    if (impl_->set.exchange(true)) return;
    if (impl_->fds[1] >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = ::write(impl_->fds[1], &b, 1);
    }
}

bool CancelSignal::cancelled() const { return impl_->set.load(); }

namespace {

// Closes its descriptor on every return path of run(). reset() may be called early, as it stores
// -1 and the destructor then does nothing.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace

// Spawns the program, feeds it the input, gathers output until it ends or a cancel arrives, then
// reaps it. An early return leaves started false with the reason in error.
Result run(const std::vector<std::string>& argv, const std::string& input, CancelSignal* cancel) {
    Result r;
    if (argv.empty() || argv[0].empty()) {
        r.error = "no program given";
        return r;
    }
    int in_pipe[2], out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
        r.error = std::strerror(errno);
        return r;
    }
    Fd in_read{in_pipe[0]}, in_write{in_pipe[1]};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        r.error = std::strerror(errno);
        return r;
    }
    Fd out_read{out_pipe[0]}, out_write{out_pipe[1]};

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The copies made by dup2 lose the close-on-exec flag and survive as 0, 1 and 2, while the
    // original pipe ends close by themselves at exec.
    posix_spawn_file_actions_adddup2(&fa, in_read.fd, 0);
    posix_spawn_file_actions_adddup2(&fa, out_write.fd, 1);
    posix_spawn_file_actions_adddup2(&fa, out_write.fd, 2);
    // The child leads a process group of its own, so a cancel ends what it started as well.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Zero makes the child's own pid the group id, which is why kill can address the group as
    // -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<char*> args;
    // The array borrows argv's strings, so argv must stay unchanged until the spawn; the cast only
    // satisfies the C signature.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // With the parent's copies closed, the end of output is seen once the child's side closes, and
    // writing to a child that has gone fails instead of filling the pipe.
    in_read.reset();
    out_write.reset();
    if (rc != 0) {
        r.error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return r;
    }
    r.started = true;

    // The input is small (a password line at most): written whole before reading, then closed.
    size_t written = 0;
    ::signal(SIGPIPE, SIG_IGN);
    while (written < input.size()) {
        ssize_t n = ::write(in_write.fd, input.data() + written, input.size() - written);
        // A program may exit without reading its input. With SIGPIPE ignored that shows up as a
        // failed write, and the rest of the input is dropped.
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // Programs that read until end of file would wait forever without this close.
    in_write.reset();

    const int cancel_fd = cancel ? cancel->impl().fds[0] : -1;
    bool killed = false;
    char buf[4096];
    while (true) {
        pollfd fds[2] = {{out_read.fd, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
        int n = ::poll(fds, cancel_fd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Tested before the output, so when both are ready the cancel wins and unread output is
        // left behind.
        if (cancel_fd >= 0 && (fds[1].revents & POLLIN) && !killed) {
            ::kill(-pid, SIGTERM);
            ::kill(pid, SIGKILL);
            killed = true;
            r.cancelled = true;
            break;
        }
        // A hang-up can arrive with data still in the pipe, so it leads to a read as well; the
        // loop ends when read returns 0.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t got = ::read(out_read.fd, buf, sizeof buf);
            if (got > 0) {
                r.output.append(buf, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            break;  // end of output: every writer closed it
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (killed) ::kill(-pid, SIGKILL);  // what the program left running in its group
    // Stays -1 after a cancel or when a signal ended the program.
    if (WIFEXITED(status) && !r.cancelled) r.exit_code = WEXITSTATUS(status);
    return r;
}

std::string find_on_path(const std::string& name) {
    // A name with a slash is a path already and is tested as it stands, without a search.
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // Empty entries mean the current folder. For "/usr/bin:" the second pass starts at 9, equal to
    // the size, so <= is what lets the trailing entry count.
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string full = dir + "/" + name;
        struct stat st{};
        // Folders can pass the X_OK test too, so the regular-file check is needed to rule them
        // out.
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return full;
        start = end + 1;
    }
    return {};
}

}  // namespace process
