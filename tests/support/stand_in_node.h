// A loopback TCP stand-in of a DX cluster node: one listening socket on 127.0.0.1 whose accepted
// connections each run a script on the server thread (say lines, hear the client's).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "support/test_sockets.h"

// One listening socket on 127.0.0.1; each accepted connection runs `script` on the server thread.
class StandInNode {
public:
    using Script = std::function<void(int fd, StandInNode& node)>;
    explicit StandInNode(Script script) : script_(std::move(script)) {
        fd_ = test_net::tcp_socket();
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        test_net::listen_on(fd_, 8);
        thread_ = std::thread([this] {
            while (true) {
                int c = test_net::accept_one(fd_);
                if (c < 0) return;
                ++connections;
                script_(c, *this);
                test_net::close_socket(c);
            }
        });
    }
    ~StandInNode() {
        test_net::shutdown_both(fd_);
        test_net::close_socket(fd_);
        thread_.join();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    static void say(int fd, const std::string& s) { test_net::send_text(fd, s); }
    // Reads one line sent by the client ("" when it closed).
    static std::string hear(int fd) {
        std::string line;
        char c;
        while (test_net::recv_byte(fd, &c) == 1) {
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

