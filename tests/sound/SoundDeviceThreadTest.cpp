// The sound device opened on a thread of its own, over loopback devices that stand for a
// sound server answering late, going away and coming back: what is played meanwhile, what
// plays once a device is there (heard in the rendered output), what the log says, and an
// end that does not wait for a device that never opens.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "sound/SoundDeviceOpener.h"
#include "sound/SoundTestSupport.h"

namespace {

using soundtest::kMixRate;
using soundtest::Rms;

// A sound server as the opening thread meets it: up (a loopback device opens), down (none
// does) or holding every try until it is let go. Shared with the thread, which may
// outlive a failed test.
struct Server {
    std::mutex mutex;
    std::condition_variable changed;
    bool up = true;
    bool holding = false;
    int tries = 0;
    int opened = 0;

    SoundDevice* Open() {
        std::unique_lock<std::mutex> lock(mutex);
        ++tries;
        changed.notify_all();
        changed.wait(lock, [this] { return !holding; });
        if (!up) return nullptr;
        ++opened;
        changed.notify_all();
        return soundtest::OpenLoopback();
    }
    void Set(bool isUp, bool isHolding) {
        std::lock_guard<std::mutex> lock(mutex);
        up = isUp;
        holding = isHolding;
        changed.notify_all();
    }
    int Tries() {
        std::lock_guard<std::mutex> lock(mutex);
        return tries;
    }
    int Opened() {
        std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }
};

struct DoneCount {
    int calls = 0;
    static void Record(void* userData, Channel*, const PlayParams*) { ++static_cast<DoneCount*>(userData)->calls; }
};

using testkit::Count;

class SoundDeviceThread : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"));
        // A looping tone on the left (decoded whole), a stream on the right, a short tone.
        loopBytes = soundtest::MakeOggIn(dir.Path(), 0, 1.0, 8000, 2, "sine 440 sine 440 remix 1 0");
        streamBytes = soundtest::MakeOggIn(dir.Path(), 1, 17.0, 8000, 2, "sine 660 sine 660 remix 0 2");
        shortBytes = soundtest::MakeOggIn(dir.Path(), 2, 0.5, 8000, 1, "sine 550");
    }
    void TearDown() override {
        server->Set(true, false);
        system.Close();
    }
    // Starts the system opening its device through the test's server.
    void StartOpening() {
        std::shared_ptr<Server> s = server;
        system.SetConnectedProbe([this](SoundDevice*) { return connected; });
        ASSERT_TRUE(system.StartOpening([s] { return s->Open(); }, soundtest::kLoopbackAttributes));
    }
    // Makes the three sounds on the system (whether its device is open or not).
    void MakeSounds() {
        const auto make = [this](const std::string& bytes) {
            return std::unique_ptr<Sound>(system.CreateSound(bytes.data(), static_cast<int>(bytes.size())));
        };
        loop = make(loopBytes);
        stream = make(streamBytes);
        shortOne = make(shortBytes);
    }
    // Plays the three: the loop and the stream looping, the short one once.
    void PlayAll() {
        PlayParams params;
        params.loop = true;
        params.sound = loop.get();
        system.GetFreeChannel()->Play(params);
        params.sound = stream.get();
        system.GetFreeChannel()->Play(params);
        params.loop = false;
        params.sound = shortOne.get();
        params.callback = &DoneCount::Record;
        params.userData = &shortDone;
        system.GetFreeChannel()->Play(params);
    }
    // Services the system as frames do until the condition holds (a minute at most).
    bool ServiceUntil(const std::function<bool()>& condition) {
        return testkit::WaitUntil([&] {
            system.Update();
            return condition();
        });
    }
    // Renders half a second, serviced every tenth; answers the loudness of the left
    // (the loop) and the right (the stream) in its last tenth.
    std::pair<double, double> Loudness() {
        std::vector<float> out;
        for (int i = 0; i < 5; ++i) {
            out = soundtest::RenderFrom(system.Device(), kMixRate / 10);
            system.Update();
        }
        std::vector<float> left, right;
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            left.push_back(out[i]);
            right.push_back(out[i + 1]);
        }
        return {Rms(left), Rms(right)};
    }

    std::shared_ptr<Server> server = std::make_shared<Server>();
    bool connected = true;
    SoundSystemOAL system;
    testkit::TempDir dir;
    std::string loopBytes, streamBytes, shortBytes;
    std::unique_ptr<Sound> loop, stream, shortOne;
    DoneCount shortDone;
};

