/*
 * Runs a queue of counted resource references that worker threads drain. addResource pushes to the
 * back under mutex_. Each worker pops from the front and calls LoadDeferred outside the lock until
 * it finds the queue empty, then lowers running_. Start adds its runners to running_ and sets
 * total_ to the queued size plus running_, so GetLoadedCount reports progress as total minus
 * queued minus running. Started std::threads are kept in workers_ under a separate lock and joined
 * by a later Start once none run, or by the destructor after it empties the queue; the
 * thread-starting function is one global shared by all instances.
 */
#include "content/ThreadResourcesQueue.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "shell/app/Application.h"
#include "shell/foundation/Log.h"

// Gathers the loader, file system and display from the application singleton; the default
// constructor delegates with these.
ResourceServices ResourceServices::FromApplication() {
    pf::ApplicationWin32& app = pf::Application2::GetInstance();
    return ResourceServices{app.GetImageLoader(), app.GetFileSystem(), app.GetDisplay()};
}

ThreadResourcesQueue::ThreadResourcesQueue() : ThreadResourcesQueue(ResourceServices::FromApplication()) {}

ThreadResourcesQueue::ThreadResourcesQueue(const ResourceServices& services)
    : services_(services), threadCount_(std::max(1, pf::GetProcessorCount())) {
    mutex_.Create();
}

ThreadResourcesQueue::~ThreadResourcesQueue() {
    if (running_.load() > 0) {
        std::fputs("wtf!!! you should not delete ThreadAnimQueue while it has running threads!!! fix asap\n", stdout);
        std::fflush(stdout);
    }
    // Workers finish the resource in hand, find the queue empty and stop.
    ClearQueue();
    // JoinWorkers skips the calling thread, so a destructor run on one of the workers does not try
    // to join itself.
    JoinWorkers();
    mutex_.Close();
}

void ThreadResourcesQueue::JoinWorkers() {
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> hold(workersLock_);
        // Swapping the list out lets the joins run without workersLock_, so a concurrent Start is
        // not blocked while threads finish.
        workers.swap(workers_);
    }
    for (std::thread& t : workers)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

void ThreadResourcesQueue::addResource(Res* res) {
    if (!res) return;
    pf::MutexLock hold(mutex_);
    queue_.emplace_back(res);
    // queued_ mirrors the size so GetLoadedCount can read it without taking mutex_.
    queued_.store(int(queue_.size()), std::memory_order_release);
}

bool ThreadResourcesQueue::removeResource(Res* res) {
    my_intrusive_ptr<Res> removed;  // released after the lock
    pf::MutexLock hold(mutex_);
    const auto it = std::find(queue_.begin(), queue_.end(), res);
    if (it == queue_.end()) return false;
    // removed is declared before hold, so the queue's reference and any destruction of the
    // resource run after mutex_ is released; a resource a worker has already popped is not found
    // and gives false.
    removed = std::move(*it);
    queue_.erase(it);
    queued_.store(int(queue_.size()), std::memory_order_release);
    return true;
}

void ThreadResourcesQueue::SetHightestPriority(Res* res) {
    pf::MutexLock hold(mutex_);
    const auto it = std::find(queue_.begin(), queue_.end(), res);
    // Swaps with the front rather than shifting: queue A B C D with res C becomes C B A D. A
    // resource not in the queue changes nothing.
    if (it != queue_.end()) std::iter_swap(it, queue_.begin());
}

void ThreadResourcesQueue::ClearQueue() {
    std::deque<my_intrusive_ptr<Res>> dropped;
    pf::MutexLock hold(mutex_);
    // dropped outlives hold, so releasing the references happens after mutex_ is unlocked.
    dropped.swap(queue_);
    queued_.store(0, std::memory_order_release);
}

// Example: -3 gives 0 (load on the caller), 1000 gives 256; the running workers are not affected.
void ThreadResourcesQueue::SetThreadsCount(int count) { threadCount_ = std::clamp(count, 0, kMaxThreads); }

int ThreadResourcesQueue::GetLoadedCount() const {
    // Read in this order, a later call never answers less than an earlier one.
    const int total = total_.load(std::memory_order_acquire);
    const int queued = queued_.load(std::memory_order_acquire);
    const int running = running_.load(std::memory_order_acquire);
    // Example: total 14, queued 4, running 2 gives 8; max covers a count read between updates of
    // the three atomics.
    return std::max(0, total - queued - running);
}

namespace {
std::thread StartStdThread(std::function<void()> body) { return std::thread(std::move(body)); }
ThreadResourcesQueue::WorkerStarter g_starter = &StartStdThread;
}  // namespace

// A null starter restores StartStdThread.
void ThreadResourcesQueue::SetWorkerStarter(WorkerStarter starter) { g_starter = starter ? starter : &StartStdThread; }

void ThreadResourcesQueue::Start() {
    // Workers that finished since an earlier Start are joined now.
    if (running_.load(std::memory_order_acquire) == 0) JoinWorkers();
    const int threads = threadCount_;
    {
        pf::MutexLock hold(mutex_);
        // A count of 0 still counts one runner, the caller itself. fetch_add returns the old
        // value, so 2 still running plus 4 new gives 6.
        const int running = running_.fetch_add(threads == 0 ? 1 : threads, std::memory_order_acq_rel) +
                            (threads == 0 ? 1 : threads);
        // Example: 10 queued and 6 running gives 16, and GetLoadedCount reaches 16 once the queue
        // is empty and running is 0.
        total_.store(int(queue_.size()) + running, std::memory_order_release);
    }
    if (threads == 0) {
        // Start returns only after this thread has emptied the queue.
        WorkerBody();
        return;
    }
    int started = 0;
    {
        std::lock_guard<std::mutex> hold(workersLock_);
        try {
            // started counts only the pushes that succeeded; a throwing starter stops the loop
            // there.
            for (; started < threads; ++started) workers_.push_back(g_starter([this] { WorkerBody(); }));
        } catch (const std::system_error& e) {
            // The system refused a thread: those not started are not running, or owners
            // waiting for the count to reach 0 would wait forever.
            pf::DebugStream() << "ThreadResourcesQueue: started " << started << " of " << threads
                              << " threads: " << e.what();
            // Example: 4 asked and 1 started gives back 3.
            running_.fetch_sub(threads - started, std::memory_order_acq_rel);
        }
    }
    if (started == 0) {
        // No worker at all: load on the calling thread, as with a thread count of 0.
        running_.fetch_add(1, std::memory_order_acq_rel);
        WorkerBody();
    }
}

void ThreadResourcesQueue::WorkerBody() {
    pf::LogWrite(L"started thread 'ThreadResourcesQueue'\n");
    while (true) {
        my_intrusive_ptr<Res> res;
        {
            pf::MutexLock hold(mutex_);
            if (queue_.empty()) break;
            res = std::move(queue_.front());
            queue_.pop_front();
            queued_.store(int(queue_.size()), std::memory_order_release);
        }
        // Loads outside the lock so other threads can queue, remove or take entries meanwhile; res
        // holds a reference until the load returns.
        res->LoadDeferred(services_.fs, services_.display, services_.loader);
    }
    pf::LogWrite(L"completed thread 'ThreadResourcesQueue'\n");
    pf::MutexLock hold(mutex_);
    // Decremented under mutex_, which Start holds while reading the queue size and adding to
    // running_, so total_ never mixes a half-updated count.
    running_.fetch_sub(1, std::memory_order_acq_rel);
}
