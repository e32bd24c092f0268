#include "sound/SoundSystemOAL.h"

#include <cstdlib>
#include <string>

#include <AL/alext.h>

#include "shell/foundation/Log.h"
#include "shell/platform/SharedLibrary.h"
#include "shell/threads/Clock.h"
#include "sound/OpenAL.h"

namespace {

// ALSA's error handler type: file, line, function, error, then a printf format.
extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's snd_config_update_free_global, when its library is there (found before any thread).
using ForgetAlsaConfig = int (*)();
ForgetAlsaConfig g_forgetAlsaConfig = nullptr;

// The default device, opened on the opening thread. OpenAL Soft picks its way to the sound
// server once: with no server answering at its first use, it goes by ALSA, whose default
// device leads to the sound server only when one was running when ALSA read its
// configuration, which it then keeps. After a failed try the configuration is forgotten, so
// the next try reads it again and finds a server started since. Only the opening thread
// uses ALSA, and no device of it is open then.
SoundDevice* OpenDefaultDevice() {
    SoundDevice* device = AsSoundDevice(alcOpenDevice(nullptr));
    if (!device && g_forgetAlsaConfig) g_forgetAlsaConfig();
    return device;
}

}  // namespace

// Where no device can be opened, OpenAL Soft and ALSA under it write some ten lines of
// their errors to standard error at every start. They stay quiet unless the user asks
// for OpenAL Soft's messages by setting ALSOFT_LOGLEVEL; the log says that sound is off.
void SoundSystemOAL::QuietLibrariesUnlessAsked() {
    static bool done = false;
    if (done) return;
    done = true;
    // OpenAL Soft loads the same library when it opens a device, so what is set or found
    // here holds there; the library stays loaded for that.
    void* alsa = pf::OpenSharedLibrary("libasound.so.2");
    if (alsa)
        g_forgetAlsaConfig = reinterpret_cast<ForgetAlsaConfig>(pf::FindLibrarySymbol(alsa, "snd_config_update_free_global"));
    if (std::getenv("ALSOFT_LOGLEVEL")) return;
    setenv("ALSOFT_LOGLEVEL", "0", 0);  // read by OpenAL Soft when the first device opens
    // ALSA has no such setting, only a handler for its errors.
    if (alsa) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(pf::FindLibrarySymbol(alsa, "snd_lib_error_set_handler")))
            set(&IgnoreAlsaError);
    }
}

SoundSystemOAL& SoundSystemOAL::Global() {
    // Never destroyed: channels may still be asked to stop by sounds freed at exit.
    static SoundSystemOAL* system = new SoundSystemOAL();
    return *system;
}

SoundSystemOAL::~SoundSystemOAL() { Close(); }

void SoundSystemOAL::MakeChannels() {
    for (int i = static_cast<int>(channels_.size()); i < kChannelCount; ++i)
        channels_.push_back(std::make_unique<ChannelOAL>(this, i, 0));
}

bool SoundSystemOAL::Open(const std::function<SoundDevice*()>& openDevice, const int* contextAttributes) {
    if (device_ || opener_) return isAvailable();
    if (!openDevice) QuietLibrariesUnlessAsked();
    SoundDevice* device = openDevice ? openDevice() : AsSoundDevice(alcOpenDevice(nullptr));
    if (!device) {
        pf::DebugStream() << "sound: no sound device could be opened; sound is off "
                             "(ALSOFT_LOGLEVEL=3 shows the sound library's reasons on standard error)";
        return false;
    }
    SoundContext* context = AsSoundContext(alcCreateContext(AlDevice(device), contextAttributes));
    if (!context) {
        pf::DebugStream() << "sound: the sound device refused a mixing context; sound is off";
        alcCloseDevice(AlDevice(device));
        return false;
    }
    MakeChannels();
    Adopt(device, context);
    return true;
}

bool SoundSystemOAL::StartOpening(const std::function<SoundDevice*()>& openDevice, const int* contextAttributes) {
    if (opener_) return true;
    if (device_) return isAvailable();
    if (!openDevice) QuietLibrariesUnlessAsked();
    std::vector<int> attributes;
    for (const int* a = contextAttributes; a && *a != 0; a += 2) attributes.insert(attributes.end(), {a[0], a[1]});
    opener_ = std::make_unique<SoundDeviceOpener>(openDevice ? openDevice : &OpenDefaultDevice, attributes, kRetryMs);
    watchClock_ = !openDevice;
    failureNoted_ = false;
    MakeChannels();
    opener_->Request();
    return true;
}

void SoundSystemOAL::Adopt(SoundDevice* device, SoundContext* context) {
    device_ = device;
    context_ = context;
    ++deviceNumber_;
    alcMakeContextCurrent(AlContext(context_));
    clockQuery_ = watchClock_ && alcIsExtensionPresent(AlDevice(device_), "ALC_SOFT_device_clock")
                      ? alcGetProcAddress(AlDevice(device_), "alcGetInteger64vSOFT")
                      : nullptr;
    for (auto& channel : channels_) {
        ALuint source = 0;
        alGenSources(1, &source);
        CheckAlError();
        channel->Revive(source);
    }
    ApplyVolume();
    stalled_ = false;
    lastClock_ = -1;
    clockMovedAt_ = lastCheck_ = pf::NowMs();
}

void SoundSystemOAL::Drop() {
    const SoundDeviceOpener::Opened gone{device_, context_};
    // Nothing may use the device from here: the channels see it gone, OpenAL no longer
    // makes calls on its context.
    device_ = nullptr;
    context_ = nullptr;
    stalled_ = false;
    alcMakeContextCurrent(nullptr);
    for (auto& channel : channels_) channel->Orphan();
    opener_->Close(gone);
    opener_->Request();
    failureNoted_ = false;
}

