/*
 * Keeps callbook outcomes per account and callsign in two layers: a map for the current run and,
 * when one was given, the log's lookup cache. Reading tries the map first and copies a hit from
 * the cache into it; writing and forgetting go to both. The cache is optional in effect too: its
 * exceptions are swallowed, so a busy log does not stop a lookup.
 */
#include "log/log_callbook.h"

#include "store/lookup_cache.h"

LogCallbook::LogCallbook(std::function<lookup::CallbookAccount()> account, LookupCache* cache)
    : account_(std::move(account)), cache_(cache) {}

std::optional<lookup::ChainOutcome> LogCallbook::kept(const lookup::CallbookAccount& a, const std::string& call,
                                                      std::chrono::system_clock::time_point now, bool* from_log_file) {
    if (from_log_file) *from_log_file = false;
    // A hit here leaves from_log_file false, even if the outcome first came from the log.
    if (auto it = run_.find(_key(a) + "\x1f" + call); it != run_.end()) return it->second;
    if (!cache_) return std::nullopt;
    std::optional<std::string> text;
    try {
        text = cache_->fresh(_key(a), call, now);
    } catch (const std::exception&) {
        return std::nullopt;  // a busy log: ask the services
    }
    if (!text) return std::nullopt;
    std::optional<lookup::ChainOutcome> o = lookup::outcome_from_text(*text);
    if (o) {
        // Remembered for the run, so the next request is answered without reading the log.
        run_[_key(a) + "\x1f" + call] = *o;
        if (from_log_file) *from_log_file = true;
    }
    return o;
}

void LogCallbook::keep(const lookup::CallbookAccount& a, const std::string& call, const lookup::ChainOutcome& o,
                       std::chrono::system_clock::time_point now) {
    // The map is written first, so the outcome is kept for this run even if the cache write
    // throws.
    run_[_key(a) + "\x1f" + call] = o;
    if (!cache_) return;
    try {
        cache_->put(_key(a), call, lookup::outcome_to_text(o), now);
    } catch (const std::exception&) {
        // Kept for this run only; the log is busy or read-only.
    }
}

void LogCallbook::forget(const lookup::CallbookAccount& a, const std::string& call) {
    run_.erase(_key(a) + "\x1f" + call);
    if (!cache_) return;
    try {
        cache_->forget(_key(a), call);
    } catch (const std::exception&) {
    }
}
