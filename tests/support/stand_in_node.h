// A loopback TCP stand-in of a DX cluster node: one listening socket on 127.0.0.1 whose accepted
// connections each run a script on the server thread (say lines, hear the client's).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// One listening socket on 127.0.0.1; each accepted connection runs `script` on the server thread.
class StandInNode {
public:
    using Script = std::function<void(int fd, StandInNode& node)>;
    explicit StandInNode(Script script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 8);
        thread_ = std::thread([this] {
            while (true) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                ++connections;
                script_(c, *this);
                ::close(c);
            }
        });
    }
    ~StandInNode() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    static void say(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
    // Reads one line sent by the client ("" when it closed).
    static std::string hear(int fd) {
        std::string line;
        char c;
        while (::recv(fd, &c, 1, 0) == 1) {
            if (c == '\n') return line;
            if (c != '\r') line += c;
        }
        return line;
    }
    std::atomic<int> connections{0};

private:
    Script script_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

