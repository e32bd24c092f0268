// The test kit's child processes: a child forked while other threads run is made only
// while they sleep, ends through its exit handlers, and a child that does not end fails
// the test that waits for it instead of holding it up.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/TestSupport.h"

TEST(TestKitChildrenThread, AChildIsForkedOnlyWhileTheOtherThreadsSleep) {
    // A thread that runs (it might be inside the allocator): no child, and the test says why.
    std::atomic<bool> stop{false};
    std::thread running([&] {
        while (!stop.load()) {
        }
    });
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(testkit::ForkWhenThreadsWait(1), -1), "was not found sleeping in a poll");
    stop.store(true);
    running.join();

    // A thread that waits in a poll on memory only its stack points to: the child is made,
    // allocates, runs its exit handlers and ends cleanly (its leak check would find that
    // memory lost, the thread not being in the child).
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    std::thread waiting([&] {
        std::vector<pollfd> watched = {{wake[0], POLLIN, 0}};
        poll(watched.data(), watched.size(), -1);
    });
    const pid_t child = testkit::ForkWhenThreadsWait();
    if (child == 0) {
        std::vector<char> allocated(1 << 20, 'x');
        std::exit(allocated.back() == 'x' ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    const int status = testkit::WaitForChild(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
    ASSERT_EQ(write(wake[1], "w", 1), 1);
    waiting.join();
    close(wake[0]);
    close(wake[1]);
}

TEST(TestKitChildren, AChildThatDoesNotEndIsKilledAndFailsTheTest) {
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(testkit::WaitForChild(child, 1), -1), "did not end within 1 s; it was killed");
    const pid_t left = waitpid(child, nullptr, WNOHANG);
    const int error = errno;
    EXPECT_TRUE(left == -1 && error == ECHILD) << "the child was left unreaped";
}
