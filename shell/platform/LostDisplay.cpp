#include "shell/platform/LostDisplay.h"

#include <X11/Xlib.h>
#include <pthread.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "shell/foundation/Log.h"
#include "shell/platform/EndNow.h"
#include "shell/platform/ThreadWait.h"

namespace pf {

namespace {

// Xlib calls this on the thread whose call found the connection gone, and exits when it
// returns: it never returns.
int OnConnectionLost(::Display*) {
    DebugStream() << "Display - the connection to the X server was lost; the game ends";
    CloseLog();
    _exit(1);
}

enum class StartState { NotStarted, Starting, Up, Failed };
std::atomic<StartState> g_start{StartState::NotStarted};

// Set once a probe found the X server silent: nothing connects to it any more.
std::atomic<bool> g_silent{false};

// What a probing thread and the caller share; the thread keeps it alive when the caller
// stops waiting for it.
struct Probe {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
};

// The name of the display being opened, for the line that ends the start.
const char* DisplayName() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* name = std::getenv(variable);
        if (name && *name) return name;
    }
    return "(none named)";
}

// How often the watcher looks whether the start's thread has run: a start whose server
// fell silent ends within this much of the bound on silence.
constexpr std::chrono::milliseconds kLookEvery{250};

// The CPU time a thread has used; false when its clock cannot be read.
bool CpuTime(clockid_t clock, std::chrono::nanoseconds& time) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return false;
    time = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    return true;
}

}  // namespace

// What the start and its watcher share. The lines are made before the watch begins: when
// a bound passes, the main thread may hold any lock (the allocator's among them).
struct DisplayStart::Watch {
    std::mutex mutex;
    std::condition_variable lifted;
    bool done = false;
    // The CPU clock of the thread that makes the start; without one, only the bound on the
    // whole start holds.
    bool haveClock = false;
    clockid_t startThread{};
    // That thread's id, to see what it waits on; without it, any stretch in which the thread
    // does not run is taken for the X server's silence.
    bool canLook = false;
    long startThreadId = 0;
    std::chrono::steady_clock::duration silent, total;
    char silentLine[320] = {};
    char slowLine[320] = {};
    // The bound on the whole start, for a start last seen waiting on something other than
    // the X server: made when it passes, from the display's name and what it waited on
    // (neither of them a format: a display's name may hold a '%').
    char display[65] = {};
    int totalSeconds = 0;
    char line[640] = {};

    // Until the watch is lifted, looks at the start's thread: ends the process with the line
    // of the bound that passed first.
    void Run();
};

void DisplayStart::Watch::Run() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now();
    // Since when the start's thread has waited on the X server without running.
    Clock::time_point lastRan = began;
    std::chrono::nanoseconds used{};
    const bool readable = haveClock && CpuTime(startThread, used);
    // What the thread was last seen waiting on: the X server, or what else.
    ThreadWait waited;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (lifted.wait_until(lock, std::min(Clock::now() + kLookEvery, began + total), [this] { return done; }))
            return;
        const Clock::time_point now = Clock::now();
        // A thread that waits on a silent server does not run at all; any answer wakes it. One
        // that waits on anything else (a disk, a pause, another service) is not left without
        // an answer by the X server.
        // What it waits on is looked at each time, whether it ran or not: the last wait seen
        // is the one the bound on the whole start names, not one long past.
        std::chrono::nanoseconds usedNow{};
        const ThreadWait wait = canLook ? LookAtThread(startThreadId) : ThreadWait{};
        if (wait.kind == ThreadWait::Kind::Other || wait.kind == ThreadWait::Kind::XServer) waited = wait;
        if (!readable || !CpuTime(startThread, usedNow) || usedNow != used) {
            lastRan = now;
        } else if (wait.kind == ThreadWait::Kind::Running || wait.kind == ThreadWait::Kind::Other) {
            lastRan = now;
        }
        used = usedNow;
        if (now - lastRan >= silent) EndNow(silentLine, 1);
        if (now - began >= total) {
            if (waited.kind != ThreadWait::Kind::Other) EndNow(slowLine, 1);
            std::snprintf(line, sizeof line,
                          "Display - the game's window did not come up on display '%s' within %d s: its start "
                          "waited on %s, not on the X server: display initialization failed; the game ends with "
                          "exit status 1\n",
                          display, totalSeconds, waited.what);
            EndNow(line, 1);
        }
    }
}

void EndProcessWhenDisplayIsLost() { XSetIOErrorHandler(&OnConnectionLost); }

