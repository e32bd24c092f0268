#include "shell/platform/ThreadWait.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace pf {

namespace {

// The system calls whose first argument is the descriptor they wait on.
constexpr long kOnDescriptor[] = {
    SYS_read,     SYS_write,     SYS_pread64,  SYS_pwrite64, SYS_readv,     SYS_writev,   SYS_preadv,
    SYS_pwritev,  SYS_recvfrom,  SYS_sendto,   SYS_recvmsg,  SYS_sendmsg,   SYS_recvmmsg, SYS_sendmmsg,
    SYS_connect,  SYS_accept,    SYS_accept4,  SYS_fsync,    SYS_fdatasync, SYS_flock,    SYS_fcntl,
    SYS_ioctl,    SYS_sendfile,  SYS_ftruncate, SYS_fallocate, SYS_getdents64, SYS_epoll_pwait,
#ifdef SYS_epoll_wait
    SYS_epoll_wait,
#endif
};

// The system calls that wait on a path, and which argument holds it.
struct OnPath {
    long call;
    int argument;
};
constexpr OnPath kOnPath[] = {
    {SYS_openat, 1},     {SYS_newfstatat, 1}, {SYS_statx, 1},      {SYS_faccessat, 1}, {SYS_readlinkat, 1},
    {SYS_execve, 0},     {SYS_mkdirat, 1},    {SYS_unlinkat, 1},   {SYS_renameat2, 1}, {SYS_truncate, 0},
    {SYS_statfs, 0},     {SYS_chdir, 0},
#ifdef SYS_open
    {SYS_open, 0},       {SYS_creat, 0},      {SYS_stat, 0},       {SYS_lstat, 0},     {SYS_access, 0},
    {SYS_readlink, 0},   {SYS_mkdir, 0},      {SYS_unlink, 0},     {SYS_rename, 0},
#endif
#ifdef SYS_openat2
    {SYS_openat2, 1},
#endif
#ifdef SYS_faccessat2
    {SYS_faccessat2, 1},
#endif
};

bool OneOf(long call, std::initializer_list<long> calls) {
    for (long c : calls)
        if (c == call) return true;
    return false;
}

// Reads bytes of this process's memory that another thread owns and may give up meanwhile:
// a failed read answers false rather than faulting.
bool ReadMemory(unsigned long address, void* into, size_t size) {
    iovec local = {into, size};
    iovec remote = {reinterpret_cast<void*>(address), size};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// A path in this process's memory, cut short where it does not fit or cannot be read.
void ReadPath(unsigned long address, char* into, size_t size) {
    into[0] = '\0';
    // Page by page: the path may end just before memory that cannot be read.
    size_t got = 0;
    while (got + 1 < size) {
        const unsigned long at = address + got;
        const size_t toPageEnd = 4096 - (at & 4095);
        const size_t step = toPageEnd < size - 1 - got ? toPageEnd : size - 1 - got;
        if (!ReadMemory(at, into + got, step)) break;
        const void* end = std::memchr(into + got, '\0', step);
        got += step;
        if (end) return;
    }
    into[got] = '\0';
}

// Whether the descriptor is a connection to an X server: a local socket named as X servers
// name theirs (/tmp/.X11-unix/X<n>, on the file system or in the abstract namespace), or
// a TCP connection to an X server's port (6000 + the display's number). Else names what it
// is into `what`.
bool IsXServer(int fd, char* what, size_t size) {
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        if (peer.ss_family == AF_UNIX) {
            const auto* local = reinterpret_cast<const sockaddr_un*>(&peer);
            const size_t offset = offsetof(sockaddr_un, sun_path);
            if (length <= offset) {
                std::snprintf(what, size, "an unnamed socket");
                return false;
            }
            const bool abstract = local->sun_path[0] == '\0';
            char name[sizeof local->sun_path + 1] = {};
            const size_t nameLength = length - offset - (abstract ? 1 : 0);
            std::memcpy(name, local->sun_path + (abstract ? 1 : 0),
                        nameLength < sizeof name - 1 ? nameLength : sizeof name - 1);
            if (std::strstr(name, "/.X11-unix/X")) return true;
            std::snprintf(what, size, "the socket '%s%s'", abstract ? "@" : "", name);
            return false;
        }
        if (peer.ss_family == AF_INET || peer.ss_family == AF_INET6) {
            char host[INET6_ADDRSTRLEN] = "?";
            int port = 0;
            if (peer.ss_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
                inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
                port = ntohs(in->sin_port);
            } else {
                const auto* in = reinterpret_cast<const sockaddr_in6*>(&peer);
                inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
                port = ntohs(in->sin6_port);
            }
            if (port >= 6000 && port < 6100) return true;
            std::snprintf(what, size, "the connection to %s port %d", host, port);
            return false;
        }
    }
    char link[64], target[200];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) {
        std::snprintf(what, size, "descriptor %d", fd);
        return false;
    }
    target[n] = '\0';
    if (std::strncmp(target, "pipe:", 5) == 0)
        std::snprintf(what, size, "a pipe");
    else if (std::strncmp(target, "socket:", 7) == 0)
        std::snprintf(what, size, "a socket");
    else if (std::strncmp(target, "anon_inode:", 11) == 0)
        std::snprintf(what, size, "an event (%s)", target + 11);
    else
        std::snprintf(what, size, "the file '%s'", target);
    return false;
}

