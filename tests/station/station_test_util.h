// Helpers of the station tests: a free loopback port, a child process killed at the end, a
// bounded wait for values a worker thread reports, and a fake TCP server on 127.0.0.1.
#pragma once

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_sockets.h"

namespace station_test {

inline sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port nothing listens on right now (bound to port 0, read back, released).
inline int free_port(int type = SOCK_STREAM) {
    int s = test_net::tcp_socket(type);
    sockaddr_in a = loopback(0);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    test_net::close_socket(s);
    return ntohs(a.sin_port);
}

#if !defined(_WIN32)
// A program run with its output to a file; killed (SIGTERM, then SIGKILL) at destruction.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& output_file = "/dev/null") {
        pid_ = ::fork();
        if (pid_ == 0) {
            FILE* f = std::freopen(output_file.c_str(), "w", stdout);
            (void)f;
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
private:
    pid_t pid_ = -1;
};
#endif

// A real `rigctld -m 1` (the dummy rig) on 127.0.0.1 for one test. On Linux a child of the test,
// ended with it. Under Wine a Linux program started through CreateProcess runs detached, with no
// handle to end it by, so there the one tests/tools/with_rigctld started beside the test program is
// used (its port in HALVORAN_TEST_RIGCTLD); tests that use it set the rig before reading it back.
class DummyRig {
public:
    DummyRig() {
#if defined(_WIN32)
        if (const char* p = std::getenv("HALVORAN_TEST_RIGCTLD"); p && *p) port_ = std::atoi(p);
#else
        if (::access("/usr/bin/rigctld", X_OK) != 0) return;
        port_ = free_port();
        child_ = std::make_unique<Child>(std::vector<std::string>{"rigctld", "-m", "1", "-T", "127.0.0.1", "-t",
                                                                  std::to_string(port_)});
#endif
    }
    bool available() const { return port_ > 0; }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    static const char* missing() {
#if defined(_WIN32)
        return "no rigctld beside the test program (tests/tools/with_rigctld, libhamlib-utils)";
#else
        return "rigctld (libhamlib-utils) is not installed";
#endif
    }
private:
    int port_ = 0;
#if !defined(_WIN32)
    std::unique_ptr<Child> child_;
#endif
};

// Waits until cond() holds, checking every 10 ms; false when the generous bound passes first.
inline bool wait_until(const std::function<bool()>& cond,
                       std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + bound;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Connects to 127.0.0.1:port, retrying while the server starts (bounded); -1 when it never does.
inline int connect_tcp(int port, std::chrono::milliseconds within = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        int s = test_net::tcp_socket();
        sockaddr_in a = loopback(port);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
        test_net::close_socket(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Values a worker reports, collected under a lock; wait() blocks until a predicate holds or a
// generous bound passes (a failure, not a speed measurement).
template <class T>
class Inbox {
public:
    void push(T v) {
        std::lock_guard<std::mutex> l(m_);
        items_.push_back(std::move(v));
        cv_.notify_all();
    }
    bool wait(std::function<bool(const std::vector<T>&)> pred,
              std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        // Rechecked on each push and every 10 ms, so the predicate may also look at other state.
        auto until = std::chrono::steady_clock::now() + bound;
        std::unique_lock<std::mutex> l(m_);
        while (!pred(items_)) {
            if (std::chrono::steady_clock::now() >= until) return false;
            cv_.wait_for(l, std::chrono::milliseconds(10));
        }
        return true;
    }
    std::vector<T> items() {
        std::lock_guard<std::mutex> l(m_);
        return items_;
    }
private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<T> items_;
};

// A TCP server on 127.0.0.1 whose behaviour per connection is a function of the socket.
class FakeServer {
public:
    explicit FakeServer(std::function<void(int fd, const std::atomic<bool>& stop)> on_connection)
        : handler_(std::move(on_connection)) {
        fd_ = test_net::tcp_socket();
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        test_net::listen_on(fd_, 8);
        socklen_t l = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                if (test_net::wait_readable(fd_, 20) <= 0) continue;
                int c = test_net::accept_one(fd_);
                if (c < 0) continue;
                accepted_++;
                handler_(c, stop_);
                test_net::close_socket(c);
            }
        });
    }
    ~FakeServer() {
        stop_ = true;
        thread_.join();
        test_net::close_socket(fd_);
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }
private:
    std::function<void(int, const std::atomic<bool>&)> handler_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// Reads one line from fd (bounded by stop); "" on close.
inline std::string read_line(int fd, const std::atomic<bool>& stop) {
    std::string line;
    char c;
    while (!stop) {
        if (test_net::wait_readable(fd, 20) <= 0) continue;
        if (test_net::recv_byte(fd, &c) != 1) return line;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

}  // namespace station_test
