// The game's frame without scripts: deferred detaches, the focus and the sounds, and a
// frame with no scene.
#include <gtest/gtest.h>

#include "GameFakes.h"
#include "game/TM5Game.h"
#include "scene/RootItem.h"
#include "shell/app/Event.h"
#include "shell/foundation/KeyTables.h"
#include "sound/SoundPlayer.h"

namespace {

// A sound whose length is always 1000; everything else comes from Sound.
class FakeSound : public Sound {
public:
    int GetLength() override { return 1000; }
};

// A single channel whose state is 0 while it plays, 1 while it is paused and 2 once it is stopped.
// It starts at 2, the state FakeSoundSystem treats as free.
class FakeChannel : public Channel {
public:
    PlayParams params;
    int state = 2;
    void Play(const PlayParams& p) override {
        params = p;
        state = p.paused ? 1 : 0;
    }
    void Pause(bool pause) override { state = pause ? 1 : 0; }
    void Stop() override {
        state = 2;
        // The callback runs before the parameters are reset, so it still sees the sound and user
        // data of the play being ended. Afterwards GetSound answers null.
        if (params.callback) params.callback(params.userData, this, &params);
        params = PlayParams();
    }
    int GetState() override { return state; }
    Sound* GetSound() override { return params.sound; }
    float GetVolume() override { return params.volume; }
    PlayParams& GetParams() override { return params; }
    void SetVolume(float volume) override { params.volume = volume; }
};

// Hands out its one channel only while that channel is stopped, so a second play made while one is
// under way gets no channel. CreateSound always yields null.
class FakeSoundSystem : public SoundSystem {
public:
    FakeChannel channel;
    void PauseAll() override {}
    void ResumeAll() override {}
    bool isAvailable() override { return true; }
    Sound* CreateSound(const void*, int) override { return nullptr; }
    float GetVolume() override { return 1.0f; }
    void SetVolume(float) override {}
    void Update() override {}
    Channel* GetFreeChannel() override { return channel.state == 2 ? &channel : nullptr; }
};

// A sound resource with the id "tune" whose sound is always the embedded FakeSound. Its deferred
// load does nothing, so it needs no files.
class FakeResSound : public ResSound {
public:
    FakeSound sound;
    FakeResSound() { SetId(L"tune"); }
    Sound* GetSound() override { return &sound; }
    void LoadDeferred(pf::FileSystem*, pf::Display*, pf::ImageLoader*) override {}
};

// A root that notes the sound channel's state when each event reaches it.
class WatchingRoot : public RootItem {
public:
    // While this is null, events pass through unrecorded.
    FakeChannel* channel = nullptr;
    std::vector<int> statesSeen;
    // The state is read before RootItem sees the event. The recorded value is therefore the
    // channel's state at the moment the scene gets the event, not after it.
    bool ProcessEvent(pf::Event& e) override {
        if (channel) statesSeen.push_back(channel->GetState());
        return RootItem::ProcessEvent(e);
    }
};

// A root that hands the scene to another root in the middle of its own step.
class SwitchingRoot : public RootItem {
public:
    my_intrusive_ptr<RootItem> next;
    int steps = 0;
    // Each of the three steps swaps the global root before calling the base step. Because the test
    // drops its own pointer first, that swap may release the global's reference to this object
    // while the method still runs. The test passes only if the game keeps the old root alive until
    // the step returns and leaves the swap in place.
    void Cycle() override {
        SetRootItem(next.get());
        RootItem::Cycle();  // still running on this root
        ++steps;
    }
    bool ProcessEvent(pf::Event& e) override {
        SetRootItem(next.get());
        ++steps;
        return RootItem::ProcessEvent(e);
    }
    void Render(pf::Display& display) override {
        SetRootItem(next.get());
        RootItem::Render(display);
        ++steps;
    }
};

// An item that counts the children taken from it.
class CountingParent : public Item {
public:
    int removals = 0;
    void RemoveItem(Item* child) override {
        ++removals;
        Item::RemoveItem(child);
    }
};

// The hooks turn off the crash filter, the scripts and the sound device (openSound answers false),
// so Init brings up a game with no scripts and no sound. app.game is set before Init so that the
// fake app can answer GetGame during it.
class GameFrame : public ::testing::Test {
protected:
    void SetUp() override {
        TM5Game::EngineHooks hooks;
        hooks.installCrashFilter = [] {};
        hooks.addGameModule = [] { return true; };
        hooks.startScripts = [](pf::FileSystem*) {};
        hooks.openSound = [] { return false; };
        // The game is given up through Release in TearDown, after Shutdown, and never deleted
        // directly.
        game = new TM5Game(hooks);
        app.game = game;
        game->Init(app);
    }
    void TearDown() override {
        game->Shutdown();
        game->Release();
    }
    gametest::FakeApp app;
    TM5Game* game = nullptr;
};

}  // namespace

