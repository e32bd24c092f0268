// The single-instance lock: an exclusive flock on "<user-data root>/<name>.lock", held
// until the process ends (the root holds the user folders the lock protects). The holder listens on a socket beside it ("<name>.sock",
// owner-only), where a second start asks it to bring its window to the front and hears
// back once its game runs.
#pragma once

#include <chrono>
#include <string>

#include "shell/platform/LostDisplay.h"

namespace pf {

// What a second start hears from the process that holds the lock.
enum class HolderAnswer {
    Running,      // its game runs (its frames run); it comes to the front
    Ended,        // it closed the request unanswered: it ended (the lock is free, or soon)
    Unreachable,  // no socket beside the lock takes the request (none, nobody listens, full)
    Silent,       // it took the request and did not answer by the deadline
};

// How long a second start waits for the holder's answer: past the bound on the holder's
// display start (a holder stuck on its display has ended by then and freed the lock), with
// room for the rest of its start up to its first frame.
constexpr int kHandOverSeconds = kDisplayAnswerSeconds + 10;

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
    // Whether another start asked this process to come to the front since the last call;
    // each such start is answered that the game runs. Called once it does (from its frames).
    // Never blocks.
    virtual bool TakeRaiseRequest() { return false; }
};

// The lock file's folder: the user-data root (GetUserDataRoot). Ends with '/'.
std::string LockFolder();
SingleInstanceLock& GetSingleInstanceLock();
// Installs a lock service; null restores the default. The caller keeps ownership.
void SetSingleInstanceLock(SingleInstanceLock* lock);

}  // namespace pf
