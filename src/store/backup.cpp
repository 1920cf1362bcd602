#include "store/backup.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include <sqlite3.h>

#include "platform/folders.h"

namespace fs = std::filesystem;

namespace backup {

namespace {

// "YYYYMMDD-HHMMSS" of a UTC instant.
std::string stamp(std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

constexpr std::string_view kDailyPattern = "logbook-DDDDDDDD-DDDDDD.db";
constexpr std::string_view kImportPattern = "logbook-import-DDDDDDDD-DDDDDD.db";

bool matches(const std::string& name, std::string_view pattern) {
    if (name.size() != pattern.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (pattern[i] == 'D' ? !(name[i] >= '0' && name[i] <= '9') : name[i] != pattern[i]) return false;
    }
    return true;
}

bool is_backup_name(const std::string& name, Kind kind) {
    return matches(name, kind == Kind::Daily ? kDailyPattern : kImportPattern);
}

// "YYYYMMDD-HHMMSS" of a backup's name (either kind).
std::string stamp_of(const fs::path& p) {
    const std::string name = p.filename().string();
    return name.substr(name.size() - std::string_view("DDDDDDDD-DDDDDD.db").size(), 15);
}

// Backups of one kind (or both) in the folder, oldest first by the time in their names.
std::vector<fs::path> backups_in(const fs::path& folder, std::optional<Kind> kind) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const platform::FolderEntry& e : platform::list_folder(folder, ec)) {  // a missing folder: none
        const std::string name = e.name.string();
        const bool wanted = kind ? is_backup_name(name, *kind)
                                 : is_backup_name(name, Kind::Daily) || is_backup_name(name, Kind::Import);
        if (wanted && e.regular_file) out.push_back(folder / e.name);
    }
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
        const std::string sa = stamp_of(a), sb = stamp_of(b);
        return sa != sb ? sa < sb : a.filename() < b.filename();
    });
    return out;
}

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection open_file(const fs::path& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.string().c_str(), &db, flags, nullptr);
    Connection conn(db);
    if (rc != SQLITE_OK)
        throw BackupError("Cannot open " + path.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    return conn;
}

bool is_damage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// Pages copied per step: a step holds the log's read lock for about a millisecond.
constexpr int kStepPages = 256;
// A write of another connection between two steps starts the copy over. After this many such
// restarts the rest is copied in one step, holding the read lock (writes wait for it, as for any
// reader): saves in a steady stream never keep the copy from ending.
constexpr int kRestartsInSteps = 3;
// How long the UI-thread copy waits for a lock held by another program: a save's wait.
constexpr auto kSyncWait = std::chrono::seconds(5);

// Copies the "main" database of `from` into `to` with the online backup API, a few pages a step.
// A locked source is waited out while `keep_waiting()` says so (told first through on_waiting).
void copy_database(sqlite3* from, sqlite3* to, const fs::path& to_path, const CopyControl& control,
                   const std::function<bool()>& keep_waiting) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) throw BackupError("The log could not be copied to " + to_path.string() + ": " + sqlite3_errmsg(to));
    int rc;
    bool told = false;
    int restarts = 0, remaining = -1;
    for (;;) {
        if (control.cancel && control.cancel->load()) {
            sqlite3_backup_finish(b);
            throw Cancelled();
        }
        rc = sqlite3_backup_step(b, restarts >= kRestartsInSteps ? -1 : kStepPages);
        if (rc == SQLITE_OK) {
            // A step that went on copies pages; as many left as after the step before or more:
            // the copy began again.
            if (remaining >= 0 && sqlite3_backup_remaining(b) >= remaining) ++restarts;
            remaining = sqlite3_backup_remaining(b);
            continue;
        }
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) break;
        if (!keep_waiting()) break;
        if (!told && control.on_waiting) control.on_waiting();
        told = true;
        sqlite3_sleep(10);
    }
    sqlite3_backup_finish(b);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        throw BackupError("The log could not be copied to " + to_path.string() +
                          ": the log is in use by another program.");
    if (is_damage(rc))
        throw DamagedLog("The log is damaged and was not copied to " + to_path.string() + ": " + sqlite3_errstr(rc),
                         sqlite3_errstr(rc));
    if (rc != SQLITE_DONE)
        throw BackupError("The log could not be copied to " + to_path.string() + ": " + sqlite3_errstr(rc));
    if (sqlite3_errcode(to) != SQLITE_OK && sqlite3_errcode(to) != SQLITE_DONE)
        throw BackupError("The log could not be copied to " + to_path.string() + ": " + sqlite3_errmsg(to));
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// Copies `source` into the folder's .part file, checks it, then gives it its name.
fs::path copy_checked(sqlite3* source, const fs::path& data_folder, std::chrono::system_clock::time_point now,
                      Kind kind, bool do_prune, const CopyControl& control, const std::function<bool()>& keep_waiting) {
    if (!source) throw BackupError("The log could not be backed up: it is not open.");
    const fs::path folder = data_folder / "backups";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw BackupError("The backup folder " + folder.string() + " could not be created: " + ec.message());
    // Two copies in one second (imports in a row) get the next free second's name, so neither
    // replaces the other.
    while (fs::exists(folder / backup_file_name(now, kind), ec)) now += std::chrono::seconds(1);
    const std::string name = backup_file_name(now, kind);
    const fs::path target = folder / name;
    const fs::path partial = folder / (name + ".part");
    remove_quietly(partial);
    try {
        {
            Connection to = open_file(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            // Each step is a transaction of the copy: without a journal and syncs of its own the
            // steps cost no disk flush each. A copy cut short is only a .part file, never kept.
            sqlite3_exec(to.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
            copy_database(source, to.get(), target, control, keep_waiting);
        }
        // The copy holds the log's pages as they are: a damaged log gives a damaged copy, which
        // is never kept (it would displace the sound copies in the pruning).
        const std::string verdict = check_file(partial);
        if (verdict != "ok")
            throw DamagedLog("The log is damaged, so no backup was made: " + verdict, verdict);
        fs::rename(partial, target, ec);
        if (ec) throw BackupError("The backup " + target.string() + " could not be written: " + ec.message());
    } catch (...) {
        remove_quietly(partial);
        throw;
    }
    if (do_prune) prune(data_folder, kind);
    return target;
}

}  // namespace

std::string backup_file_name(std::chrono::system_clock::time_point now, Kind kind) {
    return (kind == Kind::Daily ? "logbook-" : "logbook-import-") + stamp(now) + ".db";
}

std::string check_file(const fs::path& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) return raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_stmt* st = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA quick_check(1)", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        result = text ? reinterpret_cast<const char*>(text) : "";
    } else {
        result = sqlite3_errmsg(db.get());
    }
    sqlite3_finalize(st);
    return result;
}

