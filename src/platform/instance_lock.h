// The lock that allows one running copy of the program per data folder: an exclusive lock on
// the file logbook.lock in that folder, which the system releases when the holding process ends
// or crashes (flock on POSIX, LockFileEx on Windows). Any thread; held for the program's life.
#pragma once

#include <memory>
#include <string>

class InstanceLock {
public:
    // Takes the lock on `lock_file` (created when absent) without waiting. Empty (held() false)
    // when another process, or another InstanceLock of this one, holds it; `failure` then stays
    // empty. A file that cannot be opened gives an empty lock and the reason in `failure`.
    static InstanceLock try_acquire(const std::string& lock_file, std::string* failure = nullptr);

    InstanceLock() = default;
    InstanceLock(InstanceLock&&) noexcept;
    InstanceLock& operator=(InstanceLock&&) noexcept;
    ~InstanceLock();

    bool held() const { return handle_ != nullptr; }

private:
    struct Handle;
    explicit InstanceLock(Handle* h) : handle_(h) {}
    Handle* handle_ = nullptr;
};
