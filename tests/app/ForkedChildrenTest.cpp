// The children a message box forks go with the thread that showed it, and only those:
// a child another thread forks meanwhile (a script's own process) is left alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/TestSupport.h"
#include "shell/platform/StopSignals.h"

namespace {

// Forks a child that reports the signal it gets when its parent thread ends (0: none). The
// child makes a system call and leaves by _exit, which is safe whatever the other thread
// holds at the fork.
int ParentDeathSignalOfAForkedChild() {
    const pid_t child = fork();
    if (child == 0) {
        int signal = -1;
        prctl(PR_GET_PDEATHSIG, &signal);
        _exit(signal);
    }
    if (child < 0) return -1;
    const int status = testkit::WaitForChild(child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ForkedChildrenThread, OnlyTheChildrenOfTheThreadShowingTheBoxGoWithIt) {
    EXPECT_EQ(ParentDeathSignalOfAForkedChild(), 0);
    std::atomic<bool> boxUp{false}, forked{false};
    int boxChild = -1;
    // The thread that shows the box forks its child while another thread forks one too.
    std::thread box([&] {
        pf::ForkedChildrenEndWithThisThread boxGoesWithTheGame;
        boxUp.store(true);
        while (!forked.load()) std::this_thread::yield();
        boxChild = ParentDeathSignalOfAForkedChild();
    });
    while (!boxUp.load()) std::this_thread::yield();
    const int otherChild = ParentDeathSignalOfAForkedChild();
    forked.store(true);
    box.join();
    EXPECT_EQ(boxChild, SIGKILL);
    EXPECT_EQ(otherChild, 0);
    // Once the box is gone, its thread's children are left alone again.
    EXPECT_EQ(ParentDeathSignalOfAForkedChild(), 0);
}

}  // namespace
