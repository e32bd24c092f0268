/*
 * Gives the engine a millisecond clock and a sleep, both on CLOCK_MONOTONIC. NowMs subtracts a
 * start time stored during static initialisation. A test can install function pointers that NowMs
 * and SleepMs consult first, replacing the real clock and sleep.
 */
#include "shell/threads/Clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace pf {

namespace {

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole seconds are scaled to nanoseconds and the sub-second part is added, giving one count.
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::atomic<long long> g_startNs{0};
std::atomic<NowMsFn> g_nowSource{nullptr};
std::atomic<SleepMsFn> g_sleepSink{nullptr};

// Runs among the static initialisers, so NowMs counts from process start.
struct ClockStarter {
    ClockStarter() { InitClock(); }
} g_clockStarter;

}  // namespace

void InitClock() { g_startNs.store(MonotonicNs()); }

int NowMs() {
    if (NowMsFn source = g_nowSource.load(std::memory_order_relaxed)) return source();
    // Integer division truncates, so 1,999,999 ns since start reads as 1 ms.
    return static_cast<int>((MonotonicNs() - g_startNs.load(std::memory_order_relaxed)) / 1000000LL);
}

void SleepMs(int ms) {
    if (SleepMsFn sink = g_sleepSink.load(std::memory_order_relaxed)) {
        sink(ms);
        return;
    }
    // A sink receives every value, even zero or negative ones; the real sleep returns at once for
    // them.
    if (ms <= 0) return;
    // The milliseconds are split into seconds and nanoseconds, e.g. 1500 becomes {1, 500000000}.
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time still left into ts, so after a signal interrupts it the loop
    // sleeps only for the remainder.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

void SetNowMsSource(NowMsFn source) { g_nowSource.store(source); }
void SetSleepMsSink(SleepMsFn sink) { g_sleepSink.store(sink); }

}  // namespace pf
