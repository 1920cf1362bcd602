// Copies of the log in <data folder>/backups/ made with SQLite's online backup, kept in two
// kinds apart (the once-a-day copy, the newest ten; the copy before each import, the newest five),
// each checked with PRAGMA quick_check before it is kept, and the restore of a damaged log from
// the newest copy that passes that check. backup_file() runs on a worker with a connection of its
// own; the rest is short file work for any thread. Exists so an import or a damaged file never
// costs the log, and so a damaged log never displaces its sound copies.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace backup {

inline constexpr size_t kKeep = 10;        // daily copies (one a day: the newest ten days)
inline constexpr size_t kKeepImports = 5;  // copies made before an import

enum class Kind { Daily, Import };

// A backup or restore that failed; what() is a readable sentence with the path and the reason.
class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The copy of the log failed PRAGMA quick_check: the log itself is damaged. Nothing was kept.
class DamagedLog : public BackupError {
public:
    DamagedLog(const std::string& what, std::string reason) : BackupError(what), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }  // quick_check's first line, or SQLite's message
private:
    std::string reason_;
};

// "logbook-20260314-093005.db" (Daily) or "logbook-import-20260314-093005.db" (Import) for that
// UTC instant.
std::string backup_file_name(std::chrono::system_clock::time_point now, Kind kind = Kind::Daily);

// "ok", or what PRAGMA quick_check (or opening the file) says is wrong with the SQLite file.
std::string check_file(const std::filesystem::path& file);

// Copies the open log `source` (its "main" database) to <data_folder>/backups/ under the name of
// `now` and `kind`, checks the copy, then deletes all but the newest copies of that kind (kKeep,
// kKeepImports) when `prune`. Returns the new file's path. Throws BackupError, DamagedLog when
// the copy fails the check (a partial or damaged copy is removed).
std::filesystem::path backup_log(sqlite3* source, const std::filesystem::path& data_folder,
                                 std::chrono::system_clock::time_point now, Kind kind = Kind::Daily,
                                 bool prune = true);

// How backup_file() waits while another program holds the log.
struct CopyControl {
    const std::atomic<bool>* cancel = nullptr;  // set: give the copy up (throws Cancelled)
    std::function<void()> on_waiting;           // told once, when the log is first found locked
};
class Cancelled : public BackupError {
public:
    Cancelled() : BackupError("The backup was cancelled.") {}
};

// backup_log() from the log file at `db_path`, opened on a connection of its own and copied in
// short steps, so a write of another connection waits at most one step; a lock held by another
// program is waited out (control.on_waiting is told) until it ends or control.cancel is set.
// Any thread.
std::filesystem::path backup_file(const std::filesystem::path& db_path, const std::filesystem::path& data_folder,
                                  std::chrono::system_clock::time_point now, Kind kind, bool prune,
                                  const CopyControl& control = {});

// Deletes all but the newest copies of that kind (kKeep, kKeepImports).
void prune(const std::filesystem::path& data_folder, Kind kind);

// The newest backup of either kind in <data_folder>/backups/, by the time in its name; nullopt
// when none.
std::optional<std::filesystem::path> newest_backup(const std::filesystem::path& data_folder);

// A backup that passes the check, with what the offer to start from it says.
struct SoundBackup {
    std::filesystem::path file;
    std::chrono::system_clock::time_point taken;  // the time in its name (UTC)
    long long contacts = 0;
};
// The newest backup of either kind that passes check_file(), with its contact count; nullopt when
// none does. Reads each file it tries (slow for a large log: a worker, or start-up before the window).
std::optional<SoundBackup> newest_sound_backup(const std::filesystem::path& data_folder);

// Whether a daily backup named with the UTC date of `now` exists (the once-a-day copy).
bool backed_up_today(const std::filesystem::path& data_folder, std::chrono::system_clock::time_point now);

// Puts `backup_file` in place of the damaged log at `db_path`: first checks that the backup is a
// sound SQLite log, then moves the damaged file (and its -journal/-wal/-shm files) aside as
// logbook-damaged-YYYYMMDD-HHMMSS.db in the same folder (never deleted), then copies the backup
// into place. Returns the path the damaged file was moved to (empty when there was none).
// The log must not be open. Throws BackupError; a failed copy puts the damaged file back.
std::filesystem::path restore_backup(const std::filesystem::path& db_path, const std::filesystem::path& backup_file,
                                     std::chrono::system_clock::time_point now);

}  // namespace backup