DisplayStart::DisplayStart(int silentSeconds, int totalSeconds) : watch_(std::make_unique<Watch>()) {
    g_start.store(StartState::Starting);
    Watch& watch = *watch_;
    // Read once here: a system-call filter (a sandbox's) may refuse it though the thread has
    // a clock.
    int error = pthread_getcpuclockid(pthread_self(), &watch.startThread);
    std::chrono::nanoseconds used{};
    if (error == 0 && !CpuTime(watch.startThread, used)) error = errno != 0 ? errno : EINVAL;
    watch.haveClock = error == 0;
    watch.startThreadId = ThisThreadId();
    watch.canLook = watch.haveClock && LookAtThread(watch.startThreadId).kind != ThreadWait::Kind::Unknown;
    std::snprintf(watch.silentLine, sizeof watch.silentLine,
                  "Display - display '%.64s' left the game without an answer for %d s while its window came up (its "
                  "X server is stopped, or answers only some of its connections): display initialization failed; "
                  "the game ends with exit status 1\n",
                  DisplayName(), silentSeconds);
    // Without the clock, whether the server answers at all is not known.
    std::snprintf(watch.slowLine, sizeof watch.slowLine,
                  "Display - display '%.64s' did not bring the game's window up within %d s%s: display "
                  "initialization failed; the game ends with exit status 1\n",
                  DisplayName(), totalSeconds,
                  watch.haveClock ? ", though it answers (too slowly, or never lets the window come up)"
                                  : " (its X server does not answer, answers too slowly, or never lets the window "
                                    "come up)");
    std::snprintf(watch.display, sizeof watch.display, "%s", DisplayName());
    watch.totalSeconds = totalSeconds;
    watch.silent = std::chrono::seconds(silentSeconds);
    watch.total = std::chrono::seconds(totalSeconds);
    if (!watch.haveClock) {
        DebugStream() << "Display - cannot tell whether the X server answers the display's start ("
                      << std::strerror(error) << "): only its bound of " << totalSeconds << " s holds";
    } else if (!watch.canLook) {
        DebugStream() << "Display - cannot tell what the display's start waits on (its thread's system call cannot "
                         "be read): any "
                      << silentSeconds << " s in which it does not run are taken for the X server's silence";
    }
    try {
        watcher_ = std::thread([&watch] { watch.Run(); });
    } catch (const std::system_error& e) {
        DebugStream() << "Display - cannot watch the display's start (" << e.what() << "): it goes on without a bound";
    }
}

DisplayStart::~DisplayStart() {
    Lift();
    if (!up_) g_start.store(StartState::Failed);
}

void DisplayStart::Up() {
    Lift();
    up_ = true;
    g_start.store(StartState::Up);
}

void DisplayStart::Lift() {
    if (!watcher_.joinable()) return;
    {
        // When the bound passed first, the watcher holds the lock until the process ends.
        std::lock_guard<std::mutex> lock(watch_->mutex);
        watch_->done = true;
    }
    watch_->lifted.notify_all();
    watcher_.join();
}

bool DisplayMayShowBoxes() {
    const StartState state = g_start.load();
    return state == StartState::NotStarted || state == StartState::Up;
}

bool XServerAnswers(int seconds) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return true;
    if (g_silent.load()) return false;
    // A connection to the X server has no bound and cannot be called off: it is made on a
    // thread of its own, which a server that answers late only lets close it again, and one
    // that never answers keeps until the process ends. Through XCB, not Xlib: Xlib holds a
    // lock of the whole process while it connects, and the game's own connection (Xlib's,
    // under SDL) would wait for it for ever.
    auto probe = std::make_shared<Probe>();
    try {
        std::thread([probe] {
            xcb_disconnect(xcb_connect(nullptr, nullptr));
            std::lock_guard<std::mutex> lock(probe->mutex);
            probe->answered = true;
            probe->done.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        DebugStream() << "Display - cannot probe the X server of display '" << std::string(name) << "' (" << e.what()
                      << "): no message box shows on it";
        return false;
    }
    std::unique_lock<std::mutex> lock(probe->mutex);
    if (probe->done.wait_for(lock, std::chrono::seconds(seconds), [&] { return probe->answered; })) return true;
    g_silent.store(true);
    DebugStream() << "Display - the X server of display '" << std::string(name) << "' did not answer within "
                  << seconds << " s: no message box shows on it";
    return false;
}

}  // namespace pf