TEST_F(GameFrame, DeleteAfterCycleDetachesEachItemOnce) {
    my_intrusive_ptr<RootItem> root(new RootItem());
    SetRootItem(root.get());
    my_intrusive_ptr<CountingParent> parent(new CountingParent());
    root->AddItem(parent.get());
    my_intrusive_ptr<Item> child(new Item());
    parent->AddItem(child.get());
    my_intrusive_ptr<Item> orphan(new Item());

    // A child queued twice counts once and a null is ignored, so the count is 2: the child and the
    // orphan. The orphan's reference count of 2 shows that the queue holds a reference of its own
    // beside the test's.
    game->DeleteAfterCycle(child.get());
    game->DeleteAfterCycle(child.get());
    game->DeleteAfterCycle(orphan.get());
    game->DeleteAfterCycle(nullptr);
    EXPECT_EQ(game->GetDeleteAfterCycleCount(), 2u);
    EXPECT_EQ(orphan->GetRefCount(), 2);

    // The cycle carries out the queue. The parent removes the child once although it was queued
    // twice. The orphan has no parent and is only released. Both reference counts fall back to the
    // test's single one.
    game->Cycle();
    EXPECT_EQ(parent->removals, 1);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetRefCount(), 1);  // only the test holds it now
    EXPECT_EQ(orphan->GetRefCount(), 1);
    EXPECT_EQ(game->GetDeleteAfterCycleCount(), 0u);
    // The sound service and the overlay lines ran too.
    ASSERT_EQ(app.debugText.size(), 2u);
    EXPECT_EQ(app.debugText[0], "free channels: 0\n");
    // rfind with position 0 only matches at the start, so this checks the prefix whatever count
    // follows it.
    EXPECT_EQ(app.debugText[1].rfind("created items: ", 0), 0u);
    // Clears the global root so that the next test starts without one, and the test's pointer
    // holds the last reference to this root.
    SetRootItem(nullptr);
}

TEST_F(GameFrame, LosingTheFocusPausesSoundsBeforeTheSceneSeesIt) {
    FakeSoundSystem system;
    SoundPlayer player(&system);
    SoundPlayer::SetInstance(&player);
    FakeResSound tune;
    my_intrusive_ptr<SoundInstance> playing(new SoundInstance());
    player.play(playing.get(), &tune, true, 0, 0, 1.0f, false);
    ASSERT_EQ(system.channel.GetState(), 0);

    my_intrusive_ptr<WatchingRoot> root(new WatchingRoot());
    // From here on, every event the root receives records the channel's state as it was just then.
    root->channel = &system.channel;
    SetRootItem(root.get());
    pf::Event lost = pf::Event(pf::EventType::Active, 0, pf::ActiveState::InputFocus);
    game->HandleEvent(lost);
    EXPECT_EQ(system.channel.GetState(), 1);
    pf::Event mouseOnly = pf::Event(pf::EventType::Active, 1, pf::ActiveState::MouseFocus);
    game->HandleEvent(mouseOnly);
    EXPECT_EQ(system.channel.GetState(), 1);  // the pointer's coming back is not the focus
    pf::Event gained = pf::Event(pf::EventType::Active, 1, pf::ActiveState::InputFocus);
    game->HandleEvent(gained);
    EXPECT_EQ(system.channel.GetState(), 0);
    // The root saw 1, 1, 0: paused when input focus went, still paused for the mouse-only event,
    // and playing again once input focus returned. The sound state changes before each Active
    // event reaches the scene.
    EXPECT_EQ(root->statesSeen, (std::vector<int>{1, 1, 0}));

    // The order matters. The root is cleared first, stopAll stops the channel while the player is
    // still the instance, and the instance is unset before the player and the system on the stack
    // are destroyed.
    SetRootItem(nullptr);
    player.stopAll();
    SoundPlayer::SetInstance(nullptr);
}

TEST_F(GameFrame, WithoutASceneFramesAreClearedAndCloseOrEscapeQuits) {
    SetRootItem(nullptr);
    for (int i = 0; i < 3; ++i) {
        game->Cycle();
        game->Draw(app.display);
    }
    // Every Draw began exactly one frame even with no scene; RecordingDisplay counts BeginFrame
    // calls.
    EXPECT_EQ(app.display.frames, 3);
    pf::Event key = pf::Event(pf::EventType::KeyDown, 0, 1, 30, 'a');
    game->HandleEvent(key);
    EXPECT_EQ(app.quitRequests, 0);
    pf::Event escape = pf::Event(pf::EventType::KeyDown, 0, 1, 1, pf::KeyType::Esc);
    game->HandleEvent(escape);
    // Escape and Close each add a request. Requests are counted per event, not merged.
    EXPECT_EQ(app.quitRequests, 1);
    pf::Event close = pf::Event(pf::EventType::Close);
    game->HandleEvent(close);
    EXPECT_EQ(app.quitRequests, 2);
}

TEST_F(GameFrame, ASceneSwitchInsideAStepKeepsTheOldRootUntilTheStepEnds) {
    // One pass per kind of step: pass 0 runs Cycle, pass 1 HandleEvent and pass 2 Draw, each with
    // a fresh pair of roots.
    for (int step = 0; step < 3; ++step) {
        my_intrusive_ptr<RootItem> next(new RootItem());
        {
            my_intrusive_ptr<SwitchingRoot> first(new SwitchingRoot());
            first->next = next;
            SetRootItem(first.get());
        }  // only the global holds it now
        pf::Event motion(pf::EventType::MouseMotion, 0, 0, 5, 5);
        if (step == 0) game->Cycle();
        if (step == 1) game->HandleEvent(motion);
        if (step == 2) game->Draw(app.display);
        EXPECT_EQ(GetRootItem(), next.get());
        // Dropping the global leaves `next` held only by the loop's pointer, which releases it at
        // the end of the pass.
        SetRootItem(nullptr);
    }
}
