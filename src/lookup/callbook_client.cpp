/*
 * Runs one callbook look-up as a short dialogue: take the stored session, log in if there is none,
 * ask for the call, and log in and ask once more if the service says the session ended. The
 * sessions are shared under mutex_, but each look-up works on its own copy, so the lock is not
 * held during a fetch. QRZ.com's key is stored after a call reply, HamQTH's id at login together
 * with its start time. Problems the service reports come back in CallbookAnswer, while exceptions
 * from the fetch or the parsers pass through.
 */
#include "lookup/callbook_client.h"

namespace lookup {

CallbookSessions::CallbookSessions(Now now) : now_(std::move(now)) {}

// look_up notices a changed user name by itself but not a changed password, so that change needs
// this call. The user names may stay: an empty key or id is enough to force a login.
void CallbookSessions::reset() {
    std::lock_guard lock(mutex_);
    qrz_key_.clear();
    hamqth_id_.clear();
}

CallbookAnswer CallbookSessions::look_up(const CallbookAccount& account, const std::string& call,
                                         const CallbookFetch& fetch) {
    switch (account.kind) {
        case Callbook::Qrz: return _qrz(account, call, fetch);
        case Callbook::HamQth: return _hamqth(account, call, fetch);
        case Callbook::UsOnly: break;
    }
    return {};
}

CallbookAnswer CallbookSessions::_qrz(const CallbookAccount& a, const std::string& call, const CallbookFetch& fetch) {
    std::string key;
    {
        std::lock_guard lock(mutex_);
        if (qrz_user_ != a.user) qrz_key_.clear(), qrz_user_ = a.user;
        key = qrz_key_;
    }
    CallbookAnswer out;
    auto login = [&]() -> bool {
        QrzReply r = parse_qrz(fetch(qrz_login_address(a.qrz_url, a.user, a.password, a.agent)));
        out.count = r.count, out.sub_exp = r.sub_exp;
        if (r.key.empty()) {
            out.problem = r.problem == CallbookProblem::None ? CallbookProblem::BadLogin : r.problem;
            out.message = "QRZ.com: " + (r.error.empty() ? std::string("the login gave no session key") : r.error);
            return false;
        }
        key = r.key;
        return true;
    };
    if (key.empty() && !login()) return out;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QrzReply r = parse_qrz(fetch(qrz_call_address(a.qrz_url, key, call)));
        // A reply that leaves these out must not wipe the values the login gave.
        if (!r.count.empty()) out.count = r.count;
        if (!r.sub_exp.empty()) out.sub_exp = r.sub_exp;
        // Only the first attempt may renew. A second SessionExpired falls through to the message
        // below, so one look-up makes at most two logins and two call requests.
        if (r.problem == CallbookProblem::SessionExpired && attempt == 0) {
            if (!login()) break;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            qrz_key_ = r.key.empty() ? std::string() : r.key;  // every reply carries the key to use next
        }
        out.problem = r.problem;
        if (r.record) {
            out.problem = CallbookProblem::None;
            if (r.record->grid.empty())
                out.message = "QRZ.com gives " + call + " without a grid" +
                              (r.message.empty() ? std::string(" (a subscription is required for the full record)")
                                                 : " (" + r.message + ")");
            out.record = std::move(r.record);
        } else if (r.problem == CallbookProblem::NotFound) {
            out.message = "QRZ.com: Not found: " + call;
        } else if (r.problem == CallbookProblem::SessionExpired) {
            out.message = "QRZ.com: the session could not be renewed" + (r.error.empty() ? "" : " (" + r.error + ")");
        } else {
            out.message = "QRZ.com: " + (r.error.empty() ? std::string("no record in the reply") : r.error);
        }
        return out;
    }
    {
        // Reached only when the login after an expired session was refused: out holds that login's
        // problem, and the dead key is dropped so that the next look-up starts with a login.
        std::lock_guard lock(mutex_);
        qrz_key_.clear();
    }
    return out;
}

CallbookAnswer CallbookSessions::_hamqth(const CallbookAccount& a, const std::string& call,
                                         const CallbookFetch& fetch) {
    std::string id;
    const auto now = now_();
    {
        std::lock_guard lock(mutex_);
        if (hamqth_user_ != a.user) hamqth_id_.clear(), hamqth_user_ = a.user;
        // Age counts from the login, not from the last use: after a login at 12:00, a look-up at
        // 12:54 uses the id and one at 12:55 logs in first.
        if (!hamqth_id_.empty() && now - hamqth_since_ >= kHamQthRenewal) hamqth_id_.clear();
        id = hamqth_id_;
    }
    CallbookAnswer out;
    auto login = [&]() -> bool {
        HamQthReply r = parse_hamqth(fetch(hamqth_login_address(a.hamqth_url, a.user, a.password)));
        if (r.session_id.empty()) {
            out.problem = r.problem == CallbookProblem::None ? CallbookProblem::BadLogin : r.problem;
            out.message = "HamQTH: " + (r.error.empty() ? std::string("the login gave no session") : r.error);
            return false;
        }
        id = r.session_id;
        // Locked only after the fetch. mutex_ is not recursive, so login must not be called with
        // it held.
        std::lock_guard lock(mutex_);
        hamqth_id_ = id;
        hamqth_since_ = now_();
        return true;
    };
    if (id.empty() && !login()) return out;
    for (int attempt = 0; attempt < 2; ++attempt) {
        HamQthReply r = parse_hamqth(fetch(hamqth_call_address(a.hamqth_url, id, call, a.agent)));
        if (r.problem == CallbookProblem::SessionExpired && attempt == 0) {
            if (!login()) return out;
            continue;
        }
        out.problem = r.problem;
        if (r.record) {
            out.problem = CallbookProblem::None;
            out.record = std::move(r.record);
        } else {
            out.message = "HamQTH: " + (r.error.empty() ? std::string("no record in the reply") : r.error);
        }
        // Tests r.problem because out.problem is None when a record came along.
        if (r.problem == CallbookProblem::SessionExpired) {
            std::lock_guard lock(mutex_);
            hamqth_id_.clear();
        }
        return out;
    }
    return out;
}

}  // namespace lookup
