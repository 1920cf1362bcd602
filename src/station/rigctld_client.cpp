// The rigctld worker: connection, polling, back-off.
#include "station/rigctld_client.h"

#include "station/socket_compat.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "station/socket_util.h"
#include "station/station_settings.h"

using namespace station_net;
using std::chrono::milliseconds;

namespace {

constexpr size_t kMaxLine = 256;  // longer is not rigctld talking

std::string seconds_text(milliseconds ms) {
    // Whole seconds read as seconds: 2000 gives "2 s", while 1500 gives "1500 ms".
    if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000) + " s";
    return std::to_string(ms.count()) + " ms";
}

std::string connect_error_text(int err) {
    switch (err) {
    case ECONNREFUSED: return "connection refused";
    case ENETUNREACH: return "network unreachable";
    case EHOSTUNREACH: return "host unreachable";
    case ETIMEDOUT: return "no answer to the connection";
    default: {
        std::string t = errno_text(err);
        // The system's text starts with a capital; lowering it matches the fixed texts above, as
        // these reasons are also used in mid-sentence style.
        if (!t.empty() && t[0] >= 'A' && t[0] <= 'Z') t[0] = char(t[0] - 'A' + 'a');
        return t;
    }
    }
}

}  // namespace

namespace {

// One name lookup, shared by the worker and the lookup thread (whichever lets go last frees it).
struct Lookup {
    // Guards done, rc and result while the lookup thread may still write them. Once done is true
    // the thread no longer touches them.
    std::mutex mutex;
    bool done = false;
    int rc = 0;
    // Freed by the destructor, so the addresses stay valid just as long as someone holds the
    // shared pointer. connect_to keeps one while it walks the list.
    addrinfo* result = nullptr;
    Waker ready;
    ~Lookup() {
        if (result) freeaddrinfo(result);
    }
};

}  // namespace

// The state and loop of the worker thread. run() connects, polls and reports; stop() touches just
// stopping and waker from outside, which is why the other members need no lock. The lookup thread
// is given copies and a Lookup, not this object, because it may outlive it.
struct RigctldClient::Worker {
    std::string address;
    Callback callback;
    RigctldOptions opt;
    std::atomic<bool> stopping{false};
    Waker waker;

    // Lets the first reading through even when it equals a default RigReading.
    bool have_last = false;
    RigReading last;
    std::string buffer;  // bytes received and not yet read as lines
    std::shared_ptr<Lookup> inflight;  // the name lookup started last

    void report(RigReading r) {
        if (stopping.load()) return;
        // Polling repeats the same answer many times a second and a failing link repeats the same
        // error, so a reading equal to the last one is dropped here and the callback sees changes.
        if (have_last && r == last) return;
        have_last = true;
        last = r;
        callback(std::move(r));
    }

    // Sleeps, unless stop() wakes it. False when stopping.
    bool pause(milliseconds ms) {
        if (stopping.load()) return false;
        // With no descriptor to watch, wait_for sleeps on the waker alone.
        wait_for(-1, 0, waker, ms);
        return !stopping.load();
    }

