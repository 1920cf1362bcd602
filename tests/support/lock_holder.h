// Another program holding the log: the sqlite3 shell in a child process that runs
// BEGIN EXCLUSIVE on the file and keeps it until release() (or destruction). The constructor
// returns once the shell has said the lock is held.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

class LockHolder {
public:
    explicit LockHolder(const std::string& db_path) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            ::execlp("sqlite3", "sqlite3", "-batch", db_path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
        say("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
        std::string seen;
        while (seen.find("held\n") == std::string::npos) {
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) throw std::runtime_error("the sqlite3 shell did not take the lock: " + seen);
            char buf[256];
            ssize_t n = ::read(from_, buf, sizeof buf);
            if (n <= 0) throw std::runtime_error("the sqlite3 shell ended: " + seen);
            seen.append(buf, size_t(n));
        }
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Ends the transaction and the shell, and waits for it to be gone.
    void release() {
        if (pid_ <= 0) return;
        say("COMMIT;\n.quit\n");
        ::close(to_);
        ::waitpid(pid_, nullptr, 0);
        ::close(from_);
        pid_ = -1;
    }

private:
    void say(const std::string& s) {
        if (::write(to_, s.data(), s.size()) != ssize_t(s.size())) throw std::runtime_error("cannot talk to sqlite3");
    }
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};
