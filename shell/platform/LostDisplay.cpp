#include "shell/platform/LostDisplay.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shell/foundation/Log.h"

namespace pf {

namespace {

// Xlib calls this on the thread whose call found the connection gone, and exits when it
// returns: it never returns.
int OnConnectionLost(::Display*) {
    DebugStream() << "Display - the connection to the X server was lost; the game ends";
    CloseLog();
    _exit(1);
}

std::atomic<bool> g_silent{false};

// What the connecting thread and the start share; the thread keeps it alive when the
// start stops waiting for it.
struct Attempt {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
};

}  // namespace

void EndProcessWhenDisplayIsLost() { XSetIOErrorHandler(&OnConnectionLost); }

bool XServerAnswers(int seconds) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return true;
    if (g_silent.load()) return false;
    // Xlib's own connection has no bound: it waits on a thread of its own (touching no Xlib
    // state the start uses), and a server that answers late only closes it again.
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt] {
        if (::Display* display = XOpenDisplay(nullptr)) XCloseDisplay(display);
        std::lock_guard<std::mutex> lock(attempt->mutex);
        attempt->answered = true;
        attempt->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(attempt->mutex);
    if (attempt->done.wait_for(lock, std::chrono::seconds(seconds), [&] { return attempt->answered; })) return true;
    g_silent.store(true);
    DebugStream() << "Display - the X server of display '" << std::string(name) << "' did not answer within "
                  << seconds << " s (a stopped server, or nothing serves it)";
    return false;
}

bool DisplayFoundSilent() { return g_silent.load(); }

}  // namespace pf
