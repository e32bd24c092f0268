#include "sound/SoundDeviceOpener.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sound/OpenAL.h"

// Shared by the object and its thread: a thread left running at the end keeps it alive.
struct SoundDeviceOpener::State {
    std::function<SoundDevice*()> open;
    std::vector<int> attributes;
    int retryMs = 1000;

    std::mutex mutex;
    std::condition_variable wake;   // the thread waits here for work
    std::condition_variable ended;  // Stop waits here for the thread's end
    bool wanted = false;            // a device is asked for
    bool stop = false;
    bool done = false;              // the thread has ended
    bool haveReady = false;
    Opened ready;
    std::vector<Opened> toClose;
    Failure failure = Failure::None;
    int failures = 0;
};

namespace {

// Closing the device releases its context too. Its context is not destroyed first on
// purpose: destroying a context holds OpenAL's global lock while the device stops, which
// waits for the sound server, and every OpenAL call of the frame loop takes that lock.
void CloseNow(const SoundDeviceOpener::Opened& opened) {
    if (opened.device) alcCloseDevice(AlDevice(opened.device));
}

}  // namespace

SoundDeviceOpener::SoundDeviceOpener(std::function<SoundDevice*()> open, std::vector<int> contextAttributes,
                                     int retryMs)
    : state_(std::make_shared<State>()) {
    state_->open = std::move(open);
    state_->attributes = std::move(contextAttributes);
    if (!state_->attributes.empty() && state_->attributes.back() != 0) state_->attributes.push_back(0);
    state_->retryMs = retryMs;
}

SoundDeviceOpener::~SoundDeviceOpener() { Stop(0); }

void SoundDeviceOpener::Request() {
    if (stopped_) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->wanted = true;
        state_->failure = Failure::None;
        state_->failures = 0;
    }
    state_->wake.notify_all();
    if (!started_) {
        started_ = true;
        std::thread(&SoundDeviceOpener::Run, state_).detach();
    }
}

bool SoundDeviceOpener::Take(Opened& opened) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->haveReady) return false;
    opened = state_->ready;
    state_->ready = Opened();
    state_->haveReady = false;
    return true;
}

SoundDeviceOpener::Failure SoundDeviceOpener::LastFailure() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->failure;
}

int SoundDeviceOpener::Failures() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->failures;
}

void SoundDeviceOpener::Close(Opened opened) {
    if (!opened.device) return;
    if (!started_) {
        started_ = true;
        std::thread(&SoundDeviceOpener::Run, state_).detach();
    }
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->toClose.push_back(opened);
    }
    state_->wake.notify_all();
}

bool SoundDeviceOpener::Stop(int boundMs) {
    if (stopped_) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->done;
    }
    stopped_ = true;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->stop = true;
    if (!started_) {
        state_->done = true;
        return true;
    }
    state_->wake.notify_all();
    return state_->ended.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return state_->done; });
}

void SoundDeviceOpener::Run(std::shared_ptr<State> state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] {
            return state->stop || !state->toClose.empty() || (state->wanted && !state->haveReady);
        });
        while (!state->toClose.empty()) {
            const Opened opened = state->toClose.back();
            state->toClose.pop_back();
            lock.unlock();
            CloseNow(opened);
            lock.lock();
        }
        if (state->stop) break;
        if (!state->wanted || state->haveReady) continue;

        lock.unlock();
        Opened opened;
        Failure failure = Failure::None;
        opened.device = state->open ? state->open() : AsSoundDevice(alcOpenDevice(nullptr));
        if (!opened.device) {
            failure = Failure::NoDevice;
        } else {
            opened.context = AsSoundContext(
                alcCreateContext(AlDevice(opened.device), state->attributes.empty() ? nullptr : state->attributes.data()));
            if (!opened.context) {
                failure = Failure::NoContext;
                alcCloseDevice(AlDevice(opened.device));
                opened.device = nullptr;
            }
        }
        lock.lock();
        if (opened.device) {
            state->ready = opened;
            state->haveReady = true;
            state->wanted = false;
            continue;
        }
        state->failure = failure;
        ++state->failures;
        // Tried again after a while, unless asked to stop or to close something first.
        state->wake.wait_for(lock, std::chrono::milliseconds(state->retryMs),
                             [&] { return state->stop || !state->toClose.empty(); });
    }
    // A device opened that nobody took goes too.
    if (state->haveReady) {
        const Opened opened = state->ready;
        state->haveReady = false;
        lock.unlock();
        CloseNow(opened);
        lock.lock();
    }
    state->done = true;
    state->ended.notify_all();
}