void SoundSystemOAL::NoteLost(const char* why) {
    if (lost_) return;
    lost_ = true;
    pf::DebugStream() << "sound: the sound device was lost (" << why
                      << "); the game plays on silent and sound comes back when the sound server answers again";
}

void SoundSystemOAL::NoteFailure() {
    if (failureNoted_ || lost_ || opener_->Failures() == 0) return;
    failureNoted_ = true;
    const bool noContext = opener_->LastFailure() == SoundDeviceOpener::Failure::NoContext;
    pf::DebugStream() << (noContext ? "sound: the sound device refused a mixing context"
                                    : "sound: no sound device could be opened")
                      << "; the game plays silent and tries again every " << kRetryMs / 1000
                      << " s (ALSOFT_LOGLEVEL=3 shows the sound library's reasons on standard error)";
}

void SoundSystemOAL::Watch() {
    if (!opener_) return;
    if (!context_) {
        SoundDeviceOpener::Opened opened;
        if (opener_->Take(opened)) {
            Adopt(opened.device, opened.context);
            if (lost_) {
                lost_ = false;
                pf::DebugStream() << "sound: sound is back on a new sound device";
            }
            return;
        }
        NoteFailure();
        return;
    }
    // Every frame, before the channels are serviced: a lost device has stopped every
    // source, which must not read as sounds played out.
    const bool connected = connectedProbe_ ? connectedProbe_(device_) : [this] {
        ALCint value = ALC_TRUE;
        alcGetIntegerv(AlDevice(device_), ALC_CONNECTED, 1, &value);
        return value != ALC_FALSE;
    }();
    if (!connected) {
        NoteLost("disconnected");
        Drop();
        return;
    }
    const int now = pf::NowMs();
    if (now - lastCheck_ < kCheckMs) return;
    lastCheck_ = now;
    if (!clockQuery_) return;
    ALCint64SOFT clock = 0;
    reinterpret_cast<LPALCGETINTEGER64VSOFT>(clockQuery_)(AlDevice(device_), ALC_DEVICE_CLOCK_SOFT, 1, &clock);
    if (clock != lastClock_) {
        lastClock_ = clock;
        clockMovedAt_ = now;
        if (stalled_) {
            stalled_ = false;
            if (lost_) {
                lost_ = false;
                pf::DebugStream() << "sound: sound is back: the sound server answers again";
            }
        }
    } else if (!stalled_ && now - clockMovedAt_ >= kStallMs) {
        // The device is kept: a server that answers again plays on where it was.
        stalled_ = true;
        NoteLost("the sound server has not answered for 3 s");
    }
}

void SoundSystemOAL::Close() {
    for (auto& channel : channels_) {
        if (!channel->IsFree()) channel->Stop();
    }
    if (context_) {
        for (auto& channel : channels_) {
            ALuint source = channel->Source();
            alDeleteSources(1, &source);
        }
        CheckAlError();
    }
    channels_.clear();
    if (context_) alcMakeContextCurrent(nullptr);
    if (opener_) {
        if (device_) opener_->Close({device_, context_});
        // A device whose server has stopped answering will not close in time: not waited for.
        const int boundMs = stalled_ ? 0 : kCloseBoundMs;
        if (!opener_->Stop(boundMs)) {
            leftClosing_ = true;
            pf::DebugStream() << "sound: the sound device did not close"
                              << (boundMs ? " within " + std::to_string(boundMs) + " ms" : std::string())
                              << " (the sound server does not answer); the game does not wait for it";
        } else if (!device_ && !lost_) {
            // A game that ends soon after its start still says why it had no sound.
            NoteFailure();
        }
        opener_.reset();
    } else {
        if (context_) alcDestroyContext(AlContext(context_));
        if (device_) alcCloseDevice(AlDevice(device_));
    }
    context_ = nullptr;
    device_ = nullptr;
    lost_ = stalled_ = false;
}

void SoundSystemOAL::PauseAll() {
    for (auto& channel : channels_) channel->Pause(true);
}

void SoundSystemOAL::ResumeAll() {
    for (auto& channel : channels_) channel->Pause(false);
}

Sound* SoundSystemOAL::CreateSound(const void* data, int size) {
    // While a device is being opened, sounds are made for it.
    if (!context_ && !opener_) return nullptr;
    auto sound = std::make_unique<SoundOAL>(this);
    if (!sound->Load(data, size)) return nullptr;
    return sound.release();
}

void SoundSystemOAL::SetVolume(float volume) {
    masterVolume_ = volume;
    ApplyVolume();
}

void SoundSystemOAL::ApplyVolume() {
    for (auto& channel : channels_) channel->ApplyGain();
}

void SoundSystemOAL::Update() {
    Watch();
    // Without a device there is nothing to refill: the plays wait as they are.
    if (!context_) return;
    for (auto& channel : channels_) channel->Service();
}

Channel* SoundSystemOAL::GetFreeChannel() {
    for (auto& channel : channels_) {
        if (channel->IsFree()) return channel.get();
    }
    return nullptr;
}

int SoundSystemOAL::GetFreeChannelCount() const {
    int count = 0;
    for (const auto& channel : channels_) count += channel->IsFree() ? 1 : 0;
    return count;
}

void SoundSystemOAL::StopChannelsPlaying(const Sound* sound) {
    for (auto& channel : channels_) {
        if (!channel->IsFree() && channel->GetSound() == sound) channel->Stop();
    }
}
