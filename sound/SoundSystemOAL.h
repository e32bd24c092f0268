// The sound system over OpenAL: 16 voices, sounds decoded whole when short and streamed
// from memory through three rotating buffers when long. Everything runs on the main
// thread, serviced once per frame by Update, except the opening and closing of the device
// (SoundDeviceOpener): the sound server is used when it answers, never waited for.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "sound/SoundDeviceOpener.h"
#include "sound/SoundSystem.h"

class OggStream;
class SoundSystemOAL;

// OpenAL's objects as callers of the sound system see them. Only the sound system's own
// .cpp files (through sound/OpenAL.h) see them as the library's types.
struct SoundDevice;              // an output device
struct SoundContext;             // a device's mixing context
using SoundName = unsigned int;  // a source or a buffer; 0: none
using SoundFormat = int;         // a sample format (mono or stereo, 16 bits)

// Prints "AL error: %d\n" when OpenAL has an error pending; nothing else is done about it.
void CheckAlError();

class SoundOAL : public Sound {
public:
    // Sounds of fewer whole seconds than this are decoded once at load.
    static constexpr std::int64_t kStreamFromSeconds = 16;

    explicit SoundOAL(SoundSystemOAL* owner);
    ~SoundOAL() override;

    // Copies and inspects the bytes; decodes a short sound into one buffer (with no device
    // yet, only to check it: the buffer is made on the device that comes). False for bytes
    // the decoder cannot open, a rate of 0 (or past any real rate), a channel count other
    // than 1 or 2, or no audio at all.
    bool Load(const void* data, int size);

    int GetLength() override { return length_; }
    SoundFormat Format() const { return format_; }
    bool Streamed() const { return streamed_; }
    // A short sound's buffer on the current device, made (decoded again) on first use on
    // each new device; 0 for a streamed sound, or with no device.
    SoundName Buffer();
    long Rate() const { return rate_; }
    const std::vector<unsigned char>& Data() const { return data_; }

private:
    // The whole sound decoded (at most what kStreamFromSeconds holds); empty when none.
    std::vector<char> DecodeWhole() const;

    SoundSystemOAL* owner_;
    SoundFormat format_;
    int length_ = 0;
    bool streamed_ = false;
    SoundName buffer_ = 0;
    int bufferDevice_ = 0;  // the owner's device number the buffer belongs to
    long rate_ = 0;
    std::vector<unsigned char> data_;
};

class ChannelOAL : public Channel {
public:
    ChannelOAL(SoundSystemOAL* owner, int index, SoundName source);
    ~ChannelOAL() override;

    void Play(const PlayParams& params) override;
    void Pause(bool pause) override;
    void Stop() override;
    int GetState() override;
    Sound* GetSound() override { return params_.sound; }
    float GetVolume() override { return params_.volume; }
    PlayParams& GetParams() override { return params_; }
    void SetVolume(float volume) override;

    // The per-frame service: refills a stream, frees the channel once its sound is done.
    void Service();
    bool IsFree() const { return free_; }
    int Index() const { return index_; }
    SoundName Source() const { return source_; }
    // Applies the master volume times this channel's volume to the source.
    void ApplyGain();
    // A new device came with a new source for this channel: a play that waits (a looping
    // sound, a stream) starts on it, paused if it was paused.
    void Revive(SoundName source);
    // The device is gone with the source and buffers (no OpenAL call is made on them): a
    // short sound's play ends (its done callback fires), a looping sound or a stream
    // waits for the next device, a stream from where it was.
    void Orphan();

private:
    bool FillBuffer(SoundName buffer);
    void Reset();
    // Starts the play in params_ on the source (a stream from its current place).
    void Start();

    SoundSystemOAL* owner_;
    int index_;
    SoundName source_;
    PlayParams params_;
    bool free_ = true;
    std::unique_ptr<OggStream> stream_;
    bool streamEnded_ = false;
    bool paused_ = false;  // by Pause (or started paused), until the resume
    bool live_ = false;    // the play is on the source (not waiting for a device)
    SoundName buffers_[3] = {0, 0, 0};
};

class SoundSystemOAL : public SoundSystem {
public:
    static constexpr int kChannelCount = 16;

    // The one system of the process, made on first use and kept until exit.
    static SoundSystemOAL& Global();

    SoundSystemOAL() = default;
    SoundSystemOAL(const SoundSystemOAL&) = delete;
    SoundSystemOAL& operator=(const SoundSystemOAL&) = delete;
    ~SoundSystemOAL() override;

