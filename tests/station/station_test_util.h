// Helpers of the station tests: a free loopback port, a child process killed at the end, a
// bounded wait for values a worker thread reports, and a fake TCP server on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    int s = ::socket(AF_INET, type, 0);
    sockaddr_in a = loopback(0);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    ::close(s);
    return ntohs(a.sin_port);
}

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
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(port);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
        ::close(s);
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
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t l = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) continue;
                accepted_++;
                handler_(c, stop_);
                ::close(c);
            }
        });
    }
    ~FakeServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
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
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        if (::recv(fd, &c, 1, 0) != 1) return line;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

}  // namespace station_test
