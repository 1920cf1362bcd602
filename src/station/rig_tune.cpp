/*
 * Turns a spot's mode and frequency into rigctld commands and sends them over a connection opened
 * for that one tune. rig_tune_request fills a plain request from the station settings; tune_rig
 * carries it out and blocks while Link holds the socket, the unread bytes and the deadline.
 * Connecting, both commands and a possible second connection all draw on that one deadline. Errors
 * travel as text, and an empty string means success.
 */
#include "station/rig_tune.h"

#include "station/socket_compat.h"

#include <cerrno>
#include <cmath>
#include <memory>


#include "platform/text.h"
#include "station/socket_util.h"
#include "station/station_settings.h"

using namespace station_net;
using std::chrono::milliseconds;

std::string rig_mode_for_spot(const std::string& spot_mode, double khz, bool data_mode_packet) {
    const std::string m = text::upper_ascii(spot_mode);
    if (m == "CW") return "CW";
    // The generic names follow the frequency: 14200 kHz gives USB, 7100 gives LSB and exactly
    // 10000 gives USB. A spot that names its sideband keeps it at any frequency.
    if (m == "SSB" || m == "PHONE") return khz >= 10000 ? "USB" : "LSB";
    if (m == "USB" || m == "LSB" || m == "FM" || m == "AM") return m;
    if (m == "RTTY") return "RTTY";
    if (m.empty()) return "";
    return data_mode_packet ? "PKTUSB" : "USB";  // FT8, FT4 and the other data modes
}

RigTuneRequest rig_tune_request(const StationSettings& st, const std::string& spot_mode, double khz) {
    RigTuneRequest r;
    r.address = st.rig_address;
    // Rounded, not truncated, because the product may land a hair below the whole hertz. 14074.5
    // kHz becomes 14074500.
    r.frequency_hz = std::llround(khz * 1000.0);
    r.mode = rig_mode_for_spot(spot_mode, khz, st.data_mode);
    // The passband goes by the spot's mode because r.mode cannot tell data from voice: with
    // data_mode off, FT8 becomes "USB" just as a phone spot may, yet it must get passband_data. An
    // empty mode leaves the passband at 0, and tune_rig then sends no mode.
    const std::string m = text::upper_ascii(spot_mode);
    if (r.mode == "CW") r.passband_hz = st.passband_cw;
    else if (m == "SSB" || m == "PHONE" || m == "USB" || m == "LSB" || m == "FM" || m == "AM") r.passband_hz = st.passband_phone;
    else if (!r.mode.empty()) r.passband_hz = st.passband_data;
    return r;
}

namespace {

struct Link {
    Fd fd;
    Waker waker;
    std::string buffer;
    // Set once by tune_rig and not renewed on a reconnect, so a second attempt gets just the time
    // that remains.
    std::chrono::steady_clock::time_point started, deadline;
    bool dropped = false;  // the daemon closed or reset the connection

    milliseconds left() const {
        auto ms = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        return ms.count() > 0 ? ms : milliseconds(0);
    }
    bool send(const std::string& s) {
        std::string_view rest = s;
        while (!rest.empty()) {
            // The socket is non-blocking and may take part of the text; the remainder is sent once
            // POLLOUT reports room.
            ssize_t n = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n > 0) {
                rest.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR)) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (wait_for(fd.get(), POLLOUT, waker, left()) != WaitResult::ready) return false;
                continue;
            }
            // tune_rig reconnects on this flag, so other send errors must leave it false.
            dropped = n < 0 && (errno == ECONNRESET || errno == EPIPE);
            return false;
        }
        return true;
    }
    // One reply line, "" when none came in time; `why` then says what happened instead.
    std::string line(std::string& why) {
        while (true) {
            // Bytes already held are searched before any wait, since one recv may bring more than
            // a line. What follows the newline stays for the next call.
            if (size_t nl = buffer.find('\n'); nl != std::string::npos) {
                std::string l = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                return std::string(text::trim_ascii(l));
            }
            if (wait_for(fd.get(), POLLIN, waker, left()) != WaitResult::ready) {
                why = "no answer within " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(deadline - started).count()) + " s";
                return "";
            }
            char chunk[256];
            ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                why = n == 0 ? "rigctld closed the connection" : errno_text(errno);
                dropped = n == 0 || errno == ECONNRESET;
                return "";
            }
            buffer.append(chunk, static_cast<size_t>(n));
            if (buffer.size() > 4096) return "";
        }
    }
};

}  // namespace

std::string tune_rig(const RigTuneRequest& r) {
    std::optional<HostPort> hp = parse_host_port(r.address);
    if (!hp) return "the rigctld address " + r.address + " is not host:port";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    if (getaddrinfo(hp->host.c_str(), std::to_string(hp->port).c_str(), &hints, &res) != 0 || !res)
        return "cannot find host " + hp->host;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(res, freeaddrinfo);
    Link link;
    link.started = std::chrono::steady_clock::now();
    link.deadline = link.started + r.timeout;
    auto open = [&]() -> std::string {
        // Clears what an earlier connection left behind: old bytes would be read as the answer to
        // a new command, and a stale flag would misreport the new link as dropped.
        link.fd.reset();
        link.buffer.clear();
        link.dropped = false;
        std::string err = "connection refused";
        for (addrinfo* a = res; a; a = a->ai_next) {
            Fd s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
            if (!s) continue;
            set_nonblocking(s.get());
            if (::connect(s.get(), a->ai_addr, a->ai_addrlen) != 0) {
                if (errno != EINPROGRESS) {
                    err = errno_text(errno);
                    continue;
                }
                if (wait_for(s.get(), POLLOUT, link.waker, link.left()) != WaitResult::ready) {
                    err = "no answer from rigctld";
                    continue;
                }
                // POLLOUT says that the connect has finished, not that it worked; SO_ERROR holds
                // the outcome.
                int so = 0;
                socklen_t len = sizeof so;
                ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &so, &len);
                if (so != 0) {
                    err = errno_text(so);
                    continue;
                }
            }
            link.fd = std::move(s);
            return "";
        }
        return err;
    };
    auto ask = [&](const std::string& command, const char* what) -> std::string {
        if (!link.send(command + "\n")) return std::string("rigctld did not take the ") + what;
        std::string why;
        const std::string reply = link.line(why);
        if (reply.empty()) return std::string("no answer from rigctld to the ") + what + " (" + why + ")";
        if (reply != "RPRT 0") return std::string("rigctld refused the ") + what + " (" + reply + ")";
        return "";
    };
    // rigctld now and then resets a new connection before it answers; the frequency is asked
    // once more on a fresh one (setting it twice does no harm).
    for (int attempt = 0;; ++attempt) {
        if (std::string e = open(); !e.empty()) return e;
        std::string e = ask("F " + std::to_string(r.frequency_hz), "frequency");
        if (e.empty()) break;
        // A second attempt needs a dropped connection and time left. A refusal or a time-out is
        // returned at once, and so is a second drop.
        if (!link.dropped || attempt > 0 || link.left().count() == 0) return e;
    }
    // rigctld has accepted the frequency by now, so an error from here on reports a tune that was
    // half carried out.
    if (!r.mode.empty())
        if (std::string e = ask("M " + r.mode + " " + std::to_string(r.passband_hz), "mode"); !e.empty()) return e;
    return "";
}
