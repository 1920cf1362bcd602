/*
 * Runs the link to a cluster node on a detached thread whose whole state is a Worker shared with
 * the ClusterClient. run() loops over connect(), session() and pause(), and tells the owner of
 * each step through report(). The owner reaches the thread in two ways: send() fills the queue and
 * stop() sets the flag, both under the mutex, and both then signal the waker to end a wait. Lines
 * are handed over as received, less their line ending; cleaning and parsing them is left to the
 * callback.
 */
#include "spots/cluster_client.h"

#include "station/socket_compat.h"

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>

#include "spots/cluster_line.h"
#include "station/socket_util.h"
#include "station/station_settings.h"

namespace spots {

using namespace station_net;
using std::chrono::milliseconds;

// Owned jointly by the ClusterClient and the thread, so it lives until the later of the two lets
// go. node, login, callback and opt are written before the thread starts and need no lock after
// that.
struct ClusterClient::Worker {
    std::string node, login;
    Callback callback;
    ClusterOptions opt;
    Waker waker;
    // Set once and never cleared. Atomic because the loops read it without the mutex.
    std::atomic<bool> stopping{false};
    std::mutex mutex;  // guards the callback's last call against stop(), and the queue
    std::deque<std::string> queue;

    // The callback runs with the mutex held, and the flag is tested under the same lock. That is
    // what lets stop() promise silence: once it has had the lock, no later report gets past the
    // test. It also means send() and stop() wait while a callback runs, so a callback should be
    // short and must call neither.
    void report(ClusterEvent::Kind kind, std::string text, milliseconds retry_in = milliseconds(0)) {
        std::lock_guard lock(mutex);
        if (stopping.load()) return;
        callback(ClusterEvent{kind, std::move(text), retry_in});
    }

    bool pause(milliseconds ms) {
        if (stopping.load()) return false;
        wait_for(-1, 0, waker, ms);
        return !stopping.load();
    }

