// Owned descriptors, the wake-up event and bounded waits.
#include "station/socket_util.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace station_net {

Fd& Fd::operator=(Fd&& o) noexcept {
    // Moving onto itself would close the descriptor and then lose it.
    if (this != &o) {
        reset(o.fd_);
        o.fd_ = -1;
    }
    return *this;
}

// Closes the old descriptor and takes ownership of the new one; the default of -1 leaves the
// object empty.
void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Waker::Waker() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!fd_) throw std::runtime_error("cannot create a wake-up event: " + errno_text(errno));
}

void Waker::signal() {
    uint64_t one = 1;
    ssize_t n = ::write(fd_.get(), &one, sizeof one);
    (void)n;  // a full counter is still signalled
}

void Waker::clear() {
    uint64_t v;
    // One read sets the counter back to zero however often signal() ran, and returns at once when
    // there was none.
    ssize_t n = ::read(fd_.get(), &v, sizeof v);
    (void)n;
}

WaitResult wait_for(int fd, short events, const Waker& waker, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Recomputed on each pass, so an interrupted poll does not start the full time-out again.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) left = std::chrono::milliseconds(0);
        // The waker comes first so that a count of 1 leaves out a negative fd.
        pollfd p[2] = {{waker.fd(), POLLIN, 0}, {fd, events, 0}};
        int n = ::poll(p, fd >= 0 ? 2 : 1, int(left.count()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::failed;
        }
        // Checked before fd, so a stop wins even when data is waiting.
        if (p[0].revents & POLLIN) return WaitResult::woken;
        if (n > 0 && fd >= 0 && p[1].revents) return WaitResult::ready;
        // left was taken before the poll, so a time-out of zero still looks at the descriptors
        // once.
        if (left.count() == 0) return WaitResult::timed_out;
    }
}

std::string errno_text(int err) {
    char buf[256];
    // GNU strerror_r returns the text (maybe not in buf).
    const char* t = ::strerror_r(err, buf, sizeof buf);
    return t ? std::string(t) : "error " + std::to_string(err);
}

bool set_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace station_net
