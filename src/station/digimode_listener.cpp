// The digital-mode UDP worker: bind, receive, decode, count.
#include "station/digimode_listener.h"

#include "station/socket_compat.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "station/socket_util.h"

using namespace station_net;

namespace {
// Receives digital-mode datagrams over UDP and decodes them on a worker thread. The constructor
// does the steps that can fail (address, port, bind) on the caller's thread and throws, so the
// worker only ever starts with a bound socket. The worker waits for input or a wake-up, drains the
// queue and passes each datagram on as a decoded message or to drop(). Listener and worker share
// one Worker object, whose atomic counters can be read while it runs.
constexpr int kReceiveBuffer = 8 * 1024 * 1024;  // a 10 s flood of ~200-byte datagrams fits
}

// Owned jointly by the listener and the thread's closure, so the socket and counters last as long
// as either needs them. The socket and callbacks are filled in before the thread starts.
struct UdpListener::Worker {
    Fd sock;
    Waker waker;
    Callback callback;
    DropCallback on_drop;
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> received{0}, decoded{0}, dropped{0}, other{0};

    void drop(const std::string& reason, bool other_type) {
        (other_type ? other : dropped).fetch_add(1, std::memory_order_relaxed);
        if (on_drop) on_drop(reason);
    }

    void run() {
        std::vector<uint8_t> buf(digimode::kMaxDatagram + 1);
        while (!stopping.load()) {
            // The hour is no deadline: a timeout only goes round the loop again.
            WaitResult w = wait_for(sock.get(), POLLIN, waker, std::chrono::hours(1));
            if (w == WaitResult::woken || stopping.load()) return;
            if (w != WaitResult::ready) continue;
            // Drain what is queued before waiting again.
            for (int i = 0; i < 4096 && !stopping.load(); ++i) {
                // MSG_TRUNC makes recv return the datagram's full length even when the buffer cut
                // it short, which is what the size test below relies on. MSG_DONTWAIT ends the
                // drain with an error on an empty queue instead of blocking where the waker could
                // not interrupt.
                ssize_t n = ::recv(sock.get(), buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    break;  // EAGAIN: queue empty; anything else: wait and retry
                }
                received.fetch_add(1, std::memory_order_relaxed);
                if (size_t(n) > digimode::kMaxDatagram) {
                    drop("datagram of " + std::to_string(n) + " bytes is over 64 KiB", false);
                    continue;
                }
                digimode::DecodeResult r = digimode::decode(std::span<const uint8_t>(buf.data(), size_t(n)));
                if (!r.ok) {
                    drop(r.error, r.other_type);
                    continue;
                }
                decoded.fetch_add(1, std::memory_order_relaxed);
                callback(std::move(r.message));
            }
        }
    }
};

UdpListener::UdpListener(const std::string& bind_address, int port, Callback on_message,
                         DropCallback on_drop)
    : worker_(std::make_shared<Worker>()) {
    std::string where = "UDP " + bind_address + ":" + std::to_string(port);
    // Must come before the casts to uint16_t below, which would turn 65537 into port 1.
    if (port < 0 || port > 65535) throw std::runtime_error("cannot listen on " + where + ": not a port");
    sockaddr_storage ss{};
    socklen_t len = 0;
    int family = AF_INET;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (inet_pton(AF_INET, bind_address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        len = sizeof *v4;
    } else if (inet_pton(AF_INET6, bind_address.c_str(), &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        len = sizeof *v6;
    } else {
        // Host names end up here too, since inet_pton takes only numeric addresses.
        throw std::runtime_error("cannot listen on " + where + ": not an IP address");
    }
    Fd s(::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s) throw std::runtime_error("cannot listen on " + where + ": " + errno_text(errno));
    set_nonblocking(s.get());
    int want = kReceiveBuffer;
    // Past net.core.rmem_max only with the privilege for SO_RCVBUFFORCE; else as large as allowed.
    if (::setsockopt(s.get(), SOL_SOCKET, SO_RCVBUFFORCE, &want, sizeof want) != 0)
        ::setsockopt(s.get(), SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
    socklen_t ol = sizeof rcvbuf_;
    ::getsockopt(s.get(), SOL_SOCKET, SO_RCVBUF, &rcvbuf_, &ol);
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&ss), len) != 0)
        throw std::runtime_error("cannot listen on " + where + ": " + errno_text(errno));
    // With port 0 the system picks the port during bind, so the real number has to be read back.
    sockaddr_storage bound{};
    socklen_t bl = sizeof bound;
    if (::getsockname(s.get(), reinterpret_cast<sockaddr*>(&bound), &bl) == 0)
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    worker_->sock = std::move(s);
    worker_->callback = std::move(on_message);
    worker_->on_drop = std::move(on_drop);
    thread_ = std::thread([w = worker_] { w->run(); });
}

UdpListener::~UdpListener() { stop(); }

// The flag ends a drain between two datagrams, the signal ends a blocked wait, and the join lets a
// callback already running finish. Afterwards the thread is no longer joinable, so a second call
// does not join again.
void UdpListener::stop() {
    worker_->stopping.store(true);
    worker_->waker.signal();
    if (thread_.joinable()) thread_.join();
}

uint64_t UdpListener::received() const { return worker_->received.load(); }
uint64_t UdpListener::decoded() const { return worker_->decoded.load(); }
uint64_t UdpListener::dropped() const { return worker_->dropped.load(); }
uint64_t UdpListener::other_types() const { return worker_->other.load(); }
