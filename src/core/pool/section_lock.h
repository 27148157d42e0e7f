// A lock the owning thread may take again (it must let it go as often): what a task holds while it
// calls back into code that may take it too.
#pragma once

#include <mutex>

namespace lorvane {

class SectionLock {
  public:
    SectionLock() = default;
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

    // The standard names, so that std::lock_guard and std::scoped_lock can hold it.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

  private:
    std::recursive_mutex mutex_;
};

}  // namespace lorvane
