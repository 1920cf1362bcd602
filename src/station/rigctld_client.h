// The long-lived link to rigctld: one worker thread that connects over TCP, asks `f` and `m`
// ten times a second while connected (so the form follows the dial at once), reconnects with
// back-off and reports each change through a callback run on the worker thread. The worker
// holds only its own data; every wait is bounded and stop() wakes it, so a rigctld that accepts
// and then stalls never holds up the caller. A host name is looked up on a thread of its own
// that nobody waits for, so a name server that never answers holds up neither the link (a
// bounded wait) nor stop().
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "station/rig.h"

struct addrinfo;

struct RigctldOptions {
    std::chrono::milliseconds poll_interval{100};     // between two rounds of `f` and `m`
    std::chrono::milliseconds reply_timeout{2000};    // a reply not complete by then is a failure
    std::chrono::milliseconds connect_timeout{2000};
    std::chrono::milliseconds backoff_first{1000};    // wait after the first failure, doubled
    std::chrono::milliseconds backoff_max{10000};     // up to this
    // Looks up a host name as getaddrinfo does (the default); tests put a resolver of their own
    // here. Runs on a detached thread, which may outlive the client.
    std::function<int(const std::string& host, const std::string& port, const addrinfo& hints, addrinfo** out)>
        resolve;
};

class RigctldClient {
public:
    // Called on the worker thread with each new state: the first result, every change of
    // frequency or mode while connected, and every change of the connection state or reason.
    // The owner posts it to the UI thread (a tk::Poster closure); it must not call stop().
    using Callback = std::function<void(RigReading)>;

    // Starts the worker at once. `address` is host:port; one that does not parse is reported
    // as a failure and the worker waits for stop().
    RigctldClient(std::string address, Callback on_reading, RigctldOptions options = {});
    ~RigctldClient();  // stop()
    RigctldClient(const RigctldClient&) = delete;
    RigctldClient& operator=(const RigctldClient&) = delete;

    // Ends the worker and waits for it (well under 100 ms: every wait watches the wake-up).
    // No callback runs after stop() returns. Any thread but the worker's own; idempotent.
    void stop();

private:
    struct Worker;
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};
