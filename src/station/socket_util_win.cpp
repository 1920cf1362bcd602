// Owned sockets, the wake-up event and bounded waits through Winsock. The wake-up event is a UDP
// socket on 127.0.0.1 sending to itself, so one WSAPoll watches it beside the link's socket.
#include "station/socket_util.h"

#include "station/socket_compat.h"

#include <cstring>
#include <stdexcept>

namespace station_net {

// The old socket is closed through reset, then the source is set to -1 so two owners never close
// one handle. Without the self check, a self-move would close the socket and lose it.
Fd& Fd::operator=(Fd&& o) noexcept {
    if (this != &o) {
        reset(o.fd_);
        o.fd_ = -1;
    }
    return *this;
}

void Fd::reset(int fd) {
    if (fd_ >= 0) ::closesocket(static_cast<SOCKET>(fd_));
    fd_ = fd;
}

Waker::Waker() {
    (void)winsock_started;
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) throw std::runtime_error("cannot create a wake-up event: " + errno_text(WSAGetLastError()));
    fd_ = Fd(static_cast<int>(s));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    // The port is left 0, so bind picks a free one and getsockname reads it back into a;
    // connecting to that same address lets signal() send without naming a destination.
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&a), len) != 0 || !set_nonblocking(fd_.get()))
        throw std::runtime_error("cannot create a wake-up event: " + errno_text(WSAGetLastError()));
}

void Waker::signal() {
    char one = 1;
    ::send(static_cast<SOCKET>(fd_.get()), &one, 1, 0);
}

void Waker::clear() {
    char buf[64];
    // Ends when the non-blocking recv fails on an empty queue; on a blocking socket it would hang
    // here.
    while (::recv(static_cast<SOCKET>(fd_.get()), buf, static_cast<int>(sizeof buf), 0) > 0) {
    }
}

// A wake-up wins over a ready socket and is not consumed: until clear() runs, the next wait
// returns woken at once. A negative fd waits for the waker alone.
WaitResult wait_for(int fd, short events, const Waker& waker, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) left = std::chrono::milliseconds(0);
        WSAPOLLFD p[2] = {{static_cast<SOCKET>(waker.fd()), POLLRDNORM, 0},
                          {static_cast<SOCKET>(fd), static_cast<short>(events & (POLLRDNORM | POLLWRNORM)), 0}};
        // The cap keeps the cast within int; a longer wait goes round the loop again. With 250 ms,
        // an idle first poll is followed by one of 0 ms before timed_out.
        int n = ::WSAPoll(p, fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (n < 0) return WaitResult::failed;
        if (p[0].revents & POLLRDNORM) return WaitResult::woken;
        // Errors and hang-ups also count as ready, whatever events asked for.
        if (n > 0 && fd >= 0 && p[1].revents) return WaitResult::ready;
        if (left.count() == 0) return WaitResult::timed_out;
    }
}

std::string errno_text(int err) {
    // Winsock codes start at WSABASEERR; smaller ones are C errno values for strerror.
    if (err >= WSABASEERR) {
        char buf[256] = {};
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(err),
                                 MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ' || buf[n - 1] == '.')) buf[--n] = 0;
        if (n > 0) return buf;
        return "error " + std::to_string(err);
    }
    const char* t = std::strerror(err);
    return t ? std::string(t) : "error " + std::to_string(err);
}

bool set_nonblocking(int fd) {
    u_long on = 1;
    return ::ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &on) == 0;
}

}  // namespace station_net
