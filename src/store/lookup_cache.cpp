#include "store/lookup_cache.h"

#include "store/statement.h"
#include "store/unless_locked.h"

namespace {

long long seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

LookupCache::LookupCache(LogConnection& log) : conn_(log.conn()) {
    try {
        Statement(conn_,
                  "CREATE TABLE IF NOT EXISTS lookup_cache (callbook TEXT NOT NULL, callsign TEXT NOT NULL, "
                  "asked_at INTEGER NOT NULL, answer TEXT NOT NULL, PRIMARY KEY (callbook, callsign))")
            .run();
    } catch (const StoreError&) {
        usable_ = false;  // a read-only or busy log: every answer is asked afresh
    }
}

std::optional<std::string> LookupCache::fresh(const std::string& callbook, const std::string& call,
                                              std::chrono::system_clock::time_point now) {
    if (!usable_) return std::nullopt;
    std::optional<std::string> out;
    // Under another program's lock the call is asked afresh rather than the window waiting.
    store::unless_locked(conn_, [&] {
        Statement st(conn_, "SELECT answer FROM lookup_cache WHERE callbook = ? AND callsign = ? AND asked_at > ? "
                            "AND asked_at <= ?");
        st.bind(1, callbook).bind(2, call).bind(3, seconds(now) - kLookupCacheDays * 86400LL).bind(4, seconds(now));
        if (st.step()) out = st.column_text(0);
    });
    return out;
}

void LookupCache::put(const std::string& callbook, const std::string& call, const std::string& answer,
                      std::chrono::system_clock::time_point now) {
    if (!usable_) return;
    // A cache: under another program's lock the answer is not kept (it is asked again later).
    store::unless_locked(conn_, [&] {
        Statement st(conn_,
                     "INSERT OR REPLACE INTO lookup_cache (callbook, callsign, asked_at, answer) VALUES (?, ?, ?, ?)");
        st.bind(1, callbook).bind(2, call).bind(3, seconds(now)).bind(4, answer);
        st.run();
    });
}

void LookupCache::forget(const std::string& callbook, const std::string& call) {
    if (!usable_) return;
    // Under the lock the old answer stays (the refreshed answer's put() replaces it).
    store::unless_locked(conn_, [&] {
        Statement st(conn_, "DELETE FROM lookup_cache WHERE callbook = ? AND callsign = ?");
        st.bind(1, callbook).bind(2, call);
        st.run();
    });
}
