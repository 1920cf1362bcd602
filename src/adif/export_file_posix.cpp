/*
 * Collects text in a buffer, writes it to a temporary file and renames that over the target in
 * commit(). The constructor chooses between this and writing in place, which skips the sync and
 * the rename. Without a successful commit() the destructor removes the temporary file and the old
 * target stays. Errors carry the caller's path, not the temporary name.
 */
#include "adif/export_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& path, int err) {
    throw ExportFileError(path + ": " + std::strerror(err));
}

// Writes every byte to fd; returns 0 or the errno of the failing write.
int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write() may take fewer bytes than offered, so the loop goes on with the rest.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

}  // namespace

ExportFileWriter::ExportFileWriter(const std::string& path) : path_(path) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) fail(path, EISDIR);
        // A device or a pipe is written in place: there is no file to rename over it.
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) fail(path, errno);
        in_place_ = true;
        return;
    }

    // Replace the file a link points to, not the link itself.
    fs::path target(path);
    std::error_code ec;
    if (exists && fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path real = fs::canonical(target, ec);
        if (!ec) target = real;
    }
    target_ = target.string();
    // The temporary file shares the target's directory because rename() cannot cross file systems;
    // a bare "log.adi" has no parent, hence ".".
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";

    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tmp_ = (dir / ("." + target.filename().string() + ".partial-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++)))
                   .string();
        fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL refuses a name already in use; only that case tries again, with the next counter
        // value.
        if (fd_ < 0 && errno != EEXIST) fail(path, errno);
    }
    if (fd_ < 0) fail(path, EEXIST);
    // The umask has trimmed 0666 at open(), so the old file's mode is put back explicitly.
    if (exists) (void)::fchmod(fd_, st.st_mode & 07777);
}

ExportFileWriter::~ExportFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!done_ && !in_place_ && !tmp_.empty()) ::unlink(tmp_.c_str());
}

void ExportFileWriter::write(std::string_view data) {
    buffer_ += data;
    if (buffer_.size() >= kFlushAt) flush();
}

void ExportFileWriter::flush() {
    if (int err = write_all(fd_, buffer_)) fail(path_, err);
    buffer_.clear();
}

void ExportFileWriter::commit() {
    flush();
    int err = 0;
    // Synced before the rename, so the target's name is not given to data still unwritten.
    if (!in_place_ && ::fsync(fd_) != 0) err = errno;
    if (::close(fd_) != 0 && err == 0) err = errno;
    // Cleared even when close() failed, so the destructor does not close the number again.
    fd_ = -1;
    if (err == 0 && !in_place_ && ::rename(tmp_.c_str(), target_.c_str()) != 0) err = errno;
    if (err) fail(path_, err);
    done_ = true;
}

void write_export_file(const std::string& path, std::string_view content) {
    ExportFileWriter out(path);
    out.write(content);
    out.commit();
}
