// Small POSIX socket pieces for the station links: an owned descriptor, a wake-up event that
// interrupts a worker's waits, and a bounded wait on one socket. Owned by one worker thread
// each (the Waker may be signalled from any thread); they exist so no wait is ever unbounded.
#pragma once

#include <chrono>
#include <string>

namespace station_net {

// An owned file descriptor, closed at destruction. Move-only.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1);
private:
    int fd_ = -1;
};

// An eventfd: signal() from any thread wakes every wait that watches it, until clear().
class Waker {
public:
    Waker();  // throws std::runtime_error when no eventfd can be made
    void signal();
    void clear();
    int fd() const { return fd_.get(); }
private:
    Fd fd_;
};

enum class WaitResult { ready, timed_out, woken, failed };

// Waits until fd has the poll events (POLLIN or POLLOUT), the waker is signalled or the time
// runs out. Error and hang-up on fd count as ready (the next read or write tells which).
WaitResult wait_for(int fd, short events, const Waker& waker, std::chrono::milliseconds timeout);

// strerror text of errno, locale independent enough for the status bar ("Connection refused").
std::string errno_text(int err);

// Makes fd non-blocking; false on failure.
bool set_nonblocking(int fd);

}  // namespace station_net
