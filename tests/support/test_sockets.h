// The few socket calls the tests' loopback servers and clients make, on both systems: POSIX, or
// Winsock through the station links' own overloads (station/socket_compat.h) plus closing, waiting
// for input and accepting, which Winsock spells differently. Descriptors are ints on both.
#pragma once

#include <cstddef>
#include <string>

#include "station/socket_compat.h"

#if defined(_WIN32)
#define SHUT_RDWR SD_BOTH
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace test_net {

inline int tcp_socket(int type = SOCK_STREAM) {
#if defined(_WIN32)
    (void)station_net::winsock_started;
    SOCKET s = ::socket(AF_INET, type, 0);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
#else
    return ::socket(AF_INET, type, 0);
#endif
}

inline void close_socket(int fd) {
#if defined(_WIN32)
    ::closesocket(static_cast<SOCKET>(fd));
#else
    ::close(fd);
#endif
}

// > 0 when fd has input (or was closed) within ms.
inline int wait_readable(int fd, int ms) {
#if defined(_WIN32)
    WSAPOLLFD p{static_cast<SOCKET>(fd), POLLIN, 0};
    return ::WSAPoll(&p, 1, ms);
#else
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms);
#endif
}

inline int accept_one(int fd) {
#if defined(_WIN32)
    SOCKET c = ::accept(static_cast<SOCKET>(fd), nullptr, nullptr);
    return c == INVALID_SOCKET ? -1 : static_cast<int>(c);
#else
    return ::accept(fd, nullptr, nullptr);
#endif
}

inline int listen_on(int fd, int backlog) {
#if defined(_WIN32)
    return ::listen(static_cast<SOCKET>(fd), backlog);
#else
    return ::listen(fd, backlog);
#endif
}

inline void shutdown_both(int fd) {
#if defined(_WIN32)
    ::shutdown(static_cast<SOCKET>(fd), SD_BOTH);
#else
    ::shutdown(fd, SHUT_RDWR);
#endif
}

// One byte, or <= 0 at close or error.
inline long long recv_byte(int fd, char* c) { return ::recv(fd, c, std::size_t{1}, 0); }

inline long long send_text(int fd, const std::string& s) { return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

}  // namespace test_net
