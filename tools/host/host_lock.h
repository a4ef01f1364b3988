// The lock a host holds around some of its calls into a plug-in (a state or preset load) and
// takes again in callbacks from the plug-in. It is not recursive: a plug-in that calls back
// into the host from inside the held call would hang a real host. Here that re-entry is
// refused and counted instead, so a test fails instead of hanging.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace ravelino::host {

class HostLock {
  public:
    // False, and counted, when the calling thread holds the lock already.
    bool lock() {
        if (owner_.load() == std::this_thread::get_id()) {
            ++reentries_;
            return false;
        }
        mutex_.lock();
        owner_.store(std::this_thread::get_id());
        return true;
    }
    void unlock() {
        owner_.store(std::thread::id());
        mutex_.unlock();
    }
    // Callbacks that would have waited on the lock their own caller holds.
    [[nodiscard]] int reentries() const { return reentries_.load(); }

  private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    std::atomic<int> reentries_{0};
};

// Holds a HostLock for a scope, when it could be taken.
class HostLockGuard {
  public:
    explicit HostLockGuard(HostLock* lock)
        : lock_(lock != nullptr && lock->lock() ? lock : nullptr) {}
    ~HostLockGuard() {
        if (lock_ != nullptr) lock_->unlock();
    }
    HostLockGuard(const HostLockGuard&) = delete;
    HostLockGuard& operator=(const HostLockGuard&) = delete;
    [[nodiscard]] bool held() const { return lock_ != nullptr; }

  private:
    HostLock* lock_;
};

}  // namespace ravelino::host
