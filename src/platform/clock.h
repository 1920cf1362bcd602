// The UTC clock seam: the program asks it for "now" so tests can fix the instant.
#pragma once

#include <chrono>
#include <string>

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::now(); }
};

// A clock that always answers the same instant (tests).
class FixedClock : public Clock {
public:
    explicit FixedClock(std::chrono::system_clock::time_point t) : t_(t) {}
    std::chrono::system_clock::time_point now() const override { return t_; }
    void set(std::chrono::system_clock::time_point t) { t_ = t; }
private:
    std::chrono::system_clock::time_point t_;
};

// "YYYY-MM-DD HH:MM" in UTC.
std::string format_utc_minute(std::chrono::system_clock::time_point t);
