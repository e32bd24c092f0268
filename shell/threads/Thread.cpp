/*
 * Start runs ThreadMain on a std::thread that is given this object. ThreadMain marks the thread
 * running, calls the virtual Run and logs any exception with exit code -1, then clears running.
 * Stopping is cooperative: Kill and the destructor set the stop flag and join.
 */
#include "shell/threads/Thread.h"

#include <exception>

#include "shell/foundation/Log.h"

namespace pf {

Thread::~Thread() {
    stop_.store(true);
    Join();
}

int Thread::Run() {
    exitCode_.store(0);
    return 0;
}

void Thread::Join() {
    // A thread cannot join itself, so the join is skipped when called from the thread's own body.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Thread::Kill() {
    if (!thread_.joinable()) return;
    stop_.store(true);
    // From inside its own body the thread cannot be joined, so only the exit code is set.
    if (thread_.get_id() == std::this_thread::get_id()) {
        exitCode_.store(-1);
        return;  // the body stops when it next looks at StopRequested
    }
    thread_.join();
    exitCode_.store(-1);
}

void Thread::Start() {
    if (running_.load()) return;
    // A joinable std::thread must not be assigned over, since that terminates the process; joining
    // first releases a finished body.
    Join();  // a body that has finished still holds its thread
    // running_ is set before the thread exists, so a second Start straight after this returns.
    running_.store(true);
    exitCode_.store(0);
    stop_.store(false);
    thread_ = std::thread(&Thread::ThreadMain, this);
}

void Thread::ThreadMain(Thread* thread) {
    thread->SetRunning(true);
    try {
        thread->Run();
    } catch (const std::exception& e) {
        DebugStream() << "thread ended by an exception: " << e.what();
        thread->exitCode_.store(-1);
    } catch (...) {
        DebugStream() << "thread ended by an unknown exception";
        thread->exitCode_.store(-1);
    }
    thread->SetRunning(false);
}

void StartThread(void (*function)(void*), void* argument) {
    std::thread([function, argument] { function(argument); }).detach();
}

int GetProcessorCount() {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency answers 0 when the count is unknown; one processor is assumed then.
    return n ? static_cast<int>(n) : 1;
}

}  // namespace pf
