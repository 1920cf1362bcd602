#include "store/backup.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <system_error>
#include <vector>

#include <sqlite3.h>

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

// Whether a file name is logbook-<8 digits>-<6 digits>.db.
bool is_backup_name(const std::string& name) {
    static constexpr std::string_view kPattern = "logbook-DDDDDDDD-DDDDDD.db";
    if (name.size() != kPattern.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (kPattern[i] == 'D' ? !(name[i] >= '0' && name[i] <= '9') : name[i] != kPattern[i]) return false;
    }
    return true;
}

// Backup file names in the folder, oldest first (the names sort by their time).
std::vector<fs::path> backups_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (is_backup_name(it->path().filename().string()) && it->is_regular_file(ec)) out.push_back(it->path());
    std::sort(out.begin(), out.end());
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

// Copies the "main" database of `from` into `to` with the online backup API.
void copy_database(sqlite3* from, sqlite3* to, const fs::path& to_path) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) throw BackupError("The log could not be copied to " + to_path.string() + ": " + sqlite3_errmsg(to));
    int rc;
    do {
        rc = sqlite3_backup_step(b, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw BackupError("The log could not be copied to " + to_path.string() + ": " + sqlite3_errstr(rc));
    if (sqlite3_errcode(to) != SQLITE_OK && sqlite3_errcode(to) != SQLITE_DONE)
        throw BackupError("The log could not be copied to " + to_path.string() + ": " + sqlite3_errmsg(to));
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

}  // namespace

std::string backup_file_name(std::chrono::system_clock::time_point now) { return "logbook-" + stamp(now) + ".db"; }

fs::path backup_log(sqlite3* source, const fs::path& data_folder, std::chrono::system_clock::time_point now) {
    if (!source) throw BackupError("The log could not be backed up: it is not open.");
    const fs::path folder = data_folder / "backups";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw BackupError("The backup folder " + folder.string() + " could not be created: " + ec.message());
    const fs::path target = folder / backup_file_name(now);
    const fs::path partial = folder / (backup_file_name(now) + ".part");
    remove_quietly(partial);
    try {
        Connection to = open_file(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        copy_database(source, to.get(), target);
        to.reset();
        fs::rename(partial, target, ec);
        if (ec) throw BackupError("The backup " + target.string() + " could not be written: " + ec.message());
    } catch (...) {
        remove_quietly(partial);
        throw;
    }
    std::vector<fs::path> all = backups_in(folder);
    for (size_t i = 0; i + kKeep < all.size(); ++i) remove_quietly(all[i]);
    return target;
}

std::optional<fs::path> newest_backup(const fs::path& data_folder) {
    std::vector<fs::path> all = backups_in(data_folder / "backups");
    if (all.empty()) return std::nullopt;
    return all.back();
}

bool backed_up_today(const fs::path& data_folder, std::chrono::system_clock::time_point now) {
    const std::string prefix = "logbook-" + stamp(now).substr(0, 8) + "-";
    for (const auto& p : backups_in(data_folder / "backups"))
        if (p.filename().string().starts_with(prefix)) return true;
    return false;
}

fs::path restore_backup(const fs::path& db_path, const fs::path& backup_file, std::chrono::system_clock::time_point now) {
    std::error_code ec;
    if (!fs::is_regular_file(backup_file, ec))
        throw BackupError("The backup " + backup_file.string() + " does not exist.");
    {
        Connection check = open_file(backup_file, SQLITE_OPEN_READONLY);
        sqlite3_stmt* st = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(check.get(), "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, 0);
            result = text ? reinterpret_cast<const char*>(text) : "";
        } else {
            result = sqlite3_errmsg(check.get());
        }
        sqlite3_finalize(st);
        if (result != "ok") throw BackupError("The backup " + backup_file.string() + " is damaged too: " + result);
    }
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
