// What the contact form's lookup keeps between lookups: the callbook sessions its workers share,
// the answers of this run and of the last seven days (the lookup cache in the log file), and
// the zones a callbook gave for the call in the form. UI thread; the sessions are locked.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "lookup/callbook_client.h"
#include "lookup/lookup_chain.h"

class LookupCache;

struct CallbookZones {
    std::string call;
    int cq_zone = 0, itu_zone = 0;
};

class LogCallbook {
public:
    // account: the chosen callbook and its login, read at each lookup (the station settings).
    LogCallbook(std::function<lookup::CallbookAccount()> account, LookupCache* cache);

    lookup::CallbookAccount account() const { return account_ ? account_() : lookup::CallbookAccount{}; }
    std::shared_ptr<lookup::CallbookSessions> sessions() const { return sessions_; }

    // A kept answer for the call from this run or the last seven days; `from_log_file` tells which.
    std::optional<lookup::ChainOutcome> kept(const lookup::CallbookAccount& a, const std::string& call,
                                             std::chrono::system_clock::time_point now, bool* from_log_file);
    void keep(const lookup::CallbookAccount& a, const std::string& call, const lookup::ChainOutcome& o,
              std::chrono::system_clock::time_point now);
    void forget(const lookup::CallbookAccount& a, const std::string& call);

    std::optional<CallbookZones> zones;  // of the last applied callbook answer

private:
    static std::string _key(const lookup::CallbookAccount& a) { return lookup::callbook_name(a.kind); }
    std::function<lookup::CallbookAccount()> account_;
    LookupCache* cache_;
    std::shared_ptr<lookup::CallbookSessions> sessions_ = std::make_shared<lookup::CallbookSessions>();
    std::map<std::string, lookup::ChainOutcome> run_;  // callbook name + "\x1f" + call
};
