/*
 * Runs the backup, the entity fill and the country fill one after another on a single thread,
 * gathers what happened in one StartupWorkOutcome and posts that once to the UI thread. Damage
 * found by the backup skips both fills, so a damaged log is not written to. A std::exception from
 * one step is kept as text and the next step still runs, while a cancelled run ends without
 * handing over an outcome. The cancel and finished flags are held through shared pointers, so a
 * posted callback that outlives the object still has flags to read.
 */
#include "app/startup_work.h"

#include "store/database.h"
#include "store/country_fill.h"
#include "store/entity_fill.h"

#include <sqlite3.h>

namespace {

// Another connection's lock is waited out in short sleeps until the work is ended.
int wait_unless_cancelled(void* cancel, int) {
    // In SQLite's busy handler protocol 0 gives up, so the blocked statement fails as busy, and
    // any other value tries the lock again.
    if (static_cast<const std::atomic<bool>*>(cancel)->load()) return 0;
    sqlite3_sleep(5);
    return 1;
}

}  // namespace

StartupWork::StartupWork(tk::Poster poster, Job job, std::function<void(const StartupWorkOutcome&)> done) {
    // The thread holds copies of the shared flags and not `this`. The lambda is mutable so that
    // done and out can be moved on at the end.
    worker_ = std::thread([poster = std::move(poster), job = std::move(job), done = std::move(done), cancel = cancel_,
                           finished = finished_]() mutable {
        StartupWorkOutcome out;
        using clock = std::chrono::steady_clock;
        const auto ms_since = [](clock::time_point t0) {
            return std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        };
        auto t0 = clock::now();
        if (job.backup_due) {
            backup::CopyControl control;
            control.cancel = cancel.get();
            try {
                backup::backup_file(job.db_path, job.data_folder, job.now, backup::Kind::Daily, true, control);
            } catch (const backup::Cancelled&) {
                return;
            } catch (const backup::DamagedLog& e) {
                // Only a damaged log leads to the search for a backup to offer; any other backup
                // failure still lets the fills run.
                out.damaged = e.reason();
                try {
                    out.offer = backup::newest_sound_backup(job.data_folder);
                } catch (...) {
                    // no offer: the box says none was found
                }
            } catch (const std::exception& e) {
                out.backup_failure = e.what();
            } catch (...) {
                out.backup_failure = "unknown failure";
            }
        }
        out.backup_ms = ms_since(t0);
        t0 = clock::now();
        if (!out.damaged && job.fill && !cancel->load()) {
            try {
                out.filled = store::fill_missing_entities_in_batches(job.db_path, job.fill, *cancel);
            } catch (const std::exception& e) {
                if (cancel->load()) return;
                out.fill_failure = e.what();  // what was committed stays; the next start goes on
            } catch (...) {
                if (cancel->load()) return;
                out.fill_failure = "unknown failure";
            }
        }
        if (!out.damaged && job.country_of && !cancel->load()) {
            try {
                LogConnection own(job.db_path);
                // The handler reads the flag through a raw pointer, which stays valid because the
                // thread's lambda holds a share of it.
                sqlite3_busy_handler(own.conn(), wait_unless_cancelled, cancel.get());
                out.countries = fill_missing_countries(own, job.country_of);
            } catch (const std::exception& e) {
                // Cancelling makes a waiting statement fail, so an exception after it is the
                // expected way out and not a failure to report.
                if (cancel->load()) return;
                out.country_failure = e.what();
            }
        }
        out.fill_ms = ms_since(t0);
        if (cancel->load()) return;
        poster.post([done = std::move(done), out = std::move(out), finished, cancel] {
            // Tested again on the UI thread, because the object may have ended between the post
            // and this call. finished is set before done runs, so done already sees finished() as
            // true.
            if (cancel->load()) return;
            finished->store(true);
            done(out);
        });
    });
}

StartupWork::~StartupWork() {
    // The flag has to be set before the join, or the join would wait for the whole work.
    // Destroying a thread that is still joinable would terminate the program.
    cancel_->store(true);
    if (worker_.joinable()) worker_.join();
}
