// Running an outside program (tqsl, a helper) with an argument list, never through a shell: each
// argument reaches the program as one word whatever it holds. Its standard output and error are
// collected together; a cancel signal ends it. Blocking: call it on a worker. POSIX half in
// process_linux.cpp, Windows half in process_win.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace process {

// Set from any thread to end the program a run() is waiting on. One signal per run.
class CancelSignal {
public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;
    void cancel();
    bool cancelled() const;
    struct Impl;
    Impl& impl() { return *impl_; }
private:
    std::unique_ptr<Impl> impl_;
};

struct Result {
    bool started = false;    // false: the program could not be started (error says why)
    bool cancelled = false;  // ended by the cancel signal
    int exit_code = -1;      // the program's exit status; -1 when it did not exit by itself
    std::string output;      // standard output and standard error, as they came
    std::string error;
};

// Runs argv[0] (a path, or a name looked up on PATH) with argv[1..]; `input` is written to its
// standard input, which is then closed. Waits for it to end or for `cancel`.
Result run(const std::vector<std::string>& argv, const std::string& input = {},
           CancelSignal* cancel = nullptr);

// The full path of an executable `name` on PATH, "" when there is none.
std::string find_on_path(const std::string& name);

}  // namespace process
