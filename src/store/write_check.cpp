// Whether the log can be written, asked once at start-up so the window can say so before the
// first save fails. UI thread (the store's thread). It creates and removes one probe file in the
// log's folder, the only honest test of "can a journal be created there".
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <sqlite3.h>

#include "store/connection.h"

bool LogConnection::read_only(const std::string& db_path) const {
    if (sqlite3_db_readonly(conn_, "main") == 1) return true;
    std::filesystem::path folder = std::filesystem::path(db_path).parent_path();
    if (folder.empty()) folder = ".";
    const std::string probe = (folder / (".logbook-write-check-" + std::to_string(getpid()))).string();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno != EEXIST;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
}
