/*
 * Implements the shared test helpers: scoped objects whose destructors undo what their
 * constructors did (a temp folder, the engine log sent to a file, a lowered file-size limit with
 * SIGXFSZ ignored), plus shell, file and polling helpers. LogCapture is built on TempDir and
 * rereads its log file on every query. ForkWhenThreadsWait scans /proc/self/task until every other
 * thread is parked in a poll or sleep system call, then forks. In the child it sets
 * g_forkedAmongThreads, which __lsan_is_turned_off reads at exit. WaitForChild pairs with it,
 * polling waitpid against a deadline and killing a child that overruns.
 */
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "shell/foundation/Log.h"
#include "shell/files/LogFile.h"
#include "shell/foundation/TextHelpers.h"

namespace testkit {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must end in those six
    // characters and the buffer must be writable, which pattern.data() gives.
    std::string pattern = (std::filesystem::temp_directory_path() / "ruv3-test-XXXXXX").string();
    // On failure no folder exists and the destructor does not run, so nothing is left behind.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing inside a destructor; a folder that
    // cannot be removed is left as it is.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p = path_ / relative;
    // Creates every missing folder on the way, so "a/b/c.png" works in a fresh TempDir.
    std::filesystem::create_directories(p.parent_path());
    // Binary mode writes the bytes unchanged; an existing file is truncated first.
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// dir_ is constructed before this body runs, so its folder exists when the log opens.
LogCapture::LogCapture() { pf::OpenLog(pf::FromUtf8((dir_.Path() / "log.txt").string())); }

// Member destructors run after this body, so the log is closed before TempDir removes the file.
LogCapture::~LogCapture() { pf::CloseLog(); }

std::string LogCapture::Text() const { return ReadFile(dir_.Path() / "log.txt"); }

std::vector<std::string> LogCapture::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Text());
    // getline drops each newline and still keeps a final line that has none; an empty log gives an
    // empty vector.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool LogCapture::Contains(const std::string& needle) const {
    return Text().find(needle) != std::string::npos;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit changes; the hard limit stays as it is.
    oldLimit_ = limit.rlim_cur;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of the signal ending
    // the process.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Restores the saved soft limit, then the previous handler.
    limit.rlim_cur = oldLimit_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler_);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // For a missing file the stream fails and the answer is empty.
    out << in.rdbuf();
    return out.str();
}

int RunCommand(const std::string& command) {
    int status = std::system(command.c_str());
    // A command killed by a signal is not WIFEXITED and also answers -1, so callers only ever see
    // exit codes from 0 to 255 or -1.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads 4 KB blocks until fread returns 0; pclose then waits for the command to end.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool HaveProgram(const std::string& name) {
    // Only the status of the shell builtin counts; its output is discarded.
    return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

bool WaitUntil(const std::function<bool()>& condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // The condition is tested before the deadline, so a condition that already holds answers
        // true even with seconds 0.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

namespace {

// Set in a child ForkWhenThreadsWait made while other threads ran (see
// __lsan_is_turned_off below).
bool g_forkedAmongThreads = false;

// Whether a thread of this process sleeps in a poll or a sleep (not running, and not
// waiting for a lock: a thread waiting for one may hold another).
bool SleepsOutsideAnyLock(const std::string& thread) {
    // Syscall numbers of poll-like and timed sleeps; the older poll, select and epoll_wait exist
    // only on some architectures, hence the guard.
    static const long kWaits[] = {
        SYS_ppoll, SYS_pselect6, SYS_epoll_pwait, SYS_nanosleep, SYS_clock_nanosleep,
#ifdef SYS_poll
        SYS_poll, SYS_select, SYS_epoll_wait,
#endif
    };
    // "<number> <arguments...>" for a thread inside a system call, "running" otherwise.
    std::istringstream in(ReadFile("/proc/self/task/" + thread + "/syscall"));
    // "running" fails the numeric read and answers false, as does an empty read for a thread that
    // has ended.
    long call = -1;
    return in >> call && std::find(std::begin(kWaits), std::end(kWaits), call) != std::end(kWaits);
}

}  // namespace

pid_t ForkWhenThreadsWait(int seconds) {
    // gettid values are the names of the entries under /proc/self/task, so the calling thread is
    // skipped by string compare.
    const std::string self = std::to_string(::syscall(SYS_gettid));
    std::string running;
    bool others = false;
    const bool settled = WaitUntil(
        [&] {
            // Reset on each pass, so after a pass that succeeds it tells whether any other thread
            // existed.
            others = false;
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
                const std::string thread = task.path().filename().string();
                if (thread == self) continue;
                others = true;
                // One busy thread ends the pass; the next pass 250 ms later rescans every thread,
                // since any may have woken meanwhile.
                if (!SleepsOutsideAnyLock(thread)) {
                    running = thread;
                    return false;
                }
            }
            return true;
        },
        seconds);
    if (!settled) {
        ADD_FAILURE() << "thread " << running << " was not found sleeping in a poll or a sleep within " << seconds
                      << " s: no child is forked while it may hold a lock";
        // EAGAIN with -1 reads like a fork refused for lack of resources.
        errno = EAGAIN;
        return -1;
    }
    // Flushing every stdio buffer before fork keeps buffered output from being written once by
    // each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // Only the child sets the flag; the parent's stays false, so the parent's own leak check still
    // runs.
    if (pid == 0) g_forkedAmongThreads = others;
    return pid;
}

int WaitForChild(pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        // WNOHANG answers 0 while the child runs, so the loop can poll against the deadline.
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        // EINTR is retried on the next pass; any other error, such as ECHILD, fails at once.
        if (ended < 0 && errno != EINTR) {
            ADD_FAILURE() << "cannot wait for child process " << pid << ": " << std::strerror(errno);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // The blocking waitpid reaps the killed child, retrying on EINTR, so no zombie is
            // left.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            ADD_FAILURE() << "child process " << pid << " did not end within " << seconds << " s; it was killed";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string CompilePython(const std::string& source, const std::string& name) {
    TempDir dir;
    const std::filesystem::path src = dir.Write(name + ".py", source);
    const std::filesystem::path out = dir.Path() / (name + ".pyc");
    // With doraise a syntax error raises, the interpreter exits non-zero and the answer is an
    // empty string.
    const std::string command = "/usr/bin/python3.11 -c \"import py_compile,sys; py_compile.compile(sys.argv[1], "
                                "cfile=sys.argv[2], doraise=True)\" '" +
                                src.string() + "' '" + out.string() + "'";
    if (RunCommand(command) != 0) return std::string();
    return ReadFile(out);
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    // Searching again from at + 1 counts overlapping matches, so "aa" occurs twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace testkit

// The leak checker asks this at exit. A child made by fork while other threads ran has
// none of them: the memory only their stacks point to would read as lost, so such a child
// leaves the check to its parent.
extern "C" int __lsan_is_turned_off();
// LeakSanitizer calls this at exit; a nonzero answer skips the leak check in this process only.
extern "C" int __lsan_is_turned_off() { return testkit::g_forkedAmongThreads ? 1 : 0; }
