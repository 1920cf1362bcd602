/*
 * Holds an exclusive system lock on a file for as long as an InstanceLock object owns its Handle.
 * try_acquire opens the file, tries the lock without waiting, and wraps the open file only on
 * success. Moving passes the Handle on and the destructor closes it, so one object at a time owns
 * the lock.
 */
#include "platform/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef _WIN32
struct InstanceLock::Handle {
    HANDLE file;
};

InstanceLock InstanceLock::try_acquire(const std::string& lock_file, std::string* failure) {
    const int wide_len = MultiByteToWideChar(CP_UTF8, 0, lock_file.c_str(), -1, nullptr, 0);
    // The length counts the terminator because -1 was passed: "a.b" needs 4. A failed conversion
    // gives 0, and the single NUL then makes an empty path.
    std::wstring wide(static_cast<size_t>(wide_len > 0 ? wide_len : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, lock_file.c_str(), -1, wide.data(), wide_len);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (failure) *failure = "cannot open " + lock_file + " (error " + std::to_string(GetLastError()) + ")";
        return {};
    }
    // Zeroed, so the locked range is the one byte at offset 0.
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(h);
        return {};
    }
    return InstanceLock(new Handle{h});
}

InstanceLock::~InstanceLock() {
    if (handle_) CloseHandle(handle_->file);  // closing releases the lock
    delete handle_;
}
#else
struct InstanceLock::Handle {
    int fd;
};

InstanceLock InstanceLock::try_acquire(const std::string& lock_file, std::string* failure) {
    // O_CLOEXEC keeps the descriptor out of programs started later; an inherited copy would hold
    // the lock after this process has closed its own.
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (failure) *failure = "cannot open " + lock_file + ": " + std::strerror(errno);
        return {};
    }
    // flock belongs to the open file: a second open, even in this process, is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK && failure) *failure = "cannot lock " + lock_file + ": " + std::strerror(err);
        return {};
    }
    return InstanceLock(new Handle{fd});
}

InstanceLock::~InstanceLock() {
    if (handle_) ::close(handle_->fd);  // closing releases the lock
    delete handle_;
}
#endif

InstanceLock::InstanceLock(InstanceLock&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& o) noexcept {
    if (this != &o) {
        // The inner exchange empties o, the outer one installs its handle and yields the old one,
        // and gone releases that at the end of this block.
        InstanceLock gone(std::exchange(handle_, std::exchange(o.handle_, nullptr)));
    }
    return *this;
}
