/*
 * Every Mutex shares one recursive mutex held in a function-local static. The atomic owner lets
 * Unlock check the calling thread without taking the lock. The total count spans all objects, so
 * owner is cleared only when the last level anywhere is released.
 */
#include "shell/threads/Mutex.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace pf {

namespace {

struct ProcessLock {
    std::recursive_mutex mutex;
    std::atomic<std::thread::id> owner{};
    int count = 0;  // total levels, changed only by the owner
};

ProcessLock& Global() {
    static ProcessLock lock;
    return lock;
}

bool HeldByThisThread() { return Global().owner.load() == std::this_thread::get_id(); }

}  // namespace

Mutex::~Mutex() { ReleaseAll(); }

void Mutex::Create() { created_ = true; }

void Mutex::Close() {
    ReleaseAll();
    created_ = false;
}

void Mutex::Lock() {
    if (!created_) return;
    ProcessLock& g = Global();
    g.mutex.lock();
    // The count changes only after the lock is taken, so only the holding thread touches it. The
    // first level records that thread as the owner.
    if (g.count++ == 0) g.owner.store(std::this_thread::get_id());
    ++depth_;
}

void Mutex::Unlock() {
    // A thread that does not hold the lock, or an object with no levels of its own, returns
    // without unlocking.
    if (!created_ || !HeldByThisThread() || depth_ == 0) return;
    ProcessLock& g = Global();
    --depth_;
    if (--g.count == 0) g.owner.store(std::thread::id());
    g.mutex.unlock();
}

void Mutex::ReleaseAll() {
    // Unlock is called until this object's depth reaches zero, one level at a time.
    if (!created_ || !HeldByThisThread()) return;
    while (depth_ > 0) Unlock();
}

}  // namespace pf
