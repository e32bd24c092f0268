#include "shell/platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/foundation/Log.h"
#include "shell/foundation/OsPathText.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/platform/UserDataRoot.h"

namespace pf {

namespace {

// "<folder>/<name>"; the lock file and the socket add their own ending.
std::string BasePath(const std::string& name) { return LockFolder() + name; }

// The descriptors this process holds for its locks and their sockets. A child made by fork
// without exec (the message box shows its window from one) closes them at once: otherwise
// it would hold the lock on, and a game killed while its box is up would refuse every next
// start (or its socket would take requests nobody answers).
constexpr int kMaxHeldDescriptors = 32;
std::atomic<int> g_heldDescriptors[kMaxHeldDescriptors];

void CloseHeldInChild() {
    for (auto& held : g_heldDescriptors) {
        const int fd = held.exchange(-1);
        if (fd >= 0) close(fd);
    }
}

void NoteHeld(int fd) {
    static std::once_flag once;
    std::call_once(once, [] {
        for (auto& held : g_heldDescriptors) held.store(-1);
        pthread_atfork(nullptr, nullptr, &CloseHeldInChild);
    });
    for (auto& held : g_heldDescriptors) {
        int free = -1;
        if (held.compare_exchange_strong(free, fd)) return;
    }
}

void ForgetHeld(int fd) {
    for (auto& held : g_heldDescriptors) {
        int expected = fd;
        held.compare_exchange_strong(expected, -1);
    }
}

// Opens the lock file, never through a link: a link under the name is replaced by a file.
int OpenLockFile(const std::string& path) {
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0 && errno == ELOOP) {
        unlink(path.c_str());
        fd = open(path.c_str(), flags | O_EXCL, 0600);
    }
    return fd;
}

// The socket beside the lock is reached through its folder held open (O_PATH): its own
// path may be longer than a socket's address takes (a deep user-data root), while
// "/proc/self/fd/<folder>/<name>.sock" never is. Answers the folder's descriptor and fills
// the address (the path itself when it fits), or -1 when neither fits.
int OpenSocketFolder(const std::string& file, sockaddr_un& address) {
    const std::string folder = LockFolder();
    const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string path = folder + file;
    if (path.size() >= sizeof address.sun_path) path = "/proc/self/fd/" + std::to_string(fd) + "/" + file;
    if (path.size() >= sizeof address.sun_path) {
        close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return fd;
}

// A socket file of this user (so a request never goes to, and a stale file is never
// removed from, another user).
bool IsOwnSocket(int folder, const std::string& file, struct stat& info) {
    return fstatat(folder, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == geteuid();
}
bool IsOwnSocket(int folder, const std::string& file) {
    struct stat info;
    return IsOwnSocket(folder, file, info);
}

// Requests a holder keeps queued while it does not take them (before its window is up); a
// second start that finds the queue full tries again until its deadline.
constexpr int kQueuedRequests = 16;

// Listens on the socket beside the lock (which this process holds, so a socket file left
// there belongs to an earlier holder that is gone). -1 with a log line when it cannot.
int ListenBesideLock(int folder, const std::string& file, const sockaddr_un& address) {
    if (IsOwnSocket(folder, file)) unlinkat(folder, file.c_str(), 0);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Owner-only: the folder is the user's own (or the file carries the user id), the
    // file is made private right away, and each caller's user is checked on accept.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        fchmodat(folder, file.c_str(), 0600, 0) != 0 || listen(fd, kQueuedRequests) != 0) {
        DebugStream() << "SingleInstance - cannot listen on '" << LockFolder() + file << "': " << std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// What a second start sends, and what the holder answers once its window is up.
constexpr char kRaise[] = "raise\n";
constexpr char kRunning[] = "running\n";

int MsUntil(SingleInstanceLock::Deadline deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits on a request sent to the holder for its answer, up to the deadline. Any other
// answer (a listener of another kind) counts as none.
HolderAnswer AwaitAnswer(int fd, SingleInstanceLock::Deadline deadline) {
    constexpr size_t kAnswerSize = sizeof kRunning - 1;
    char answer[kAnswerSize];
    size_t got = 0;
    while (got < kAnswerSize) {
        const int left = MsUntil(deadline);
        if (left <= 0) return HolderAnswer::Silent;
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, left);
        if (polled < 0 && errno != EINTR) return HolderAnswer::Silent;
        if (polled <= 0) continue;
        const ssize_t n = recv(fd, answer + got, kAnswerSize - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Closed unanswered (reset, when the holder ended with the request still queued).
        if (n <= 0) return HolderAnswer::Closed;
        got += static_cast<size_t>(n);
    }
    return std::memcmp(answer, kRunning, kAnswerSize) == 0 ? HolderAnswer::Running : HolderAnswer::Closed;
}

// Sends the request and waits for its answer. Non-blocking throughout: a holder that does
// not answer holds the caller up only until the deadline. A queue full of requests (a
// holder that takes none: still starting, or stopped) is waited out like a request taken
// and not answered.
HolderAnswer SendRequest(const sockaddr_un& address, SingleInstanceLock::Deadline deadline) {
    constexpr int kRetryMs = 50;
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return HolderAnswer::Unreachable;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // The holder answers as soon as it takes the request, and may have answered and
            // closed it before this is sent: the answer is read whether or not it went.
            send(fd, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL);
            const HolderAnswer answer = AwaitAnswer(fd, deadline);
            close(fd);
            return answer;
        }
        const int error = errno;
        close(fd);
        if (error != EAGAIN && error != EINTR) return HolderAnswer::Unreachable;
        const int left = MsUntil(deadline);
        if (left <= 0) return HolderAnswer::Silent;
        poll(nullptr, 0, std::min(left, kRetryMs));
    }
}

class FlockInstanceLock : public SingleInstanceLock {
public:
    ~FlockInstanceLock() override {
        // A child made by fork without exec closed its copies at the fork, and the socket
        // file and the answering thread are its parent's.
        if (getpid() != process_) {
            LeaveParentsThread();
            return;
        }
        StopAnswering();
        for (auto& entry : held_) {
            Held& held = entry.second;
            if (held.listener >= 0) {
                ForgetHeld(held.listener);
                close(held.listener);
                unlinkat(held.folder, held.socketFile.c_str(), 0);
            }
            if (held.folder >= 0) close(held.folder);
            ForgetHeld(held.lock);
            close(held.lock);
        }
        if (wake_ >= 0) close(wake_);
    }

    bool Acquire(const std::string& name) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (held_.count(name)) return true;
        // The lock lives in the user-data root, beside the user folders it protects: two
        // starts on one user folder meet at the same file whatever else differs between
        // them, and no other user can make files there.
        CreateFolders(FromOsPath(LockFolder()));
        std::string path = BasePath(name) + ".lock";
        int fd = OpenLockFile(path);
        if (fd < 0) {
            // Without a lock file the game still runs; a second copy goes unnoticed.
            DebugStream() << "SingleInstance - cannot open '" << path << "': " << std::strerror(errno);
            return true;
        }
        struct stat info;
        if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
            close(fd);
            DebugStream() << "SingleInstance - '" << path << "' belongs to another user; running without the lock";
            return true;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) return false;
            DebugStream() << "SingleInstance - cannot lock '" << path << "': " << std::strerror(error);
            return true;
        }
        // Held (open) until the process ends.
        NoteHeld(fd);
        Held& held = held_[name];
        held.lock = fd;
        held.socketFile = name + ".sock";
        sockaddr_un address;
        held.folder = OpenSocketFolder(held.socketFile, address);
        if (held.folder < 0) {
            DebugStream() << "SingleInstance - cannot reach the folder of '" << BasePath(name)
                          << ".sock', a second start cannot raise this one: " << std::strerror(errno);
            return true;
        }
        held.listener = ListenBesideLock(held.folder, held.socketFile, address);
        if (held.listener >= 0) NoteHeld(held.listener);
        // Answering already: the new socket is answered too.
        if (AnsweringHere()) Wake();
        return true;
    }

