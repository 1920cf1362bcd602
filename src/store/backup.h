// Copies of the log in <data folder>/backups/ made with SQLite's online backup, the pruning to
// the newest ten, and the restore of a damaged log from one. UI thread (it reads the program's
// connection); the file work is short. Exists so an import or a damaged file never costs the log.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace backup {

inline constexpr size_t kKeep = 10;

// A backup or restore that failed; what() is a readable sentence with the path and the reason.
class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "logbook-20260314-093005.db" for that UTC instant.
std::string backup_file_name(std::chrono::system_clock::time_point now);

// Copies the open log `source` (its "main" database) to <data_folder>/backups/logbook-
// YYYYMMDD-HHMMSS.db (`now` in UTC), then deletes all but the newest kKeep files of that name
// pattern there. Returns the new file's path. Throws BackupError (a partial copy is removed).
std::filesystem::path backup_log(sqlite3* source, const std::filesystem::path& data_folder,
                                 std::chrono::system_clock::time_point now);

// The newest backup in <data_folder>/backups/, by the time in its name; nullopt when none.
std::optional<std::filesystem::path> newest_backup(const std::filesystem::path& data_folder);

// Whether a backup named with the UTC date of `now` exists (the once-a-day copy at start-up).
bool backed_up_today(const std::filesystem::path& data_folder, std::chrono::system_clock::time_point now);

// Puts `backup_file` in place of the damaged log at `db_path`: first checks that the backup is a
// sound SQLite log, then moves the damaged file (and its -journal/-wal/-shm files) aside as
// logbook-damaged-YYYYMMDD-HHMMSS.db in the same folder (never deleted), then copies the backup
// into place. Returns the path the damaged file was moved to (empty when there was none).
// The log must not be open. Throws BackupError; a failed copy puts the damaged file back.
std::filesystem::path restore_backup(const std::filesystem::path& db_path, const std::filesystem::path& backup_file,
                                     std::chrono::system_clock::time_point now);

}  // namespace backup
