// What stands between the start of the program and its window, and what start-up says about it:
// a second copy on the same data folder (it ends), a log another program holds locked ("Retry"
// or "Quit"; a locked log is never taken for a damaged one), and a damaged log or one that holds
// no database while backups exist (the newest backup that passes the check is offered, with its
// date, age and contact count, before anything is renamed; the damaged file is kept aside).
// UI thread, before the window exists (and between two windows, for a restore asked for while
// running).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/logbook_app.h"
#include "platform/dialogs.h"
#include "platform/instance_lock.h"
#include "store/backup.h"

inline constexpr const char* kAlreadyRunning = "Halvoran Amateur Radio Logbook is already running with this log.";

// "The log is in use by another program: {path}".
std::string log_in_use_text(const std::string& db_path);

// The question that offers `sound` in place of the damaged log; `failure` says what is wrong.
std::string restore_question(const std::string& failure, const backup::SoundBackup& sound,
                             std::chrono::system_clock::time_point now);

// Whether data_folder/backups holds a backup (of either kind) to start from.
bool backup_available(const std::string& data_folder);

// Asks whether to start from the newest backup that passes the check, when one exists; on yes puts
// it in place of db_path (backup::restore_backup) and returns true. Without a sound backup, or on
// no, shows nothing more and returns false; a failed restore shows why in an error box and
// returns false. `failure` is what is wrong with the log; `title` the box title.
bool offer_backup_restore(Dialogs& dialogs, const std::string& title, const std::string& failure,
                          const std::string& data_folder, const std::string& db_path,
                          std::chrono::system_clock::time_point now);

struct StartupSeams {
    Dialogs& ask;  // the boxes before the window exists
    DataPaths paths;
    std::function<std::chrono::system_clock::time_point()> now;
    std::function<std::unique_ptr<LogbookApp>()> make_window;
};

enum class StartupEnd { Opened, Quit, AlreadyRunning, Failed };

struct StartupResult {
    StartupEnd end = StartupEnd::Failed;
    std::unique_ptr<LogbookApp> app;  // Opened
    std::string failure;              // Failed (and Quit after a declined restore): what to report
};

// Takes `lock` on <APP_DIR>/logbook.lock unless held (a lock another process holds: the box
// kAlreadyRunning, AlreadyRunning), then looks at the log and opens the window over it, asking
// what to do about a lock or damage. A failure of another kind (the folder cannot be made, ...)
// ends Failed with its text, as does any failure of the window other than the store's.
StartupResult open_logbook(const StartupSeams& seams, InstanceLock& lock);

// The restore the window asked for while running (LogbookApp::restore_requested): the window is
// closed; puts the backup in place, or says in an error box why not. True when put in place.
bool apply_requested_restore(Dialogs& dialogs, const std::string& db_path, const std::filesystem::path& backup_file,
                             std::chrono::system_clock::time_point now);
