// The socket calls of the station links on both systems: the POSIX headers, or Winsock with thin
// overloads that take the POSIX argument types and set errno from WSAGetLastError, so the links'
// code reads the same on both. Any thread. Windows sockets are made non-blocking by
// set_nonblocking (socket_util.h) rather than by SOCK_NONBLOCK.
#pragma once

#include <cerrno>
#include <cstddef>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>

#ifndef SOCK_NONBLOCK
#define SOCK_NONBLOCK 0
#define SOCK_CLOEXEC 0
#endif
#define MSG_NOSIGNAL 0
#define MSG_DONTWAIT 0
#define MSG_TRUNC 0
#define SO_RCVBUFFORCE SO_RCVBUF
#define TCP_NODELAY_LEVEL IPPROTO_TCP

namespace station_net {
// Winsock error codes as the errno values the links compare with.
inline int errno_of_wsa(int e, bool connecting = false) {
    switch (e) {
        case WSAEWOULDBLOCK: return connecting ? EINPROGRESS : EWOULDBLOCK;
        case WSAEINPROGRESS: return EINPROGRESS;
        case WSAECONNREFUSED: return ECONNREFUSED;
        case WSAECONNRESET: return ECONNRESET;
        case WSAETIMEDOUT: return ETIMEDOUT;
        case WSAENETUNREACH: return ENETUNREACH;
        case WSAEHOSTUNREACH: return EHOSTUNREACH;
        case WSAEADDRINUSE: return EADDRINUSE;
        case WSAEADDRNOTAVAIL: return EADDRNOTAVAIL;
        case WSAEACCES: return EACCES;
        case WSAEINTR: return EINTR;
        case WSAEMSGSIZE: return EMSGSIZE;
        default: return EIO;
    }
}
inline const bool winsock_started = [] {
    WSADATA d;
    return WSAStartup(MAKEWORD(2, 2), &d) == 0;
}();
}  // namespace station_net

inline int setsockopt(int s, int level, int name, const void* v, std::size_t n) {
    return ::setsockopt(static_cast<SOCKET>(s), level, name, static_cast<const char*>(v), static_cast<int>(n));
}
inline int getsockopt(int s, int level, int name, void* v, socklen_t* n) {
    int rc = ::getsockopt(static_cast<SOCKET>(s), level, name, static_cast<char*>(v), n);
    if (rc != 0) errno = station_net::errno_of_wsa(WSAGetLastError());
    return rc;
}
inline int connect(int s, const sockaddr* a, std::size_t n) {
    int rc = ::connect(static_cast<SOCKET>(s), a, static_cast<int>(n));
    if (rc != 0) errno = station_net::errno_of_wsa(WSAGetLastError(), true);
    return rc;
}
inline int bind(int s, const sockaddr* a, socklen_t n) {
    int rc = ::bind(static_cast<SOCKET>(s), a, n);
    if (rc != 0) errno = station_net::errno_of_wsa(WSAGetLastError());
    return rc;
}
inline int getsockname(int s, sockaddr* a, socklen_t* n) { return ::getsockname(static_cast<SOCKET>(s), a, n); }
template <class Byte>
inline long long send(int s, const Byte* d, std::size_t n, int flags) {
    int rc = ::send(static_cast<SOCKET>(s), reinterpret_cast<const char*>(d), static_cast<int>(n), flags);
    if (rc < 0) errno = station_net::errno_of_wsa(WSAGetLastError());
    return rc;
}
template <class Byte>
inline long long recv(int s, Byte* d, std::size_t n, int flags) {
    int rc = ::recv(static_cast<SOCKET>(s), reinterpret_cast<char*>(d), static_cast<int>(n), flags);
    if (rc < 0) {
        const int e = WSAGetLastError();
        if (e == WSAEMSGSIZE) return static_cast<long long>(n);  // a datagram longer than the buffer
        errno = station_net::errno_of_wsa(e);
    }
    return rc;
}
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
