// A child process for tests that need a second program beside the one under test: started with
// an argument list (no shell) and extra environment, its stdin, stdout and stderr on pipes.
// POSIX only. The destructor kills a child still running and reaps it.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    // env: variables set (or, with std::nullopt, removed) for the child.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::optional<std::string>>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its stdout (without the newline), or nullopt at end of file or when
    // timeout_ms passed first.
    std::optional<std::string> read_line(int timeout_ms = 10000);
    void write_line(const std::string& line);
    void close_stdin();
    void kill_now();                      // SIGKILL
    int wait(int timeout_ms = 20000);     // exit code; -signal when killed; -1000 on timeout
    std::string stderr_text();            // everything it wrote to stderr (after wait)
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string out_buf_;
    std::optional<int> status_;
};
