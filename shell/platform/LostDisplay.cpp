#include "shell/platform/LostDisplay.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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
                  "Display - display '%.64s' did not answer within %d s (an X server that is stopped, or that "
                  "answers only some of its connections): display initialization failed; the game ends with exit "
                  "status 1\n",
                  DisplayName(), seconds);
    watch_->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    watcher_ = std::thread([watch = watch_.get()] {
        std::unique_lock<std::mutex> lock(watch->mutex);
        if (!watch->lifted.wait_until(lock, watch->deadline, [watch] { return watch->done; }))
            EndNow(watch->line, 1);
    });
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

}  // namespace pf
