// The work start-up does on a worker, so the window answers at once however large the log:
// the once-a-day backup (SQLite's online backup on its own connection, checked before it is
// kept), then the entity fill of older contacts (its own connection, in batches) and the
// countries of contacts that have an entity and no country. Made and
// ended on the UI thread; the worker touches only the files and posts its outcomes to the UI
// thread. Ending it (the destructor) stops the worker between steps and waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "domain/contact.h"
#include "platform/tk.h"
#include "store/backup.h"

struct StartupWorkOutcome {
    std::string backup_failure;                   // "" when the backup was made or not due
    std::optional<std::string> damaged;           // quick_check's verdict when the log is damaged
    std::optional<backup::SoundBackup> offer;     // then: the newest sound backup, if any
    long long filled = 0;                         // contacts given their entity
    std::string fill_failure;                     // "" when the fill went through
    long long countries = 0;                      // contacts given the country of their entity
    std::string country_failure;                  // "" when that went through
    double backup_ms = 0, fill_ms = 0;            // how long each took on the worker
};

class StartupWork {
public:
    struct Job {
        std::string db_path, data_folder;
        std::chrono::system_clock::time_point now;
        bool backup_due = true;
        std::function<void(Contact&)> fill;  // empty: no prefix table, no fill
        // The world map's country of an entity, for contacts with an entity and no country
        // (those just filled too); empty: a log that is not written.
        std::function<std::string(const std::string&)> country_of;
    };
    // Starts the worker; done(outcome) runs on the UI thread when it has finished (not after the
    // window closed or this object ended).
    StartupWork(tk::Poster poster, Job job, std::function<void(const StartupWorkOutcome&)> done);
    ~StartupWork();
    StartupWork(const StartupWork&) = delete;
    StartupWork& operator=(const StartupWork&) = delete;

    bool finished() const { return finished_->load(); }  // the outcome was handed over (UI thread)

private:
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
    std::thread worker_;
};
