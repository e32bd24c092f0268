// The display's start, bounded on a watching thread: a window up in time lifts the bound,
// and one that is not ends the process on the spot. Message boxes follow the start.
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>

#include "common/TestSupport.h"
#include "shell/platform/LostDisplay.h"

namespace {

// No box while the start is under way nor after it failed: the box would open a connection
// of its own to a server that may not answer; once the window is up, boxes show again.
TEST(DisplayStartThread, BoxesShowOnlyOnADisplayWhoseWindowCameUp) {
    {
        pf::DisplayStart start;
        EXPECT_FALSE(pf::DisplayMayShowBoxes());
    }
    EXPECT_FALSE(pf::DisplayMayShowBoxes()) << "after a failed start";
    {
        pf::DisplayStart start;
        EXPECT_FALSE(pf::DisplayMayShowBoxes());
        start.Up();
        EXPECT_TRUE(pf::DisplayMayShowBoxes());
    }
    EXPECT_TRUE(pf::DisplayMayShowBoxes());
}

// What the start's thread waits on before it waits on its server: nothing, a pipe nobody
// writes to (as a disk that does not answer), or the open of a named pipe nobody opens
// for writing (as a file on such a disk).
enum class FirstWait { None, Pipe, Open };

// How a stand-in server answers the start's connection.
struct Answers {
    const char* what;
    int answerMs;         // how long it answers the start (a byte every 50 ms); -1: for ever
    bool up;              // then it lets the window come up; else it falls silent
    bool othersAnswered;  // meanwhile, and after, another connection of the process is answered
    int status;
    const char* line;  // what the process says as it ends
    bool clockRead = true;  // else the CPU clocks of threads cannot be read, as a sandbox may have it
    FirstWait first = FirstWait::None;
    int firstMs = -1;  // how long that wait lasts; -1: for ever
    bool memoryRead = true;  // else one thread cannot read another's memory, as a sandbox may have it
    const char* display = nullptr;  // the display's name, when the case names one
};

// A connection to a stand-in X server: a local socket named as X servers name theirs (in
// the abstract namespace, so nothing is left behind). [0] is the client's end, [1] the
// server's.
bool ConnectToServer(int ends[2]) {
    static int made = 0;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d-%d",
                                     static_cast<int>(getpid()), made++);
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ends[0] = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = listener >= 0 && ends[0] >= 0 &&
                           bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                           listen(listener, 1) == 0 &&
                           connect(ends[0], reinterpret_cast<sockaddr*>(&address), size) == 0;
    ends[1] = connected ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (listener >= 0) close(listener);
    return ends[1] >= 0;
}

// The start's thread waits as `answers.first` says, up to its time; `fifo` is the named
// pipe it opens.
void WaitFirst(const Answers& answers, const std::string& fifo) {
    if (answers.first == FirstWait::None) return;
    int pipeEnds[2] = {-1, -1};
    if (answers.first == FirstWait::Pipe && pipe2(pipeEnds, O_CLOEXEC) != 0) _exit(3);
    if (answers.firstMs >= 0) {
        std::thread([&answers, pipeEnds, fifo] {
            std::this_thread::sleep_for(std::chrono::milliseconds(answers.firstMs));
            // The pipe gets a byte; the named pipe a writer.
            if (answers.first == FirstWait::Pipe)
                (void)!write(pipeEnds[1], "d", 1);
            else
                open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        }).detach();
    }
    char byte;
    if (answers.first == FirstWait::Pipe)
        (void)!read(pipeEnds[0], &byte, 1);
    else
        open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
}

// From now on, in this thread and those it starts, reading a thread's CPU clock by its id
// (a negative one) fails with EPERM, as under a sandbox's system-call filter; the fixed ids
// of the calling thread's and the process's clocks stay readable.
bool RefuseThreadClocks() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clock_gettime, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x80000000u, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// From now on, in this thread and those it starts, reading the process's memory through
// the system (process_vm_readv) fails with EPERM, as under a sandbox's system-call filter.
bool RefuseMemoryReads() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_process_vm_readv, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

void Answer(int fd) { (void)!write(fd, "a", 1); }

