// The UDP listener for the digital-mode programs: one worker thread bound to a port (loopback
// unless the settings say otherwise) that decodes each datagram and hands every well-formed
// message to a callback on the worker thread; the rest are dropped and counted. The worker
// holds only its own socket and counters; stop() wakes it at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "station/digimode_udp.h"

class UdpListener {
public:
    // Called on the worker thread for each decoded message, in arrival order. The owner posts
    // it to the UI thread (a tk::Poster closure); it must not call stop().
    using Callback = std::function<void(digimode::Message)>;
    // Optional, worker thread: the reason of each dropped datagram ("wrong magic number", ...).
    using DropCallback = std::function<void(const std::string& reason)>;

    // Binds bind_address:port at once (port 0: any free port, see port()) and starts the worker.
    // Throws std::runtime_error with a readable reason ("cannot listen on UDP 127.0.0.1:2237:
    // Address already in use") when the address does not parse or the port cannot be bound.
    UdpListener(const std::string& bind_address, int port, Callback on_message,
                DropCallback on_drop = {});
    ~UdpListener();  // stop()
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    // Ends the worker promptly; no callback runs after it returns. Idempotent; not from the callback.
    void stop();

    int port() const { return port_; }  // the bound port
    // Counters, readable from any thread.
    uint64_t received() const;     // datagrams read from the socket
    uint64_t decoded() const;      // handed to the callback
    uint64_t dropped() const;      // malformed, truncated, oversized, wrong magic or schema
    uint64_t other_types() const;  // well-formed messages of types not used (Decode, Clear, ...)
    int receive_buffer_bytes() const { return rcvbuf_; }  // SO_RCVBUF as granted by the kernel

private:
    struct Worker;
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
    int port_ = 0;
    int rcvbuf_ = 0;
};
