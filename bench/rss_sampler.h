// The process's resident memory for the benchmarks that report what a job adds: read from
// /proc/self/status (Linux), sampled every millisecond on a thread of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// Resident memory of the process now (VmRSS), in MB.
inline double rss_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Samples the resident memory every millisecond while alive; added() is the peak above the start.
class RssSampler {
public:
    RssSampler() : base_(rss_mb()), peak_(base_), thread_([this] {
        while (!done_) {
            peak_ = std::max(peak_.load(), rss_mb());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    ~RssSampler() { stop(); }
    double added() {
        stop();
        return peak_ - base_;
    }

private:
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double base_;
    std::atomic<double> peak_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};
