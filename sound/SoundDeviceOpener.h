// The thread that opens the sound device, opens it again after a loss, and closes it. A
// sound server may take any time to answer (tens of seconds, or never, when it is stopped),
// so the frame loop never makes these calls itself: it asks for a device, takes one when
// the thread has it ready, and hands a device it is done with back to be closed.
#pragma once

#include <functional>
#include <memory>
#include <vector>

struct SoundDevice;
struct SoundContext;

class SoundDeviceOpener {
public:
    // A device with its mixing context.
    struct Opened {
        SoundDevice* device = nullptr;
        SoundContext* context = nullptr;
    };
    // Why the last try to open failed.
    enum class Failure { None, NoDevice, NoContext };

    // `open` answers a new device (none: the default one); `contextAttributes` are
    // OpenAL's, 0-terminated (empty: none). A failed try is made again `retryMs` later.
    SoundDeviceOpener(std::function<SoundDevice*()> open, std::vector<int> contextAttributes, int retryMs);
    // Stop with no wait.
    ~SoundDeviceOpener();
    SoundDeviceOpener(const SoundDeviceOpener&) = delete;
    SoundDeviceOpener& operator=(const SoundDeviceOpener&) = delete;

    // Asks for a device: the thread tries until one opens (the thread starts on the
    // first call). A device that is ready and not taken yet answers it.
    void Request();
    // The device the thread opened, once (false while none is ready). Never waits.
    bool Take(Opened& opened);
    // Why the tries since the last Request failed so far, and how many failed.
    Failure LastFailure() const;
    int Failures() const;
    // Hands a device over to be closed on the thread (its context must no longer be
    // current). Never waits.
    void Close(Opened opened);
    // Ends the thread once it has closed what it was handed (and a device it opened that
    // nobody took). Waits up to `boundMs` for that; a thread still held by the sound
    // server then is left to end by itself (or with the process). Answers whether the
    // thread ended in time.
    bool Stop(int boundMs);

private:
    struct State;
    static void Run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    bool started_ = false;
    bool stopped_ = false;
};