    HolderAnswer AskHolderToRaise(const std::string& name, Deadline deadline) override {
        const std::string file = name + ".sock";
        sockaddr_un address;
        const int folder = OpenSocketFolder(file, address);
        if (folder < 0) return HolderAnswer::Unreachable;
        struct stat socket;
        const bool own = IsOwnSocket(folder, file, socket);
        if (own) {
            std::lock_guard<std::mutex> guard(mutex_);
            asked_.insert_or_assign(name, SocketFile(socket));
        }
        const HolderAnswer answer = own ? SendRequest(address, deadline) : HolderAnswer::Unreachable;
        close(folder);
        return answer;
    }

    bool HolderChangedSinceAsked(const std::string& name) override {
        const std::string file = name + ".sock";
        sockaddr_un address;
        const int folder = OpenSocketFolder(file, address);
        if (folder < 0) return false;
        struct stat socket;
        const bool own = IsOwnSocket(folder, file, socket);
        close(folder);
        std::lock_guard<std::mutex> guard(mutex_);
        const auto asked = asked_.find(name);
        return own && asked != asked_.end() && !(asked->second == SocketFile(socket));
    }

    void AnswerHandOvers() override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (AnsweringHere()) return;
        // A thread a child made by fork without exec finds is its parent's, not its own.
        LeaveParentsThread();
        if (wake_ < 0) wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) {
            DebugStream() << "SingleInstance - cannot answer second starts: " << std::strerror(errno);
            return;
        }
        stopping_ = false;
        try {
            answerer_ = std::make_unique<std::thread>([this] { Answer(); });
            answererProcess_ = getpid();
        } catch (const std::system_error& e) {
            DebugStream() << "SingleInstance - cannot answer second starts (" << e.what()
                          << "): a second start waits for its bound and ends with a message";
        }
    }

    void StopAnswering() override {
        std::unique_ptr<std::thread> answerer;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!AnsweringHere()) return;
            stopping_ = true;
            answerer = std::move(answerer_);
        }
        Wake();
        answerer->join();
    }

    bool TakeRaiseRequest() override { return raiseRequested_.exchange(false); }

