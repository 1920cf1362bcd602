// The long-lived link to a DX cluster node (telnet): one worker thread that connects, answers
// the login prompt with the operator's call, hands every complete line to a callback, sends the
// operator's commands, and reconnects with back-off (after three failures at most one attempt a
// minute). Every wait is bounded and watches the wake-up, so stop() returns at once whatever the
// node does; no callback runs after stop() returns.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace spots {

struct ClusterOptions {
    std::chrono::milliseconds connect_timeout{10000};
    // Waits after the 1st, 2nd, 3rd and every later failure in a row: never more than one
    // attempt a minute after three failures. A connection is a failure unless it held for
    // stable_session (a node that answers and hangs up at once is tried no more often than
    // one that refuses); after one that held, the count starts again.
    std::chrono::milliseconds backoff[4] = {std::chrono::seconds(5), std::chrono::seconds(15),
                                            std::chrono::seconds(60), std::chrono::seconds(60)};
    std::chrono::milliseconds stable_session{std::chrono::seconds(60)};
    size_t max_line = 4096;  // a longer line is passed over
};

struct ClusterEvent {
    enum class Kind { Connecting, Connected, Line, Disconnected };
    Kind kind;
    std::string text;  // the line (Line), the node (Connecting, Connected) or the reason (Disconnected)
    std::chrono::milliseconds retry_in{0};  // Disconnected: the wait before the next attempt
};

class ClusterClient {
public:
    using Callback = std::function<void(ClusterEvent)>;  // on the worker thread

    // Starts the worker at once; `node` is host:port, `login` the call sent at the prompt.
    ClusterClient(std::string node, std::string login, Callback callback, ClusterOptions options = {});
    ~ClusterClient();
    ClusterClient(const ClusterClient&) = delete;
    ClusterClient& operator=(const ClusterClient&) = delete;

    // Queues a command line for the node (sent when connected; "\r\n" added). Any thread.
    void send(std::string command);
    // Ends the link. The worker may still be in a name look-up; it then ends by itself later,
    // silent. Any thread but the worker's; idempotent.
    void stop();

    struct Worker;

private:
    std::shared_ptr<Worker> worker_;
};

}  // namespace spots
