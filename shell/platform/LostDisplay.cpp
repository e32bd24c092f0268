#include "shell/platform/LostDisplay.h"

#include <X11/Xlib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "shell/foundation/Log.h"
#include "shell/platform/EndNow.h"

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

}  // namespace

// What the start and its watcher share. The line is made before the watch begins: when the
// bound passes, the main thread may hold any lock (the allocator's among them).
struct DisplayStart::Watch {
    std::mutex mutex;
    std::condition_variable lifted;
    bool done = false;
    std::chrono::steady_clock::time_point deadline;
    char line[320] = {};
};

void EndProcessWhenDisplayIsLost() { XSetIOErrorHandler(&OnConnectionLost); }

DisplayStart::DisplayStart(int seconds) : watch_(std::make_unique<Watch>()) {
    g_start.store(StartState::Starting);
    std::snprintf(watch_->line, sizeof watch_->line,
                  "Display - display '%.64s' did not bring the game's window up within %d s (its X server is "
                  "stopped, answers only some of its connections, or answers too slowly): display initialization "
                  "failed; the game ends with exit status 1\n",
                  DisplayName(), seconds);
    watch_->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    try {
        watcher_ = std::thread([watch = watch_.get()] {
            std::unique_lock<std::mutex> lock(watch->mutex);
            if (!watch->lifted.wait_until(lock, watch->deadline, [watch] { return watch->done; }))
                EndNow(watch->line, 1);
        });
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