private:
    // The socket file a request went to: a new holder makes its own (its number may be the
    // old one's again, its time of making is not).
    struct SocketFile {
        explicit SocketFile(const struct stat& info)
            : device(info.st_dev), inode(info.st_ino), madeSeconds(info.st_ctim.tv_sec), madeNanoseconds(info.st_ctim.tv_nsec) {}
        bool operator==(const SocketFile& other) const {
            return device == other.device && inode == other.inode && madeSeconds == other.madeSeconds &&
                   madeNanoseconds == other.madeNanoseconds;
        }
        dev_t device;
        ino_t inode;
        time_t madeSeconds;
        long madeNanoseconds;
    };
    struct Held {
        int lock = -1;
        int folder = -1;  // the socket's (O_PATH)
        int listener = -1;
        std::string socketFile;
    };

    // Under mutex_.
    bool AnsweringHere() const { return answerer_ && answererProcess_ == getpid(); }

    // In a child made by fork without exec: the answering thread's object is its parent's,
    // whose thread the child does not have. It is neither joined nor destroyed (that would
    // end the child), but left where it stays reachable.
    void LeaveParentsThread() {
        static std::atomic<std::thread*> parents{nullptr};
        if (answerer_ && answererProcess_ != getpid()) parents.store(answerer_.release());
    }

    void Wake() {
        if (wake_ >= 0) eventfd_write(wake_, 1);
    }

    // The answering thread: waits on the sockets and on a wake-up (stop, or a socket
    // added), and answers every caller it finds.
    void Answer() {
        // After an accept that failed with callers waiting (no descriptor left), a pause
        // before the sockets are watched again.
        int pauseMs = -1;
        for (;;) {
            std::vector<pollfd> ready = {{wake_, POLLIN, 0}};
            {
                std::lock_guard<std::mutex> guard(mutex_);
                if (stopping_) return;
                if (pauseMs < 0)
                    for (const auto& entry : held_)
                        if (entry.second.listener >= 0) ready.push_back({entry.second.listener, POLLIN, 0});
            }
            const int polled = poll(ready.data(), ready.size(), pauseMs);
            pauseMs = -1;
            if (polled < 0 && errno != EINTR) {
                DebugStream() << "SingleInstance - second starts are no longer answered: " << std::strerror(errno);
                return;
            }
            if (polled <= 0) continue;
            if (ready[0].revents & POLLIN) {
                eventfd_t count;
                eventfd_read(wake_, &count);
            }
            for (size_t i = 1; i < ready.size(); ++i)
                if ((ready[i].revents & POLLIN) && !AnswerCallers(ready[i].fd)) pauseMs = 100;
        }
    }

    // Answers every caller queued on the listener; false when one could not be taken.
    bool AnswerCallers(int listener) {
        for (;;) {
            const int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (caller < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            ucred peer = {};
            socklen_t size = sizeof peer;
            if (getsockopt(caller, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid()) {
                // A caller that is gone (it gave up waiting, and said so) raises nothing. The
                // raise is due before the caller hears the answer; the answer fits any
                // socket's buffer, and a caller that reads nothing holds nothing up.
                pollfd gone = {caller, POLLRDHUP, 0};
                if (poll(&gone, 1, 0) == 0) {
                    raiseRequested_.store(true);
                    send(caller, kRunning, sizeof kRunning - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                }
            } else {
                DebugStream() << "SingleInstance - a raise request from another user is ignored";
            }
            close(caller);
        }
    }

    const pid_t process_ = getpid();
    std::mutex mutex_;
    std::map<std::string, Held> held_;
    std::unique_ptr<std::thread> answerer_;
    std::map<std::string, SocketFile> asked_;  // under mutex_
    pid_t answererProcess_ = -1;
    bool stopping_ = false;
    int wake_ = -1;  // an eventfd: the answering thread's wake-up
    std::atomic<bool> raiseRequested_{false};
};

FlockInstanceLock g_default;
std::atomic<SingleInstanceLock*> g_lock{nullptr};

}  // namespace

std::string LockFolder() {
    std::string folder = ToOsPath(GetUserDataRoot());
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

SingleInstanceLock& GetSingleInstanceLock() {
    SingleInstanceLock* lock = g_lock.load();
    return lock ? *lock : g_default;
}

void SetSingleInstanceLock(SingleInstanceLock* lock) { g_lock.store(lock); }

}  // namespace pf
