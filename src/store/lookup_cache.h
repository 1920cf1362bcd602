// The callbook answers kept in the log file: one row per callbook and call, with the time it was
// asked, so a call is asked again only after kLookupCacheDays (or when the operator refreshes).
// UI thread only, on the program's connection; the answer itself is opaque text to the store.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "store/connection.h"

inline constexpr int kLookupCacheDays = 7;

class LookupCache {
public:
    // Creates its table when missing; on a log that cannot be written the cache keeps nothing.
    explicit LookupCache(LogConnection& log);

    // The stored answer of (callbook, call) asked at most kLookupCacheDays before now.
    std::optional<std::string> fresh(const std::string& callbook, const std::string& call,
                                     std::chrono::system_clock::time_point now);
    void put(const std::string& callbook, const std::string& call, const std::string& answer,
             std::chrono::system_clock::time_point now);
    void forget(const std::string& callbook, const std::string& call);

private:
    sqlite3* conn_;
    bool usable_ = true;
};