    // How often a device in use is checked, how long its clock may stand still before it
    // counts as lost (its server wedged), how long apart tries to open one are, and how
    // long the end waits for the device to close.
    static constexpr int kCheckMs = 250;
    static constexpr int kStallMs = 3000;
    static constexpr int kRetryMs = 1000;
    static constexpr int kCloseBoundMs = 500;

    // Opens the default device (or the one openDevice answers, e.g. a loopback device for
    // tests, with its OpenAL context attributes) and makes the 16 channels, here and now.
    // Without a device or a context sound stays off, with one log line (and the device
    // closed). Before the default device opens, OpenAL Soft's and ALSA's messages on
    // standard error are turned off unless ALSOFT_LOGLEVEL is set. Answers isAvailable().
    bool Open(const std::function<SoundDevice*()>& openDevice = {}, const int* contextAttributes = nullptr);
    // The game's way: makes the 16 channels and has the device opened on a thread of its
    // own (SoundDeviceOpener), never waiting for it. Until it opens the game plays silent:
    // sounds are made and played (a short one asked for meanwhile is dropped; looping ones
    // and streams wait), and Update starts them on the device once the thread has it.
    // Update also tells a lost device (ALC_CONNECTED; for the default device also its clock
    // standing still for kStallMs), logs it once, and has a new one opened; sound comes
    // back on it. Answers true: sound is in service (after Open, whether that opened).
    bool StartOpening(const std::function<SoundDevice*()>& openDevice = {}, const int* contextAttributes = nullptr);
    // Stops every channel, deletes the voices and closes the context and the device. A
    // device opened by StartOpening is closed on the opening thread, waited for at most
    // kCloseBoundMs, not at all when its server has stopped answering (one log line when
    // it did not close: it is left to the thread).
    void Close();
    // Close left the device to its thread, still waiting for the sound server: the sound
    // library must not be torn down under it (the process ends without exit handlers).
    bool LeftClosing() const { return leftClosing_; }
    // For tests: how the system asks whether its device is still there (default:
    // ALC_CONNECTED).
    void SetConnectedProbe(std::function<bool(SoundDevice*)> probe) { connectedProbe_ = std::move(probe); }
    // Sets ALSOFT_LOGLEVEL to 0 unless the user set it, silences ALSA's error handler, and
    // finds how ALSA is made to read its configuration again (for a sound server started late).
    // It changes the process environment, so the program calls it first, before any
    // thread exists; Open and StartOpening call it too (a second call does nothing).
    static void QuietLibrariesUnlessAsked();

    void PauseAll() override;
    void ResumeAll() override;
    bool isAvailable() override { return context_ != nullptr; }
    Sound* CreateSound(const void* data, int size) override;
    float GetVolume() override { return masterVolume_; }
    void SetVolume(float volume) override;
    void Update() override;
    Channel* GetFreeChannel() override;

    int GetFreeChannelCount() const;
    SoundDevice* Device() const { return device_; }
    // Counts the devices the system has taken into use: a sound's buffer belongs to one.
    int DeviceNumber() const { return deviceNumber_; }
    // The device was found lost (and no device took its place since).
    bool IsLost() const { return lost_; }
    const std::vector<std::unique_ptr<ChannelOAL>>& Channels() const { return channels_; }
    // Stops every channel playing sound (before the sound goes).
    void StopChannelsPlaying(const Sound* sound);

private:
    void MakeChannels();
    void ApplyVolume();
    // Takes a device into use: a source for every channel, the waiting plays started.
    void Adopt(SoundDevice* device, SoundContext* context);
    // Lets go of a device that is gone: the plays wait, the device goes to be closed.
    void Drop();
    // The device's state, checked every kCheckMs: taken when ready, dropped when lost.
    void Watch();
    void NoteLost(const char* why);
    // Says once why no device opened (the opening thread tries again meanwhile).
    void NoteFailure();

    std::vector<std::unique_ptr<ChannelOAL>> channels_;
    float masterVolume_ = 1.0f;
    SoundDevice* device_ = nullptr;
    SoundContext* context_ = nullptr;
    std::unique_ptr<SoundDeviceOpener> opener_;
    std::function<bool(SoundDevice*)> connectedProbe_;
    bool watchClock_ = false;  // the default device: a stopped server stops its clock
    void* clockQuery_ = nullptr;  // the device's clock reader, when it has one
    int deviceNumber_ = 0;
    bool lost_ = false;        // said in the log; cleared when sound comes back
    bool stalled_ = false;     // the device is kept but its clock stands still
    bool failureNoted_ = false;
    bool leftClosing_ = false;
    int lastCheck_ = 0;
    long long lastClock_ = -1;
    int clockMovedAt_ = 0;
};
