#include "shell/platform/StopSignals.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "shell/platform/EndNow.h"

namespace pf {

namespace {

std::atomic<int> g_arrived{0};  // since the pump last took them
std::atomic<int> g_total{0};    // since the start
std::atomic<int> g_repeatedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");
sem_t g_repeated;  // posted by the second stop

// On the watching thread: the main thread may be anywhere, holding any lock.
[[noreturn]] void EndAfterGrace(int signal, const char* why) {
    char line[160];
    const int size = std::snprintf(line, sizeof line, "stop: %s; the game ends now with exit status %d\n", why,
                                   StopExitStatus(signal));
    EndNow(size > 0 ? line : "stop: the game ends now\n", StopExitStatus(signal));
}

void OnStopSignal(int signal) {
    const int savedErrno = errno;
    g_arrived.fetch_add(1);
    const int total = g_total.fetch_add(1) + 1;
    if (total == 2) {
        g_repeatedSignal.store(signal);
        sem_post(&g_repeated);
    } else if (total > 2) {
        static const char kLine[] = "stop: a third stop signal; the game ends now\n";
        EndNow(kLine, StopExitStatus(signal));
    }
    errno = savedErrno;
}

// Waits for the second stop, then gives the game its grace to end by itself.
void Watch() {
    while (sem_wait(&g_repeated) != 0) {
    }
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kStopGraceSeconds;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    char why[96];
    std::snprintf(why, sizeof why, "the game did not end within %d s of a second stop signal", kStopGraceSeconds);
    EndAfterGrace(g_repeatedSignal.load(), why);
}

// Children this thread forks while a ForkedChildrenEndWithThisThread of its own lives (the
// child runs the fork handler on the thread that forked, with that thread's count); those
// of other threads meanwhile (a script's own processes) are left alone.
thread_local int t_childrenEnd = 0;
std::atomic<pid_t> g_forkingProcess{0};

void OnForkInChild() {
    if (t_childrenEnd == 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above: then nothing would ever kill this.
    if (getppid() != g_forkingProcess.load()) _exit(1);
}

}  // namespace

void InstallStopSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        sem_init(&g_repeated, 0, 0);
        std::thread(&Watch).detach();
        struct sigaction action = {};
        action.sa_handler = &OnStopSignal;
        // A save or a read under way goes on where the signal found it.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    });
}

int TakeStopSignals() { return g_arrived.exchange(0); }

int StopExitStatus(int signal) { return 128 + signal; }

ForkedChildrenEndWithThisThread::ForkedChildrenEndWithThisThread() {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, &OnForkInChild); });
    g_forkingProcess.store(getpid());
    ++t_childrenEnd;
}

ForkedChildrenEndWithThisThread::~ForkedChildrenEndWithThisThread() { --t_childrenEnd; }

}  // namespace pf
