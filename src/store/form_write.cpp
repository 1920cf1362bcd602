/*
 * Tries the form's calls on the window's connection without waiting for a lock, and turns a lock
 * error into an empty or false result while other store errors go on to the caller. The functions
 * that take a path do the writes again on a connection they open themselves and reword a lock
 * error for the form. A counter behind a mutex, raised and lowered by FormWriteUnderWay objects,
 * lets wait_for_form_writes sleep until the last worker is through.
 */
#include "store/form_write.h"
#include "store/lock_wait.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>

#include "store/contact_import.h"
#include "store/contact_store.h"
#include "store/statement.h"
#include "store/unless_locked.h"

namespace {

constexpr int kLockWaitMs = 5000;  // the store's lock wait (Database's busy timeout)

// The connection without its lock wait while alive; the window's wait (in marked 1 ms steps)
// is back afterwards.
class NoLockWait {
public:
    explicit NoLockWait(sqlite3* conn) : conn_(conn) { sqlite3_busy_timeout(conn_, 0); }
    // Sets kLockWaitMs rather than the wait found at construction, so a connection that had
    // another wait leaves with 5000 ms. As a destructor it also runs when the store call throws.
    ~NoLockWait() { store::wait_for_locks_in_steps(conn_, kLockWaitMs); }
    NoLockWait(const NoLockWait&) = delete;
    NoLockWait& operator=(const NoLockWait&) = delete;

private:
    sqlite3* conn_;
};

// The form writes under way on workers.
std::mutex under_way_mutex;
std::condition_variable under_way_changed;
int under_way = 0;


// The lock error of a worker's write, in the words the form shows.
[[noreturn]] void rethrow_for_form(const StoreError& e) {
    // The new error keeps e's code, so is_lock_error still holds for it; e's own message goes into
    // the brackets.
    if (is_lock_error(e))
        throw StoreError(std::string("the log is in use by another program (") + e.what() + ")", e.code());
    throw e;
}

void remove_all(sqlite3* conn, const std::vector<long long>& ids) {
    Transaction tx(conn);
    Statement st(conn, "DELETE FROM qsos WHERE id=?");
    for (long long id : ids) {
        st.bind(1, id).run();
        // A statement that has run must be reset before the next id can be bound.
        st.reset();
    }
    tx.commit();
}

}  // namespace

std::optional<long long> ContactStore::add_unless_locked(const Contact& c) {
    NoLockWait no_wait(conn_);
    try {
        add(c);
    } catch (const StoreError& e) {
        if (is_lock_error(e)) return std::nullopt;
        throw;
    }
    return last_insert_id();
}

// Empty stands for a lock and a held value is update()'s own answer, so a caller must check that
// there is a value before it reads false as a missing contact.
std::optional<bool> ContactStore::update_unless_locked(long long qso_id, const Contact& c) {
    NoLockWait no_wait(conn_);
    try {
        return update(qso_id, c);
    } catch (const StoreError& e) {
        if (is_lock_error(e)) return std::nullopt;
        throw;
    }
}

bool ContactStore::remove_unless_locked(const std::vector<long long>& ids) {
    NoLockWait no_wait(conn_);
    try {
        remove_all(conn_, ids);
    } catch (const StoreError& e) {
        if (is_lock_error(e)) return false;
        throw;
    }
    return true;
}

// True says only that no lock stopped the read. On false, out keeps its former value, because the
// throw comes before the assignment.
bool ContactStore::contact_unless_locked(long long qso_id, std::optional<Contact>& out) {
    NoLockWait no_wait(conn_);
    try {
        out = contact(qso_id);
    } catch (const StoreError& e) {
        if (is_lock_error(e)) return false;
        throw;
    }
    return true;
}

std::optional<long long> ContactStore::log_listing_part_unless_locked(LogListing& into, long long after_id,
                                                                      std::chrono::steady_clock::time_point until,
                                                                      bool& done) {
    long long last = -1;
    if (!store::unless_locked_within(conn_, std::chrono::milliseconds(0),
                                     [&] { last = log_listing_part(into, after_id, until, done); }))
        return std::nullopt;
    return last;
}

bool ContactStore::each_logged_key_within(
    std::chrono::milliseconds wait, const std::string& callsign,
    const std::function<void(std::string_view, std::string_view, std::string_view, std::string_view)>& fn) {
    return store::unless_locked_within(conn_, wait, [&] { each_logged_key(callsign, fn); });
}

long long add_on_own_connection(const std::string& db_path, const Contact& c) {
    try {
        ContactImportWriter writer(db_path);
        writer.begin();
        writer.add(c);
        const long long id = writer.last_insert_id();
        // The id is returned only after the commit has gone through; a lock met here throws into
        // the catch below, so the form gets no id for an uncommitted contact.
        writer.commit();
        return id;
    } catch (const StoreError& e) {
        rethrow_for_form(e);
    }
}

bool update_on_own_connection(const std::string& db_path, long long id, const Contact& c) {
    try {
        LogConnection own(db_path);
        return ContactStore(own).update(id, c);
    } catch (const StoreError& e) {
        rethrow_for_form(e);
    }
}

void remove_on_own_connection(const std::string& db_path, const std::vector<long long>& ids) {
    try {
        LogConnection own(db_path);
        remove_all(own.conn(), ids);
    } catch (const StoreError& e) {
        rethrow_for_form(e);
    }
}

FormWriteUnderWay::FormWriteUnderWay() {
    std::lock_guard lk(under_way_mutex);
    ++under_way;
}

FormWriteUnderWay::~FormWriteUnderWay() {
    {
        std::lock_guard lk(under_way_mutex);
        --under_way;
    }
    // The mutex is released before the notify, so a woken waiter can take it at once.
    under_way_changed.notify_all();
}

bool wait_for_form_writes(std::chrono::milliseconds limit) {
    std::unique_lock lk(under_way_mutex);
    // The count is tested before any sleep, so this returns at once when nothing is under way. At
    // the limit the result is the count's state at that moment.
    return under_way_changed.wait_for(lk, limit, [] { return under_way == 0; });
}
