// The sessions with the chosen callbook and one look-up through them: QRZ.com XML (a session
// key that every reply renews) and HamQTH (a session id valid one hour). A worker calls look_up;
// the session state is shared between workers under a mutex. The requests go through the fetch
// the caller hands in (the program's HTTPS GET), so the rules here are tested against real
// servers on the loopback and any clock.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "lookup/callbook.h"

namespace lookup {

// Who asks which callbook where; copied from the settings when a look-up starts.
struct CallbookAccount {
    Callbook kind = Callbook::UsOnly;
    std::string user, password;
    std::string qrz_url, hamqth_url;
    std::string agent;  // our program name and version, sent to both services
};

// The body of a 2xx reply of one GET; throws (HttpError) on failure.
using CallbookFetch = std::function<std::string(const std::string& url)>;

struct CallbookAnswer {
    std::optional<CallbookRecord> record;
    CallbookProblem problem = CallbookProblem::None;
    std::string message;  // the plain text for the operator when there is no record, or a note beside one
    std::string count, sub_exp;  // QRZ.com: lookups left and the subscription's expiry, when told
};

class CallbookSessions {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    explicit CallbookSessions(Now now = [] { return std::chrono::steady_clock::now(); });

    // Asks the account's callbook for call (already its base form). Logs in when there is no
    // session, when HamQTH's is about to run out, and once more when the service says the session
    // ended. Throws what the fetch throws and CallbookError for a reply that is not the service's.
    CallbookAnswer look_up(const CallbookAccount& account, const std::string& call, const CallbookFetch& fetch);

    // Forgets the sessions (the account changed).
    void reset();

    static constexpr std::chrono::minutes kHamQthSession{60};
    static constexpr std::chrono::minutes kHamQthRenewal{55};  // renew before the hour runs out

private:
    CallbookAnswer _qrz(const CallbookAccount& a, const std::string& call, const CallbookFetch& fetch);
    CallbookAnswer _hamqth(const CallbookAccount& a, const std::string& call, const CallbookFetch& fetch);

    Now now_;
    std::mutex mutex_;
    std::string qrz_key_, qrz_user_;
    std::string hamqth_id_, hamqth_user_;
    std::chrono::steady_clock::time_point hamqth_since_{};
};

}  // namespace lookup
