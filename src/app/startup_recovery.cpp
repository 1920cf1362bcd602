/*
 * Brings the log up at start-up and, when its file is damaged, offers to put the newest sound
 * backup in its place. open_logbook takes the instance lock first, then loops: it probes the file
 * and, if the probe raises no objection, makes the window. A locked file leads to a Retry or Quit
 * question and a damaged one to the restore offer; a retry or a successful restore goes round the
 * loop again, so the file is probed afresh before a window is made.
 */
#include "app/startup_recovery.h"

#include <ctime>

#include "platform/text.h"
#include "store/log_probe.h"

namespace fs = std::filesystem;

namespace {

// "2026-03-13 15:09 UTC".
std::string utc_text(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &tt);
#else
    gmtime_r(&tt, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

// "3 days old", "5 hours old", "12 minutes old".
std::string age_text(std::chrono::system_clock::time_point taken, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    // A backup stamped later than now, as after the clock was set back, counts as 0 minutes old
    // instead of giving a negative age.
    const long long mins = std::max<long long>(0, duration_cast<minutes>(now - taken).count());
    auto plural = [](long long n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s") + " old";
    };
    // Units change only at two of the larger one, and division rounds down: 119 stays "119 minutes
    // old", 120 gives "2 hours old", 2879 gives "47 hours old" and 2880 gives "2 days old".
    if (mins < 120) return plural(mins, "minute");
    if (mins < 48 * 60) return plural(mins / 60, "hour");
    return plural(mins / (24 * 60), "day");
}

// NotOffered means no sound backup was found and nothing was asked. Declined covers both a "no"
// and a "yes" whose restore failed.
enum class Offer { NotOffered, Restored, Declined };

Offer offer(Dialogs& dialogs, const std::string& title, const std::string& failure, const std::string& data_folder,
            const std::string& db_path, std::chrono::system_clock::time_point now) {
    const auto sound = backup::newest_sound_backup(data_folder);
    if (!sound) return Offer::NotOffered;
    if (!dialogs.yes_no(title, restore_question(failure, *sound, now))) return Offer::Declined;
    return apply_requested_restore(dialogs, db_path, sound->file, now) ? Offer::Restored : Offer::Declined;
}

}  // namespace

std::string log_in_use_text(const std::string& db_path) { return "The log is in use by another program: " + db_path; }

std::string restore_question(const std::string& failure, const backup::SoundBackup& sound,
                             std::chrono::system_clock::time_point now) {
    return failure + "\n\nStart from the newest sound backup, " +
           sound.file.filename().string() + "? It was made " + utc_text(sound.taken) + " (" +
           age_text(sound.taken, now) + ") and holds " + text::thousands(sound.contacts) +
           (sound.contacts == 1 ? " contact" : " contacts") +
           ". The damaged log is kept beside it as logbook-damaged-\u2026.db.";
}

// Looks for a backup without requiring a sound one, so true does not promise that offer will find
// something to restore.
bool backup_available(const std::string& data_folder) { return backup::newest_backup(data_folder).has_value(); }

bool offer_backup_restore(Dialogs& dialogs, const std::string& title, const std::string& failure,
                          const std::string& data_folder, const std::string& db_path,
                          std::chrono::system_clock::time_point now) {
    return offer(dialogs, title, failure, data_folder, db_path, now) == Offer::Restored;
}

// Returns false after showing the error when the restore throws BackupError; other exceptions pass
// to the caller.
bool apply_requested_restore(Dialogs& dialogs, const std::string& db_path, const fs::path& backup_file,
                             std::chrono::system_clock::time_point now) {
    try {
        backup::restore_backup(db_path, backup_file, now);
    } catch (const backup::BackupError& e) {
        dialogs.error(APP_NAME, std::string("The backup could not be put in place.\n\n") + e.what());
        return false;
    }
    return true;
}

StartupResult open_logbook(const StartupSeams& s, InstanceLock& lock) {
    const std::string& db_path = s.paths.DB_PATH;
    // A lock the caller already holds is kept, and one taken here lives on in the caller's object
    // after the return.
    if (!lock.held()) {
        std::error_code ec;
        fs::create_directories(s.paths.APP_DIR, ec);
        std::string why;
        lock = InstanceLock::try_acquire((fs::path(s.paths.APP_DIR) / "logbook.lock").string(), &why);
        // An empty reason is what tells a running instance from a lock file that could not be
        // made.
        if (!lock.held() && why.empty()) {
            s.ask.info(APP_NAME, kAlreadyRunning);
            return {StartupEnd::AlreadyRunning, nullptr, kAlreadyRunning};
        }
        // A lock file that cannot be made (a read-only folder): the window opens without one.
    }
    // An empty result tells the loop to open again. The restored flag allows one restore per call:
    // if the log is still damaged afterwards, this ends in Failed instead of asking again.
    auto damaged = [&](const std::string& failure, bool* restored) -> std::optional<StartupResult> {
        if (!*restored) {
            switch (offer(s.ask, APP_NAME, "The logbook could not start.\n\n" + failure, s.paths.APP_DIR, db_path,
                          s.now())) {
            case Offer::Restored:
                *restored = true;
                return std::nullopt;  // open again
            case Offer::Declined:
                return StartupResult{StartupEnd::Quit, nullptr, failure};
            case Offer::NotOffered:
                break;
            }
        }
        return StartupResult{StartupEnd::Failed, nullptr, failure};
    };
    bool restored = false;
    for (;;) {
        const store::LogProbe probe = store::probe_log(db_path);
        if (probe.state == store::LogFileState::Locked) {
            // The answer is the button's index, so 0 is Retry and any other answer quits.
            if (s.ask.choose(APP_NAME, log_in_use_text(db_path), {"Retry", "Quit"}) == 0) continue;
            return {StartupEnd::Quit, nullptr, log_in_use_text(db_path)};
        }
        // NoDatabase counts as damage only while a backup exists; without one, control goes on to
        // make_window.
        if (probe.state == store::LogFileState::Damaged ||
            (probe.state == store::LogFileState::NoDatabase && backup_available(s.paths.APP_DIR))) {
            const std::string failure = "The log " + db_path + " is damaged: " + probe.reason + ".";
            if (auto end = damaged(failure, &restored)) return std::move(*end);
            continue;
        }
        try {
            return {StartupEnd::Opened, s.make_window(), ""};
        } catch (const StoreError& e) {
            // Opening can still fail after a good probe, so the error code is sorted into the same
            // lock and damage paths; any other StoreError ends in Failed with no question asked.
            if (store::is_lock_code(e.code())) {
                if (s.ask.choose(APP_NAME, log_in_use_text(db_path), {"Retry", "Quit"}) == 0) continue;
                return {StartupEnd::Quit, nullptr, log_in_use_text(db_path)};
            }
            const std::string failure = "Cannot open the log database " + db_path + ": " + e.what();
            if (store::is_damage_code(e.code())) {
                if (auto end = damaged(failure, &restored)) return std::move(*end);
                continue;
            }
            return {StartupEnd::Failed, nullptr, failure};
        }
    }
}