    // The addresses of hp: a numeric address at once; a name on a lookup thread of its own,
    // waited for at most the connection time-out (or until stop()). Null with err set otherwise.
    std::shared_ptr<Lookup> resolve(const HostPort& hp, std::string& err) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // AI_NUMERICHOST makes getaddrinfo refuse names without asking a name server, so this
        // first call can run on the worker thread. The flag is taken off below for the real
        // lookup.
        hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
        const std::string port = std::to_string(hp.port);
        auto numeric = std::make_shared<Lookup>();
        if (getaddrinfo(hp.host.c_str(), port.c_str(), &hints, &numeric->result) == 0 && numeric->result)
            return numeric;
        hints.ai_flags = AI_NUMERICSERV;
        // A lookup still waiting on its name server from an earlier try is waited for again
        // rather than joined by another.
        bool still_waiting = false;
        // Waiting again on the old lookup gives the right host because run() passes the same hp on
        // each try. Without this check, a silent name server would gain another stuck thread with
        // every reconnect.
        if (inflight) {
            std::lock_guard<std::mutex> lock(inflight->mutex);
            still_waiting = !inflight->done;
        }
        if (!still_waiting) {
            inflight = std::make_shared<Lookup>();
            auto how = opt.resolve;
            // All captures are copies: the thread is detached and may still run after the worker
            // has gone, so it must not reach into opt or hp. The shared pointer keeps the Lookup
            // alive for it.
            std::thread([lookup = inflight, how, host = hp.host, port, hints] {
                addrinfo* out = nullptr;
                const int rc =
                    how ? how(host, port, hints, &out) : getaddrinfo(host.c_str(), port.c_str(), &hints, &out);
                {
                    std::lock_guard<std::mutex> lock(lookup->mutex);
                    lookup->rc = rc;
                    lookup->result = out;
                    lookup->done = true;
                }
                // Signalled after done is set and the lock released, so a waiter that wakes finds
                // the answer in place.
                lookup->ready.signal();
            }).detach();
        }
        // A pointer of its own is needed because inflight is reset below while this Lookup's mutex
        // is still locked; without it the mutex could be destroyed under the lock.
        std::shared_ptr<Lookup> lookup = inflight;
        WaitResult w = wait_for(lookup->ready.fd(), POLLIN, waker, opt.connect_timeout);
        // stop() was called. err stays empty, which does no harm because run() checks stopping
        // before it reports.
        if (w == WaitResult::woken) return nullptr;
        std::lock_guard<std::mutex> lock(lookup->mutex);
        // done decides, not the wait result, so an answer that lands just as the time runs out
        // still counts.
        if (!lookup->done) {
            err = "no answer from the name server for " + hp.host + " within " + seconds_text(opt.connect_timeout);
            return nullptr;
        }
        inflight.reset();  // answered: the next try asks afresh
        if (lookup->rc != 0 || !lookup->result) {
            err = "cannot find host " + hp.host;
            return nullptr;
        }
        return lookup;
    }

    Fd connect_to(const HostPort& hp, std::string& err) {
        std::shared_ptr<Lookup> found = resolve(hp, err);
        if (!found) return Fd();
        addrinfo* res = found->result;
        err = "connection refused";
        // Each address gets the full connection time-out: two silent ones at 2000 ms take about 4
        // s before the try fails. err keeps the reason of the last one.
        for (addrinfo* a = res; a && !stopping.load(); a = a->ai_next) {
            Fd s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
            if (!s) {
                err = connect_error_text(errno);
                continue;
            }
            set_nonblocking(s.get());
            // The commands are two bytes long; without TCP_NODELAY the system may hold them back
            // to fill a larger packet.
            int one = 1;
            ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (::connect(s.get(), a->ai_addr, a->ai_addrlen) == 0) return s;
            if (errno != EINPROGRESS) {
                err = connect_error_text(errno);
                continue;
            }
            WaitResult w = wait_for(s.get(), POLLOUT, waker, opt.connect_timeout);
            if (w == WaitResult::woken) return Fd();
            if (w == WaitResult::timed_out) {
                err = "no answer to the connection within " + seconds_text(opt.connect_timeout);
                continue;
            }
            // A refused connection also makes the socket ready, so the real result is read from
            // SO_ERROR.
            int so = 0;
            socklen_t len = sizeof so;
            if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &so, &len) != 0) so = errno;
            if (so == 0) return s;
            err = connect_error_text(so);
        }
        return Fd();
    }

    bool send_all(int fd, std::string_view data, std::string& err) {
        auto deadline = std::chrono::steady_clock::now() + opt.reply_timeout;
        while (!data.empty()) {
            ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n > 0) {
                data.remove_prefix(size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Worked out afresh on each turn, so a peer that takes the data in small pieces
                // cannot stretch the total time.
                auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
                WaitResult w = wait_for(fd, POLLOUT, waker, std::max(left, milliseconds(0)));
                if (w == WaitResult::woken) return false;
                if (w == WaitResult::timed_out) {
                    err = "no reply within " + seconds_text(opt.reply_timeout);
                    return false;
                }
                continue;
            }
            err = "connection closed by rigctld";
            return false;
        }
        return true;
    }

    // Sends `command` and reads `count` reply lines, all within the reply time-out. A first
    // line "RPRT n" ends the reply early (that is rigctld's error answer).
    bool ask(int fd, std::string_view command, size_t count, std::vector<std::string>& lines,
             std::string& err) {
        lines.clear();
        buffer.clear();  // nothing unasked-for belongs to this reply
        if (!send_all(fd, command, err)) return false;
        // Started after the command has gone out; send_all ran against a deadline of its own.
        auto deadline = std::chrono::steady_clock::now() + opt.reply_timeout;
        for (;;) {
            size_t nl;
            while (lines.size() < count && (nl = buffer.find('\n')) != std::string::npos) {
                std::string line = buffer.substr(0, nl);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                buffer.erase(0, nl + 1);
                // An error answer is one line even where two are expected. Waiting for the second
                // line of a refused `m` would run into the time-out and hide the real reason.
                bool rprt = line.rfind("RPRT ", 0) == 0;
                lines.push_back(std::move(line));
                if (rprt) return true;
            }
            if (lines.size() == count) return true;
            // Whole lines have been taken out by now, so this measures the unfinished one and
            // keeps the buffer from growing without end.
            if (buffer.size() > kMaxLine) {
                err = "unexpected reply (a line of more than " + std::to_string(kMaxLine) + " bytes)";
                return false;
            }
            auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            WaitResult w = wait_for(fd, POLLIN, waker, std::max(left, milliseconds(0)));
            if (w == WaitResult::woken) return false;
            if (w == WaitResult::timed_out) {
                err = "no reply within " + seconds_text(opt.reply_timeout);
                return false;
            }
            char chunk[512];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                buffer.append(chunk, size_t(n));
            } else if (n == 0) {
                err = "connection closed by rigctld";
                return false;
            } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                err = errno == ECONNRESET ? "connection closed by rigctld" : connect_error_text(errno);
                return false;
            }
        }
    }

    // One round of `f` and `m`; fills r or err.
    bool poll_once(int fd, RigReading& r, std::string& err) {
        std::vector<std::string> lines;
        if (!ask(fd, "f\n", 1, lines, err)) return false;
        std::string hz;
        // ask() returned true for a count of one, so there is a first line; it may be an "RPRT"
        // error, which the parser has to turn down.
        RigctldReply fr = parse_frequency_reply(lines.at(0), hz);
        if (!fr.ok) {
            err = fr.error;
            return false;
        }
        if (!ask(fd, "m\n", 2, lines, err)) return false;
        std::string mode;
        RigctldReply mr = parse_mode_reply(lines.at(0), lines.size() > 1 ? lines[1] : "", mode);
        if (!mr.ok) {
            err = mr.error;
            return false;
        }
        // r is filled after both replies have parsed, so a round that fails halfway leaves it
        // untouched. A frequency that cannot be formatted shows as blank while the link still
        // counts as connected.
        r.connected = true;
        r.frequency_mhz = format_frequency_mhz(hz).value_or("");
        r.rig_mode = mode;
        r.reason.clear();
        return true;
    }

    void run() {
        auto hp = parse_host_port(address);
        if (!hp) {
            report({false, "", "", "\"" + address + "\" is not host:port"});
            // A bad address will not mend itself, so there is nothing to retry. The thread just
            // sleeps, an hour at a time, until stop() wakes it.
            while (pause(std::chrono::hours(1))) {
            }
            return;
        }
        milliseconds backoff = opt.backoff_first;
        while (!stopping.load()) {
            std::string err;
            Fd s = connect_to(*hp, err);
            if (stopping.load()) return;
            if (s) {
                for (;;) {
                    RigReading r;
                    if (!poll_once(s.get(), r, err)) break;
                    // Reset after a full round of answers, not after a mere connect, so a peer
                    // that accepts and then stalls still meets growing pauses.
                    backoff = opt.backoff_first;
                    report(r);
                    if (!pause(opt.poll_interval)) return;
                }
                if (stopping.load()) return;
            }
            report({false, "", "", err});
            if (!pause(backoff)) return;
            // With the default options the pauses run 1, 2, 4, 8 and then 10 s.
            backoff = std::min(backoff * 2, opt.backoff_max);
        }
    }
};

RigctldClient::RigctldClient(std::string address, Callback on_reading, RigctldOptions options)
    : worker_(std::make_shared<Worker>()) {
    worker_->address = std::move(address);
    worker_->callback = std::move(on_reading);
    worker_->opt = options;
    // The thread starts last, once address, callback and opt are set, because run() reads them
    // without a lock. It holds its own shared pointer to the Worker.
    thread_ = std::thread([w = worker_] { w->run(); });
}

RigctldClient::~RigctldClient() { stop(); }

void RigctldClient::stop() {
    // The flag goes up before the signal, so a woken worker sees it. The waker is not cleared
    // afterwards, so any later wait also returns at once. A second call finds nothing to join.
    worker_->stopping.store(true);
    worker_->waker.signal();
    if (thread_.joinable()) thread_.join();
}