fs::path backup_log(sqlite3* source, const fs::path& data_folder, std::chrono::system_clock::time_point now, Kind kind,
                    bool do_prune) {
    const auto give_up = std::chrono::steady_clock::now() + kSyncWait;
    return copy_checked(source, data_folder, now, kind, do_prune, {},
                        [give_up] { return std::chrono::steady_clock::now() < give_up; });
}

fs::path backup_file(const fs::path& db_path, const fs::path& data_folder, std::chrono::system_clock::time_point now,
                     Kind kind, bool do_prune, const CopyControl& control) {
    std::error_code ec;
    if (!fs::is_regular_file(db_path, ec)) throw BackupError("The log " + db_path.string() + " does not exist.");
    Connection from = open_file(db_path, SQLITE_OPEN_READONLY);
    return copy_checked(from.get(), data_folder, now, kind, do_prune, control, [] { return true; });
}

void prune(const fs::path& data_folder, Kind kind) {
    const size_t keep = kind == Kind::Daily ? kKeep : kKeepImports;
    std::vector<fs::path> all = backups_in(data_folder / "backups", kind);
    for (size_t i = 0; i + keep < all.size(); ++i) remove_quietly(all[i]);
}

std::optional<fs::path> newest_backup(const fs::path& data_folder) {
    std::vector<fs::path> all = backups_in(data_folder / "backups", std::nullopt);
    if (all.empty()) return std::nullopt;
    return all.back();
}

std::optional<SoundBackup> newest_sound_backup(const fs::path& data_folder) {
    std::vector<fs::path> all = backups_in(data_folder / "backups", std::nullopt);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (check_file(*it) != "ok") continue;
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(it->string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(raw);
            continue;
        }
        Connection db(raw);
        sqlite3_stmt* st = nullptr;
        long long count = -1;
        if (sqlite3_prepare_v2(db.get(), "SELECT COUNT(*) FROM qsos", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (count < 0) continue;  // a sound SQLite file, but no log
        const std::string s = stamp_of(*it);
        using namespace std::chrono;
        const auto num = [&](size_t at, size_t len) { return std::stoi(s.substr(at, len)); };
        const sys_days day{year{num(0, 4)} / month{static_cast<unsigned>(num(4, 2))} / static_cast<unsigned>(num(6, 2))};
        const system_clock::time_point taken = day + hours{num(9, 2)} + minutes{num(11, 2)} + seconds{num(13, 2)};
        return SoundBackup{*it, taken, count};
    }
    return std::nullopt;
}

bool backed_up_today(const fs::path& data_folder, std::chrono::system_clock::time_point now) {
    const std::string prefix = "logbook-" + stamp(now).substr(0, 8) + "-";
    for (const auto& p : backups_in(data_folder / "backups", Kind::Daily))
        if (p.filename().string().starts_with(prefix)) return true;
    return false;
}

fs::path restore_backup(const fs::path& db_path, const fs::path& backup_file, std::chrono::system_clock::time_point now) {
    std::error_code ec;
    if (!fs::is_regular_file(backup_file, ec))
        throw BackupError("The backup " + backup_file.string() + " does not exist.");
    const std::string verdict = check_file(backup_file);
    if (verdict != "ok") throw BackupError("The backup " + backup_file.string() + " is damaged too: " + verdict);
    const fs::path folder = db_path.parent_path();
    fs::path aside;
    std::vector<std::pair<fs::path, fs::path>> moved;
    auto put_back = [&] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) fs::rename(it->second, it->first, ec);
    };
    if (fs::exists(db_path, ec)) {
        const std::string base = "logbook-damaged-" + stamp(now);
        aside = folder / (base + ".db");
        for (int n = 2; fs::exists(aside, ec); ++n) aside = folder / (base + "-" + std::to_string(n) + ".db");
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            const fs::path from = db_path.string() + suffix, to = aside.string() + suffix;
            if (!fs::exists(from, ec)) continue;
            fs::rename(from, to, ec);
            if (ec) {
                const std::string why = ec.message();
                put_back();
                throw BackupError("The damaged log " + from.string() + " could not be moved aside: " + why);
            }
            moved.emplace_back(from, to);
        }
    }
    const fs::path partial = db_path.string() + ".restoring";
    fs::copy_file(backup_file, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, db_path, ec);
    if (ec) {
        const std::string why = ec.message();
        remove_quietly(partial);
        put_back();
        throw BackupError("The backup " + backup_file.string() + " could not be copied to " + db_path.string() + ": " + why);
    }
    return aside;
}

}  // namespace backup
