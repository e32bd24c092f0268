#include "shell/platform/AtomicWrite.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/LocalFiles.h"

namespace pf {

namespace {

std::atomic<uint64_t> g_tempCounter{0};

// Flushes the folder's entries (the rename) to disk; `folderFd` may be an O_PATH descriptor.
void SyncFolder(int folderFd) {
    int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A temporary file is named ".tmp-" and 16 lower-case hex digits of random bits: no other
// run, whatever its process id, makes the same name, and only names of exactly that shape
// are ever taken for one. The writer holds an exclusive lock (flock) on the file from just
// after it is made until it is renamed or removed; a file whose lock can be taken has no
// writer left, however it ended.
constexpr char kTempPrefix[] = ".tmp-";
constexpr size_t kTempPrefixLength = sizeof kTempPrefix - 1;
constexpr size_t kTempDigits = 16;

bool IsTemporaryName(const char* name) {
    if (std::strncmp(name, kTempPrefix, kTempPrefixLength) != 0) return false;
    const char* digits = name + kTempPrefixLength;
    for (size_t i = 0; i < kTempDigits; ++i)
        if (!((digits[i] >= '0' && digits[i] <= '9') || (digits[i] >= 'a' && digits[i] <= 'f'))) return false;
    return digits[kTempDigits] == 0;
}

uint64_t Mixed(uint64_t x) {
    x += 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

uint64_t RandomBits() {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    // No random source (a sandbox that refuses the call): the clock, the process and a count
    // differ from run to run well enough, and a name taken meanwhile is only tried again.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = Mixed(static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec));
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    x = Mixed(x ^ (static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)));
    return Mixed(x ^ (static_cast<uint64_t>(::getpid()) << 32) ^ g_tempCounter.fetch_add(1));
}

std::string NewTemporaryName() {
    char name[kTempPrefixLength + kTempDigits + 1];
    std::snprintf(name, sizeof name, "%s%016llx", kTempPrefix, static_cast<unsigned long long>(RandomBits()));
    return name;
}

// Decimal digits as printf's %u gives them (no sign, no leading zero) of a value up to
// `max`; the end of the digits, or null.
const char* PrintedNumber(const char* text, unsigned long long max, unsigned long long& value) {
    if (text[0] < '0' || text[0] > '9' || (text[0] == '0' && text[1] >= '0' && text[1] <= '9')) return nullptr;
    value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<unsigned>(*text - '0');
        if (value > max) return nullptr;
    }
    return text;
}

// Whether the name is ".tmp-PID-N", as the last version's writer named its temporary
// files (it took no lock). Names that merely end like one (an older writer put the
// target's name in front, "players.xml.tmp-PID-N") are a player's or a script's as much
// as ours and never taken.
bool IsLastVersionsTemporaryName(const char* name) {
    if (std::strncmp(name, kTempPrefix, kTempPrefixLength) != 0) return false;
    unsigned long long pid = 0, counter = 0;
    const char* end = PrintedNumber(name + kTempPrefixLength, INT_MAX, pid);
    if (!end || *end != '-' || pid == 0) return false;
    end = PrintedNumber(end + 1, UINT_MAX, counter);
    return end && *end == 0;
}

// A temporary file modified this recently is left alone whatever its lock says: its writer
// may be on another machine sharing the folder, whose locks may not reach this one, or be
// the last version's, which took none. A save takes far less.
constexpr time_t kStaleAfterSeconds = 600;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Only our own leftovers: a plain file of this user, never what a link points to, not
// modified for some minutes.
bool IsOldFileOfOurs(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && ::time(nullptr) - info.st_mtime >= kStaleAfterSeconds;
}

// Removes the temporary file `name` when no writer holds its lock. The file is opened (not
// through a link) and locked, and the name is removed only while it still names the file
// that was locked: a writer that renamed it meanwhile lost nothing. It is opened for
// writing where it can be: a network folder's emulated locks need that. One this user may
// not open at all (a writer's umask left it no permissions) is told by its age alone.
void RemoveIfUnlocked(int dirFd, const char* name) {
    struct stat seen;
    if (::fstatat(dirFd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !IsOldFileOfOurs(seen)) return;
    int fd = -1;
    for (const int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
        fd = ::openat(dirFd, name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != EACCES) break;
    }
    if (fd < 0) {
        if (errno == EACCES) ::unlinkat(dirFd, name, 0);
        return;
    }
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && SameFile(seen, opened)) {
        // Held: a writer is at work. Locks this folder does not have (some network folders):
        // the age alone tells.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat now;
        if (!held && ::fstat(fd, &opened) == 0 && IsOldFileOfOurs(opened) &&
            ::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, opened))
            ::unlinkat(dirFd, name, 0);
    }
    ::close(fd);
}

void RemoveStaleTemporariesIn(int folderFd) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (IsTemporaryName(entry->d_name)) {
            RemoveIfUnlocked(dirFd, entry->d_name);
            continue;
        }
        // The last version's leftovers, which no lock tells about: its process id says
        // nothing either, across PID namespaces (where every run of the game has the same
        // one) and sandboxes. Their age alone tells.
        if (!IsLastVersionsTemporaryName(entry->d_name)) continue;
        struct stat info;
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && IsOldFileOfOurs(info))
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

