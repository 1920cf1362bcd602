// What start-up offers when the log cannot be opened: to start from the newest backup, moving
// the damaged file aside (never deleted). UI thread, before the window exists. It exists so a
// damaged logbook.db costs at most the contacts since the last backup, never the whole log.
#pragma once

#include <chrono>
#include <string>

#include "platform/dialogs.h"

// Whether data_folder/backups holds a backup to start from.
bool backup_available(const std::string& data_folder);

// Asks, when a backup exists in data_folder/backups, whether to start from it; on yes puts it in
// place of db_path (backup::restore_backup) and returns true. Without a backup, or on no, shows
// nothing more and returns false; a failed restore shows why in an error box and returns false.
// `failure` is the start-up failure's text; `title` the box title.
bool offer_backup_restore(Dialogs& dialogs, const std::string& title, const std::string& failure,
                          const std::string& data_folder, const std::string& db_path,
                          std::chrono::system_clock::time_point now);