    // Tries the addresses of the host in the order the look-up gave them and returns the first
    // socket that connects. After a failed round err holds the reason of the last address that
    // gave one. The look-up itself blocks and does not watch the waker.
    Fd connect(std::string& err) {
        std::optional<HostPort> hp = parse_host_port(node);
        if (!hp) {
            err = "the node " + node + " is not host:port";
            return Fd();
        }
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // The port is already a number, so no service name has to be looked up.
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* res = nullptr;
        const std::string port = std::to_string(hp->port);
        if (getaddrinfo(hp->host.c_str(), port.c_str(), &hints, &res) != 0 || !res) {
            err = "cannot find host " + hp->host;
            return Fd();
        }
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(res, freeaddrinfo);
        err = "connection refused";
        for (addrinfo* a = res; a && !stopping.load(); a = a->ai_next) {
            Fd s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
            if (!s) continue;
            set_nonblocking(s.get());
            if (::connect(s.get(), a->ai_addr, a->ai_addrlen) == 0) return s;
            if (errno != EINPROGRESS) {
                err = errno_text(errno);
                continue;
            }
            // The limit holds for each address, not for the whole call: with the default 10 s, a
            // host with two silent addresses takes 20 s.
            WaitResult w = wait_for(s.get(), POLLOUT, waker, opt.connect_timeout);
            if (w == WaitResult::woken) return Fd();
            if (w == WaitResult::timed_out) {
                err = "no answer to the connection";
                continue;
            }
            // Writable only means that the attempt has ended. SO_ERROR tells how: 0 is a
            // connection, anything else the errno of the failure.
            int so = 0;
            socklen_t len = sizeof so;
            if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &so, &len) != 0) so = errno;
            if (so == 0) return s;
            err = errno_text(so);
        }
        return Fd();
    }

    // Sends all of data, over several calls when the socket takes only part of it. A full send
    // buffer is waited on for up to 5 s at a time; after that the link counts as dead.
    // MSG_NOSIGNAL turns a closed link into an error return instead of a SIGPIPE that would end
    // the process.
    bool send_all(int fd, std::string data) {
        std::string_view left = data;
        while (!left.empty()) {
            ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
            if (n > 0) {
                left.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (wait_for(fd, POLLOUT, waker, milliseconds(5000)) != WaitResult::ready) return false;
                continue;
            }
            return false;
        }
        return true;
    }

    // One connection: until the node closes it, a read or write fails, or stop(). True when it
    // got as far as a line from the node.
    bool session(Fd& s, std::string& reason) {
        // Holds the unfinished line between reads, since a read can end anywhere in a line.
        std::string buffer;
        bool logged_in = false, any_line = false, overflow = false;
        char chunk[4096];
        while (!stopping.load()) {
            {
                // The queue is swapped out under the lock and sent without it. send_all() can wait
                // for seconds, and holding the mutex that long would block send() and stop().
                std::deque<std::string> out;
                {
                    std::lock_guard lock(mutex);
                    out.swap(queue);
                }
                for (std::string& c : out)
                    if (!send_all(s.get(), c + "\r\n")) {
                        reason = "the node stopped taking commands";
                        return any_line;
                    }
            }
            WaitResult w = wait_for(s.get(), POLLIN, waker, milliseconds(1000));
            if (w == WaitResult::woken) {
                // Cleared before the queue is emptied at the top of the loop. The other way round,
                // a command queued between the two steps would lose its signal and lie until the
                // wait below runs out.
                waker.clear();
                continue;
            }
            if (w == WaitResult::timed_out) continue;
            if (w == WaitResult::failed) {
                reason = "the link failed";
                return any_line;
            }
            ssize_t n = ::recv(s.get(), chunk, sizeof chunk, 0);
            if (n == 0) {
                reason = "the node closed the connection";
                return any_line;
            }
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
                reason = errno_text(errno);
                return any_line;
            }
            for (ssize_t i = 0; i < n; ++i) {
                char c = chunk[i];
                if (c == '\n') {
                    if (!overflow) {
                        if (!buffer.empty() && buffer.back() == '\r') buffer.pop_back();
                        any_line = true;
                        // The text is moved out, so the clear() below is needed to bring buffer
                        // back to a known empty state.
                        report(ClusterEvent::Kind::Line, std::move(buffer));
                    }
                    buffer.clear();
                    overflow = false;
                } else if (!overflow) {
                    buffer += c;
                    if (buffer.size() > opt.max_line) {
                        buffer.clear();
                        overflow = true;  // passed over up to its end
                    }
                }
            }
            // A prompt comes without a newline, so it is looked for in what is left after the last
            // full line. One split over two reads is found once its end arrives. The login goes
            // out once per connection, and clearing buffer keeps the prompt from being glued to
            // the next line.
            if (!logged_in && !overflow && is_login_prompt(clean_line(buffer))) {
                logged_in = true;
                buffer.clear();
                if (!send_all(s.get(), login + "\r\n")) {
                    reason = "the node did not take the login";
                    return any_line;
                }
            }
        }
        return any_line;
    }

    void run() {
        int failures = 0;
        while (!stopping.load()) {
            report(ClusterEvent::Kind::Connecting, node);
            std::string reason;
            Fd s = connect(reason);
            bool held = false;
            if (s) {
                report(ClusterEvent::Kind::Connected, node);
                const auto since = std::chrono::steady_clock::now();
                const bool got_lines = session(s, reason);
                // Both are needed: a node that stays open but never sends a line counts as a
                // failure too. The steady clock keeps a change of the system time out of the
                // measure.
                held = got_lines && std::chrono::steady_clock::now() - since >= opt.stable_session;
                s.reset();
            }
            if (stopping.load()) break;
            failures = held ? 0 : failures + 1;
            // failures is at least 1 when held is false, so the index stays within 0 to 3: the
            // first failure waits backoff[0], the second backoff[1], the fourth and all later ones
            // backoff[3].
            const milliseconds wait = held ? opt.backoff[0] : opt.backoff[std::min(failures, 4) - 1];
            report(ClusterEvent::Kind::Disconnected, reason, wait);
            if (!pause(wait)) break;
        }
    }
};

ClusterClient::ClusterClient(std::string node, std::string login, Callback callback, ClusterOptions options)
    : worker_(std::make_shared<Worker>()) {
    worker_->node = std::move(node);
    worker_->login = std::move(login);
    worker_->callback = std::move(callback);
    worker_->opt = options;
    // The worker holds its own share, so a name look-up that never answers cannot hold up stop().
    std::thread([w = worker_] { w->run(); }).detach();
}

// Does not join the thread; its own share keeps the Worker alive until run() returns.
ClusterClient::~ClusterClient() { stop(); }

void ClusterClient::send(std::string command) {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->queue.push_back(std::move(command));
    }
    worker_->waker.signal();
}

void ClusterClient::stop() {
    {
        std::lock_guard lock(worker_->mutex);  // waits out a callback running now
        worker_->stopping.store(true);
    }
    // Ends a wait in progress, so the worker sees the flag without sitting out its timeout.
    worker_->waker.signal();
}

}  // namespace spots
