// What a thread of this process waits on, as the system shows it: the system call the
// thread sleeps in, and the file, socket or pipe behind it. Tells a thread that waits on
// the X server from one that waits on a disk, a pause, a lock or another service.
#pragma once

#include <cstddef>

namespace pf {

struct ThreadWait {
    enum class Kind {
        Unknown,  // cannot be read (no /proc, the thread is gone, what it polls is out of reach)
        Running,  // not waiting
        XServer,  // on a connection to an X server
        Other,    // on something else, which `what` names
    };
    Kind kind = Kind::Unknown;
    // For Other: "the file '...'", "the socket '...'", "a pipe", "a pause"...
    char what[256] = {};
};

// The kernel's id of the calling thread.
long ThisThreadId();

// Looks at the thread with the kernel's id `tid` in this process. Makes no allocation and
// takes no lock, so that it may run while that thread holds any.
ThreadWait LookAtThread(long tid);

}  // namespace pf
