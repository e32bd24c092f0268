// Script sound on OpenAL Soft's loopback device: random player sequences, busy channels,
// a script player dropped while it plays, and the shared resource list's lifetime.
#include <boost/python.hpp>

#include <gtest/gtest.h>

#include "PyRunner.h"
#include "ScriptTestSupport.h"
#include "shell/app/Application.h"
#include "sound/SoundPlayer.h"
#include "sound/SoundTestSupport.h"

namespace {

namespace bp = boost::python;

// Sets up a loopback sound device with a player on it, and a generated sound file that scripts can
// load by name; TearDown releases them again in reverse order.
class SoundBindings : public soundtest::LoopbackSound {
protected:
    // The player is built on the loopback's system, so it is made only after LoopbackSound::SetUp.
    // The data source points at the directory holding beep.ogg, so scripts find the file by that
    // name.
    void SetUp() override {
        scripttest::World();
        LoopbackSound::SetUp();
        player = std::make_unique<SoundPlayer>(&system);
        SoundPlayer::SetInstance(player.get());
        const std::string ogg = MakeOgg(0.2, 22050, 1);
        dir.Write("beep.ogg", ogg);
        pf::Application2::GetInstance().SetDataSource(dir.Path().wstring().c_str(), nullptr, nullptr);
    }
    // Script objects are collected first, while the player and the device still exist to take back
    // what they hold.
    void TearDown() override {
        bp::import("gc").attr("collect")();
        SoundPlayer::SetInstance(nullptr);
        player.reset();
        LoopbackSound::TearDown();
    }
public:
    int FreeChannels() const { return system.GetFreeChannelCount(); }
    // The player is updated last, after the rendered frames and the system update, so it sees the
    // channel state those frames left.
    void RenderAndService(int frames) {
        Render(frames);
        system.Update();
        player->update();
    }
    std::unique_ptr<SoundPlayer> player;
};

// The fixture's services as script functions.
SoundBindings* current = nullptr;

TEST_F(SoundBindings, ScriptSequencesOnTheLoopbackDevice) {
    // The script functions below are captureless lambdas turned into plain functions, so they
    // reach this fixture only through this global.
    current = this;
    bp::dict with;
    try {
        bp::object ruv3 = bp::import("ruv3");
        with["player"] = ruv3.attr("SoundPlayer").attr("Instance")();
        with["beep"] = ruv3.attr("createResSound")(std::wstring(L"beep"), std::wstring(L"beep.ogg"));
        with["render"] = bp::make_function(+[](int frames) { current->RenderAndService(frames); });
        with["free_channels"] = bp::make_function(+[] { return current->FreeChannels(); });
    } catch (const bp::error_already_set&) {
        PyErr_Print();
        FAIL();
    }
    // The script suite's report is expected to be empty.
    EXPECT_EQ(bindingstest::RunPythonTests("sound.py", with), "");
}

}  // namespace