// A start whose thread waits on its connection to a server as Xlib does (after what it
// waits on first), under a silence bound of 1 s and a bound of 5 s on the whole. Ends the
// process: at the window up with status 0, else by a bound, or with status 2 when no bound
// fired within the tests' own deadline.
[[noreturn]] void StartOn(const Answers& answers, const std::string& fifo) {
    int own[2], other[2];
    if (!ConnectToServer(own) || !ConnectToServer(other)) _exit(3);
    if (!answers.clockRead && !RefuseThreadClocks()) _exit(3);
    if (!answers.memoryRead && !RefuseMemoryReads()) _exit(3);
    if (answers.display) setenv("DISPLAY", answers.display, 1);
    pf::DisplayStart start(1, 5);
    WaitFirst(answers, fifo);
    // Detached: the process ends without joining them.
    std::thread([&answers, own, other] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(answers.answerMs);
        while (answers.answerMs < 0 || std::chrono::steady_clock::now() < end) {
            Answer(own[1]);
            if (answers.othersAnswered) Answer(other[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (answers.up) (void)!write(own[1], "U", 1);
        while (answers.othersAnswered) {
            Answer(other[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }).detach();
    std::thread([other] {
        char byte;
        while (read(other[0], &byte, 1) == 1) {
        }
    }).detach();
    for (;;) {
        pollfd readable = {own[0], POLLIN, 0};
        if (poll(&readable, 1, testkit::kWaitSeconds * 1000) != 1) _exit(2);
        char byte = 0;
        if (read(own[0], &byte, 1) != 1) _exit(3);
        if (byte == 'U') break;
    }
    start.Up();
    _exit(0);
}

// The start's thread waiting on a server that does not answer (from the first request,
// or after answering a while, or while the server answers another connection of the
// process, or after a long wait on something else) ends the process 1 s after the last
// answer, with exit status 1 and one line saying why; one that keeps answering, however
// long, is not ended by that bound: its window comes up, or the bound on the whole start
// ends it with a line of its own. A wait on anything other than the server (a pipe, a file
// being opened) is no silence of the server: only the bound on the whole start ends it, with
// a line that names what it waited on and does not blame the server.
TEST(DisplayStartThread, AServerThatFallsSilentEndsTheStartAndOneThatAnswersDoesNot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* silent =
        "left the game without an answer for 1 s while its window came up \\(.*\\): display initialization failed; "
        "the game ends with exit status 1";
    const Answers cases[] = {
        {"answers nothing", 0, false, false, 1, silent},
        {"answers for 1 s, then nothing", 1000, false, false, 1, silent},
        {"answers for 1 s, then nothing on this connection while another is answered", 1000, false, true, 1, silent},
        {"answers for 2.5 s, then lets the window come up", 2500, true, true, 0, ""},
        {"answers for ever, never lets the window come up", -1, false, false, 1,
         "did not bring the game's window up within 5 s, though it answers \\(.*\\): display initialization failed; "
         "the game ends with exit status 1"},
        // Whether the server answers cannot be told: the line says so, and the end does not
        // claim an answer.
        {"answers nothing, and the start's thread has no clock to read", 0, false, false, 1,
         "cannot tell whether the X server answers the display's start \\(.+\\): only its "
         "bound of 5 s holds.*did not bring the game's window up within 5 s \\(its X server does not answer, .*\\): "
         "display initialization failed; the game ends with exit status 1",
         false},
        {"waits on a pipe for 2 s, then on a server that answers nothing", 0, false, false, 1, silent, true,
         FirstWait::Pipe, 2000},
        // What the poll waits on cannot be read: the wait counts as silence, as any did before.
        {"answers nothing, and the start's thread's memory cannot be read from another", 0, false, false, 1, silent,
         true, FirstWait::None, -1, false},
        // What the start waited on before is not what it waits on last.
        {"waits on a pipe for 2 s, then on a server that answers for ever, never lets the window come up", -1, false,
         false, 1,
         "did not bring the game's window up within 5 s, though it answers \\(.*\\): display initialization failed; "
         "the game ends with exit status 1",
         true, FirstWait::Pipe, 2000},
        {"waits on a pipe that never gets a byte", 0, false, false, 1,
         "the game's window did not come up on display '.*' within 5 s: its start waited on a pipe, not on the X "
         "server: display initialization failed; the game ends with exit status 1",
         true, FirstWait::Pipe},
        // The name goes into the line as it is, whatever it holds.
        {"waits on a pipe that never gets a byte, on a display whose name holds a '%'", 0, false, false, 1,
         "on display '%s%s%s%s%n%n:0' within 5 s: its start waited on a pipe, not on the X server", true,
         FirstWait::Pipe, -1, true,
         "%s%s%s%s%n%n:0"},
        {"waits in the open of a file that never comes", 0, false, false, 1,
         "its start waited on the file '.*/slow-file', not on the X server: display initialization "
         "failed",
         true, FirstWait::Open},
    };
    // A named pipe nobody opens for writing, as a file on a disk that does not answer.
    testkit::TempDir dir;
    const std::string fifo = (dir.Path() / "slow-file").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const Answers& answers : cases) {
        SCOPED_TRACE(answers.what);
        EXPECT_EXIT(StartOn(answers, fifo), ::testing::ExitedWithCode(answers.status), answers.line);
    }
}

}  // namespace