// Whether any of the descriptors is a connection to an X server; else names the first.
template <typename Each>
bool AnyXServer(ThreadWait& wait, Each each) {
    bool named = false;
    bool x = false;
    each([&](int fd) {
        char what[sizeof wait.what];
        if (x || fd < 0) return;
        if (IsXServer(fd, what, sizeof what)) {
            x = true;
        } else if (!named) {
            std::memcpy(wait.what, what, sizeof what);
            named = true;
        }
    });
    if (!named) std::snprintf(wait.what, sizeof wait.what, "nothing it names");
    return x;
}

// Reads the whole of a small file of /proc into `text`; false when it cannot.
bool ReadProcFile(const char* path, char* text, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = read(fd, text, size - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    return true;
}

}  // namespace

long ThisThreadId() { return syscall(SYS_gettid); }

ThreadWait LookAtThread(long tid) {
    ThreadWait wait;
    char path[64], text[256];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/syscall", tid);
    if (!ReadProcFile(path, text, sizeof text)) return wait;
    if (std::strncmp(text, "running", 7) == 0) {
        wait.kind = ThreadWait::Kind::Running;
        return wait;
    }
    // "<call> <six arguments> <stack> <pc>", or "-1 <stack> <pc>" for a thread that waits
    // outside any call.
    char* at = text;
    const long call = std::strtol(at, &at, 10);
    unsigned long args[6] = {};
    for (unsigned long& arg : args) arg = std::strtoul(at, &at, 0);
    wait.kind = ThreadWait::Kind::Other;
    const auto fd = [&](int i) { return static_cast<int>(args[i]); };
    if (call < 0) {
        std::snprintf(wait.what, sizeof wait.what, "the disk (its memory being read in)");
    } else if (OneOf(call, {SYS_ppoll
#ifdef SYS_poll
                            , SYS_poll
#endif
                        })) {
        // A few at a time, up to 4096 of them.
        const unsigned long count = args[1] < 4096 ? args[1] : 4096;
        bool read = true;
        if (AnyXServer(wait, [&](auto take) {
                pollfd fds[16];
                for (unsigned long i = 0; read && i < count; i += 16) {
                    const unsigned long n = count - i < 16 ? count - i : 16;
                    read = ReadMemory(args[0] + i * sizeof(pollfd), fds, n * sizeof(pollfd));
                    for (unsigned long j = 0; read && j < n; ++j) take(fds[j].fd);
                }
            }))
            wait.kind = ThreadWait::Kind::XServer;
        // What it polls cannot be told (its memory cannot be read): as good as no look.
        else if (!read)
            wait.kind = ThreadWait::Kind::Unknown;
    } else if (OneOf(call, {SYS_pselect6
#ifdef SYS_select
                            , SYS_select
#endif
                        })) {
        const int count = fd(0) < FD_SETSIZE ? fd(0) : FD_SETSIZE;
        fd_set sets[2];
        bool read[2] = {};
        for (int s = 0; s < 2; ++s) {
            FD_ZERO(&sets[s]);
            read[s] = args[1 + s] != 0 && ReadMemory(args[1 + s], &sets[s], sizeof(fd_set));
        }
        if (AnyXServer(wait, [&](auto take) {
                for (int i = 0; i < count; ++i)
                    if ((read[0] && FD_ISSET(i, &sets[0])) || (read[1] && FD_ISSET(i, &sets[1]))) take(i);
            }))
            wait.kind = ThreadWait::Kind::XServer;
        else if (count > 0 && ((args[1] != 0 && !read[0]) || (args[2] != 0 && !read[1])))
            wait.kind = ThreadWait::Kind::Unknown;
    } else if (OneOf(call, {SYS_nanosleep, SYS_clock_nanosleep})) {
        std::snprintf(wait.what, sizeof wait.what, "a pause");
    } else if (call == SYS_futex) {
        std::snprintf(wait.what, sizeof wait.what, "another of its threads (a lock)");
    } else if (OneOf(call, {SYS_wait4, SYS_waitid})) {
        std::snprintf(wait.what, sizeof wait.what, "another process");
    } else {
        for (long c : kOnDescriptor) {
            if (c != call) continue;
            if (AnyXServer(wait, [&](auto take) { take(fd(0)); })) wait.kind = ThreadWait::Kind::XServer;
            return wait;
        }
        for (const OnPath& p : kOnPath) {
            if (p.call != call) continue;
            char file[200];
            ReadPath(args[p.argument], file, sizeof file);
            std::snprintf(wait.what, sizeof wait.what, "the file '%s'", file);
            return wait;
        }
        std::snprintf(wait.what, sizeof wait.what, "system call %ld", call);
    }
    return wait;
}

}  // namespace pf