// Until the server answers the game plays silent: sounds are made and played, the short
// one is dropped, the loop and the stream wait and are heard once the device opens.
TEST_F(SoundDeviceThread, PlaysAskedForBeforeTheDeviceOpensStartOnIt) {
    server->Set(true, true);
    ASSERT_NO_FATAL_FAILURE(StartOpening());
    ASSERT_TRUE(testkit::WaitUntil([&] { return server->Tries() == 1; }));
    system.Update();
    EXPECT_FALSE(system.isAvailable());
    MakeSounds();
    ASSERT_TRUE(loop && stream && shortOne) << "no sound could be made while the device opens";
    PlayAll();
    EXPECT_EQ(shortDone.calls, 1) << "the short sound was not dropped";
    EXPECT_EQ(system.GetFreeChannelCount(), SoundSystemOAL::kChannelCount - 2);
    for (const auto& channel : system.Channels()) {
        if (!channel->IsFree()) {
            EXPECT_EQ(channel->GetState(), 0) << "a play waiting for the device reads as stopped";
        }
    }
    server->Set(true, false);
    ASSERT_TRUE(ServiceUntil([&] { return system.isAvailable(); }));
    const auto [left, right] = Loudness();
    EXPECT_GT(left, 0.1) << "the loop";
    EXPECT_GT(right, 0.1) << "the stream";
    EXPECT_EQ(server->Opened(), 1);
}

// A lost device is said once; the loop and the stream wait (the short sound ends) and are
// heard again on the next device, which is said once too. Meanwhile the system tries
// again at its pace, not at every frame.
TEST_F(SoundDeviceThread, ALostDeviceIsSaidOnceAndItsLoopAndStreamComeBackOnTheNext) {
    ASSERT_NO_FATAL_FAILURE(StartOpening());
    ASSERT_TRUE(ServiceUntil([&] { return system.isAvailable(); }));
    MakeSounds();
    ASSERT_TRUE(loop && stream && shortOne);
    const testkit::LogCapture log;
    PlayAll();
    EXPECT_EQ(shortDone.calls, 0);
    const auto [left, right] = Loudness();
    ASSERT_GT(left, 0.1);
    ASSERT_GT(right, 0.1);

    server->Set(false, false);
    connected = false;
    system.Update();
    EXPECT_TRUE(system.IsLost());
    EXPECT_FALSE(system.isAvailable());
    EXPECT_EQ(shortDone.calls, 1) << "the short sound's play did not end with its device";
    EXPECT_EQ(system.GetFreeChannelCount(), SoundSystemOAL::kChannelCount - 2);
    const int triesBefore = server->Tries();
    for (int frame = 0; frame < 200; ++frame) system.Update();
    EXPECT_LE(server->Tries() - triesBefore, 2) << "a try to open at every frame";
    EXPECT_EQ(Count(log.Text(), "sound: the sound device was lost"), 1u) << log.Text();

    connected = true;
    server->Set(true, false);
    ASSERT_TRUE(ServiceUntil([&] { return system.isAvailable(); }));
    EXPECT_FALSE(system.IsLost());
    const auto [leftAgain, rightAgain] = Loudness();
    EXPECT_GT(leftAgain, 0.1) << "the loop";
    EXPECT_GT(rightAgain, 0.1) << "the stream";
    EXPECT_EQ(Count(log.Text(), "sound: the sound device was lost"), 1u) << log.Text();
    EXPECT_EQ(Count(log.Text(), "sound: sound is back"), 1u) << log.Text();
}

// The end waits for a device that does not open (or close) only up to its bound, says so
// once, and the thread ends by itself once the server lets go, closing what it opened.
TEST_F(SoundDeviceThread, TheEndWaitsForADeviceThatDoesNotOpenOnlyUpToItsBound) {
    {
        // A server that never answers: the thread left to it waits there until the end of
        // the process (it must not be let go while the sound library shuts down).
        std::shared_ptr<Server> never = std::make_shared<Server>();
        never->Set(true, true);
        const testkit::LogCapture log;
        ASSERT_TRUE(system.StartOpening([never] { return never->Open(); }, soundtest::kLoopbackAttributes));
        ASSERT_TRUE(testkit::WaitUntil([&] { return never->Tries() == 1; }));
        system.Close();
        EXPECT_EQ(Count(log.Text(), "sound: the sound device did not close within"), 1u) << log.Text();
    }
    server->Set(true, true);
    std::shared_ptr<Server> s = server;
    SoundDeviceOpener opener([s] { return s->Open(); }, {}, 1000);
    opener.Request();
    ASSERT_TRUE(testkit::WaitUntil([&] { return server->Tries() == 1; }));
    EXPECT_FALSE(opener.Stop(100));
    server->Set(true, false);
    EXPECT_TRUE(testkit::WaitUntil([&] { return opener.Stop(0); }));
    SoundDeviceOpener::Opened opened;
    EXPECT_FALSE(opener.Take(opened)) << "a device opened after the end was handed out";
}

}  // namespace