bool Names(int folderFd, const std::string& name, int fd) {
    struct stat mine, named;
    return ::fstat(fd, &mine) == 0 && ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(mine, named);
}

// Takes the writer's lock on the temporary file just made as `name`; false when a clean-up
// got to the file first (its time read old, as the clock of a machine sharing the folder
// may make it): the file is given up, and another name is to be tried.
bool LockNewTemporary(int folderFd, int fd, const std::string& name) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return true;  // no locks in this folder: the age guards it
        // A clean-up holds it: never waited for (it may be stopped), the name is dropped.
        if (Names(folderFd, name, fd)) ::unlinkat(folderFd, name.c_str(), 0);
        return false;
    }
    return Names(folderFd, name, fd);
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    RemoveStaleTemporariesIn(fd);
    ::close(fd);
}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Open(const std::string& target) {
    Abort();
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return OpenIn(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), name);
}

bool AtomicFileWriter::OpenBeneath(const std::string& root, const std::string& relative) {
    Abort();
    if (!OpensByPath(root, relative)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::string name;
    const int folderFd = OpenParentBeneath(root, relative, name);
    return OpenIn(folderFd, name);
}

void AtomicFileWriter::CloseFolder() {
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
}

bool AtomicFileWriter::OpenIn(int folderFd, const std::string& name) {
    CloseFolder();
    if (folderFd < 0 || name.empty()) {
        if (folderFd >= 0) ::close(folderFd);
        if (name.empty()) errno = EISDIR;
        return false;
    }
    folderFd_ = folderFd;
    RemoveStaleTemporariesIn(folderFd_);
    target_ = name;
    failed_ = false;
    // The new file takes the old one's place with its permissions. One the user made
    // read-only is not replaced: writing it in place would be refused too. A link under
    // the name is replaced, never followed: the new file is made as if nothing were there.
    struct stat old;
    const bool found = ::fstatat(folderFd_, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found && errno == ENAMETOOLONG) {  // the rename would fail: refused before writing
        CloseFolder();
        errno = ENAMETOOLONG;
        return false;
    }
    const bool replaces = found && S_ISREG(old.st_mode);
    if (replaces && (old.st_mode & 0222) == 0) {
        CloseFolder();
        errno = EACCES;
        return false;
    }
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        // A name of its own, not the target's name with a suffix: it fits the folder
        // whatever the length of the target's name. A fresh one for every try: a name
        // taken can only be another writer's at the same moment.
        temp_ = NewTemporaryName();
        // 0666 less the umask: the same permissions a plain new file would get.
        const int fd = ::openat(folderFd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) break;
            continue;
        }
        if (LockNewTemporary(folderFd_, fd, temp_))
            fd_ = fd;
        else
            ::close(fd);
    }
    if (fd_ < 0) {
        temp_.clear();
        CloseFolder();
    }
    if (fd_ >= 0 && replaces) ::fchmod(fd_, old.st_mode & 07777);
    return fd_ >= 0;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (fd_ < 0) return false;
    bool ok = !failed_ && ::fsync(fd_) == 0;
    // The lock stays held through the rename on a second descriptor, so that the close
    // (which may report a late write error) does not let a clean-up take the file first.
    // Without one (no descriptor left) the file's own stays open through the rename.
    const int error = errno;
    const int lock = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    errno = error;
    if (lock >= 0) {
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
    }
    if (ok) ok = ::renameat(folderFd_, temp_.c_str(), folderFd_, target_.c_str()) == 0;
    const int saved = errno;
    if (!ok) {
        ::unlinkat(folderFd_, temp_.c_str(), 0);
    } else {
        SyncFolder(folderFd_);
    }
    if (lock >= 0) ::close(lock);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    temp_.clear();
    CloseFolder();
    errno = saved;
    return ok;
}

void AtomicFileWriter::Abort() {
    if (fd_ < 0) return;
    // Removed before its lock goes: a temporary name stands unlocked only when its writer
    // is gone.
    ::unlinkat(folderFd_, temp_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
    temp_.clear();
    CloseFolder();
}

}  // namespace pf
