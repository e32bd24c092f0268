/*
 * Starts the desktop's handler for a target through xdg-open, and hands out whichever opener is in
 * use. XdgOpener accepts only the "open" verb, spawns xdg-open with the target as UTF-8 and signal
 * dispositions reset in the child, then reaps it on a detached thread. GetShellOpener returns the
 * installed opener or the built-in one; SetShellOpener swaps it atomically.
 */
#include "shell/platform/ShellOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "shell/foundation/Log.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/platform/SpawnSignals.h"

extern char** environ;

namespace pf {

namespace {

class XdgOpener : public ShellOpener {
public:
    bool Open(const std::wstring& verb, const std::wstring& target) override {
        if (verb != L"open") {
            DebugStream() << "ShellOpener - unknown verb '" << verb << "'";
            return false;
        }
        std::string path = ToUtf8(target);
        char program[] = "xdg-open";
        char* argv[] = {program, path.data(), nullptr};
        pid_t pid = 0;
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        DefaultSignalsInChild(attributes);
        // posix_spawnp looks xdg-open up on PATH and returns its error number rather than setting
        // errno; true below means the handler started, not that the target opened.
        int error = posix_spawnp(&pid, program, nullptr, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            DebugStream() << "ShellOpener - cannot start xdg-open (error " << error << ")";
            return false;
        }
        // The handler may run for long; reap it without holding up the caller.
        std::thread([pid] {
            int status = 0;
            // Waiting keeps the finished child from staying a zombie; only EINTR retries, any
            // other failure ends the thread.
            while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
        return true;
    }
};

XdgOpener g_default;
// Null means g_default is used; an installed opener stays the caller's to keep alive.
std::atomic<ShellOpener*> g_opener{nullptr};

}  // namespace

ShellOpener& GetShellOpener() {
    ShellOpener* opener = g_opener.load();
    return opener ? *opener : g_default;
}

void SetShellOpener(ShellOpener* opener) { g_opener.store(opener); }

}  // namespace pf
