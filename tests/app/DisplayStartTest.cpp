// The display's start, bounded on a watching thread: a window up in time lifts the bound,
// and one that is not ends the process on the spot. Message boxes follow the start.
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <iterator>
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

// How a stand-in server answers the start's connection.
struct Answers {
    const char* what;
    int answerMs;         // how long it answers the start (a byte every 50 ms); -1: for ever
    bool up;              // then it lets the window come up; else it falls silent
    bool othersAnswered;  // meanwhile, and after, another connection of the process is answered
    int status;
    const char* line;  // what the process says as it ends
    bool clockRead = true;  // else the CPU clocks of threads cannot be read, as a sandbox may have it
};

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

void Answer(int fd) { (void)!write(fd, "a", 1); }

// A start whose thread waits on its connection to a server (a socket pair) as Xlib does,
// under a silence bound of 1 s and a bound of 5 s on the whole. Ends the process: at the
// window up with status 0, else by a bound, or with status 2 when no bound fired within
// the tests' own deadline.
[[noreturn]] void StartOn(const Answers& answers) {
    int own[2], other[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, own) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, other) != 0) _exit(3);
    if (!answers.clockRead && !RefuseThreadClocks()) _exit(3);
    pf::DisplayStart start(1, 5);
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
// process) ends the process 1 s after the last answer, with exit status 1 and one line
// saying why; one that keeps answering, however long, is not ended by that bound: its
// window comes up, or the bound on the whole start ends it with a line of its own.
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
    };
    for (const Answers& answers : cases) {
        SCOPED_TRACE(answers.what);
        EXPECT_EXIT(StartOn(answers), ::testing::ExitedWithCode(answers.status), answers.line);
    }
}

}  // namespace
