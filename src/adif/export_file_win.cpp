// ExportFileWriter and write_export_file on Windows: the content goes to a temporary file beside
// the target, is flushed to the disk, then replaces the target in one MoveFileEx, so a failed
// export never leaves half a file. Paths are UTF-8 and opened by their wide-character names.
#include "adif/export_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace fs = std::filesystem;

namespace {

// The bytes go through char8_t because a path built from a plain std::string is read in the ANSI
// code page on Windows.
fs::path wide(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Messages from Windows usually end in a full stop and a line break, which would spoil the
// one-line error text. The loop shortens n as it trims, so a failed lookup and a message trimmed
// to nothing both fall back to the number, as in "error 5".
std::string system_text(DWORD code) {
    char buf[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ' || buf[n - 1] == '.')) buf[--n] = 0;
    return n ? std::string(buf) : "error " + std::to_string(code);
}

[[noreturn]] void fail_system(const std::string& path, DWORD code) {
    throw ExportFileError(path + ": " + system_text(code));
}
[[noreturn]] void fail(const std::string& path, int err) { throw ExportFileError(path + ": " + std::strerror(err)); }

}  // namespace

ExportFileWriter::ExportFileWriter(const std::string& path) : path_(path) {
    const fs::path target = wide(path);
    std::error_code ec;
    // A missing target, or one whose status can't be read, does not count as existing and takes
    // the temporary-file route, where any real obstacle shows up when the file is opened.
    const fs::file_status st = fs::status(target, ec);
    if (fs::is_directory(st)) fail_system(path, ERROR_DIRECTORY);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        // A device is written in place: there is no file to rename over it.
        fd_ = ::_wopen(target.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
        if (fd_ < 0) fail(path, errno);
        in_place_ = true;
        return;
    }
    target_ = path;
    fs::path dir = target.parent_path();
    // A bare name such as "log.adi" has no parent. The temporary file must share the target's
    // folder, so the final move stays a rename on one volume.
    if (dir.empty()) dir = ".";

    static std::atomic<unsigned> counter{0};
    // _O_EXCL refuses a name already in use, so no existing file is overwritten. Only that refusal
    // leads to another try, with the next counter value: ".log.adi.partial-4120-0", then
    // ".log.adi.partial-4120-1".
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const fs::path tmp = dir / (L"." + target.filename().wstring() + L".partial-" +
                                    std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
        tmp_ = utf8(tmp);
        fd_ = ::_wopen(tmp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd_ < 0 && errno != EEXIST) fail(path, errno);
    }
    if (fd_ < 0) fail(path, EEXIST);
}

ExportFileWriter::~ExportFileWriter() {
    // Closed first, since Windows won't delete a file the C runtime still holds open. Data still
    // in the buffer is dropped: only commit() completes an export.
    if (fd_ >= 0) ::_close(fd_);
    if (!done_ && !in_place_ && !tmp_.empty()) DeleteFileW(wide(tmp_).c_str());
}

void ExportFileWriter::write(std::string_view data) {
    buffer_ += data;
    if (buffer_.size() >= kFlushAt) flush();
}

void ExportFileWriter::flush() {
    std::string_view data = buffer_;
    while (!data.empty()) {
        // _write returns its count as an int, so a piece is held to 1 GiB to fit; 2.5 GiB takes at
        // least three calls.
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(data.size(), 1u << 30));
        const int n = ::_write(fd_, data.data(), chunk);
        if (n < 0) fail(path_, errno);
        data.remove_prefix(static_cast<size_t>(n));
    }
    buffer_.clear();
}

void ExportFileWriter::commit() {
    flush();
    int err = 0;
    // The descriptor is closed even when the flush to disk fails, and the first error is the one
    // reported.
    if (!in_place_ && ::_commit(fd_) != 0) err = errno;
    if (::_close(fd_) != 0 && err == 0) err = errno;
    // Cleared before any throw, so the destructor can't close the descriptor a second time.
    fd_ = -1;
    if (err) fail(path_, err);
    if (!in_place_ && !MoveFileExW(wide(tmp_).c_str(), wide(target_).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail_system(path_, GetLastError());
    // Set only after the move; until then the destructor still removes the temporary file.
    done_ = true;
}

void write_export_file(const std::string& path, std::string_view content) {
    ExportFileWriter out(path);
    out.write(content);
    out.commit();
}
