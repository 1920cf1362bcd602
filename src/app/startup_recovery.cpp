#include "app/startup_recovery.h"

#include "store/backup.h"

bool backup_available(const std::string& data_folder) { return backup::newest_backup(data_folder).has_value(); }

bool offer_backup_restore(Dialogs& dialogs, const std::string& title, const std::string& failure,
                          const std::string& data_folder, const std::string& db_path,
                          std::chrono::system_clock::time_point now) {
    const auto newest = backup::newest_backup(data_folder);
    if (!newest) return false;
    const std::string question = "The logbook could not start.\n\n" + failure +
                                 "\n\nStart from the newest backup, " + newest->filename().string() +
                                 "? The damaged log is kept beside it as logbook-damaged-\u2026.db.";
    if (!dialogs.yes_no(title, question)) return false;
    try {
        backup::restore_backup(db_path, *newest, now);
    } catch (const backup::BackupError& e) {
        dialogs.error(title, std::string("The backup could not be put in place.\n\n") + e.what());
        return false;
    }
    return true;
}
