// The display's start, bounded on a watching thread: a window up in time lifts the bound,
// and one that is not ends the process on the spot. Message boxes follow the start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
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

// A start whose window does not come up within the bound (the main thread waiting on a
// server that never answers) ends the process with exit status 1 and one line saying why.
// (A bound that never fires ends the child with status 2 after the tests' own deadline.)
TEST(DisplayStartThread, AWindowNotUpWithinTheBoundEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pf::DisplayStart start(1);
            std::this_thread::sleep_for(std::chrono::seconds(testkit::kWaitSeconds));
            _exit(2);
        },
        ::testing::ExitedWithCode(1),
        "did not bring the game's window up within 1 s .*: display initialization failed; the game ends with "
        "exit status 1");
}

}  // namespace
