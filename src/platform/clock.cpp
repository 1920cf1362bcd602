/*
 * Breaks a time point down to UTC calendar fields and prints them; seconds are dropped, not
 * rounded, so 09:41:59 prints 09:41.
 */
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

std::string format_utc_minute(std::chrono::system_clock::time_point t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    return buf;
}
