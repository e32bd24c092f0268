// The single-instance lock: an exclusive flock on "<user-data root>/<name>.lock", held
// until the process ends (the root holds the user folders the lock protects). The holder
// listens on a socket beside it ("<name>.sock", owner-only), where a second start asks it
// to bring its window to the front and hears back once its window is up.
#pragma once

#include <chrono>
#include <string>

namespace pf {

// What a second start hears from the process that holds the lock.
enum class HolderAnswer {
    Running,      // its window is up: it comes to the front
    Closed,       // it closed the request unanswered, or answered something else: it ended
                  // (its lock is free, or soon), or it does not answer requests (an older
                  // version of the game, another program on its socket)
    Unreachable,  // no socket beside the lock, or nobody listens on it
    Silent,       // it took the request (or kept its queue full) and did not answer by the
                  // deadline: still starting, or stopped
};

// How long a second start waits for the holder's answer. A holder answers once its window
// is up, and a display that does not answer ends its start (kDisplayAnswerSeconds): such a
// holder ends and frees the lock within that bound, after the start up to its display (a
// few seconds at most). A holder that has not answered by then (stopped, or still starting
// on a display that answers slowly) ends the second start with a message.
constexpr int kHandOverSeconds = 20;

class SingleInstanceLock {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~SingleInstanceLock() = default;
    // True when this process holds (or now took) the lock of that name; false when
    // another process holds it.
    virtual bool Acquire(const std::string& name) = 0;
    // Asks the process holding the lock of that name to bring its window to the front, and
    // waits for its answer up to the deadline (never longer, whatever the holder does).
    virtual HolderAnswer AskHolderToRaise(const std::string& name, Deadline deadline) {
        return HolderAnswer::Unreachable;
    }
    // Whether another process took the lock since the last request of that name went out:
    // the socket beside the lock is no longer the one the request went to.
    virtual bool HolderChangedSinceAsked(const std::string& name) { return false; }
    // From now on every second start's request is answered at once, on a thread of the
    // service's own, that the game runs (whatever the game's frames are doing): called once
    // the game's window is up. Until then requests wait unanswered.
    virtual void AnswerHandOvers() {}
    // The game ends: requests wait unanswered again (a second start that waits on one runs
    // the game once this process has ended). Joins the answering thread.
    virtual void StopAnswering() {}
    // Whether a second start asked this process to come to the front since the last call.
    // Never blocks; called from the frames.
    virtual bool TakeRaiseRequest() { return false; }
};

// The lock file's folder: the user-data root (GetUserDataRoot). Ends with '/'.
std::string LockFolder();
SingleInstanceLock& GetSingleInstanceLock();
// Installs a lock service; null restores the default. The caller keeps ownership.
void SetSingleInstanceLock(SingleInstanceLock* lock);

}  // namespace pf
