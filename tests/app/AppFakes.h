// Fakes for the application tests: a game that records its calls, display and file
// system ports, a message-box recorder and a settable clock.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/app/Application.h"
#include "shell/app/Event.h"
#include "shell/app/Game.h"
#include "shell/platform/MessageBox.h"
#include "shell/platform/NativeWindow.h"
#include "shell/threads/Clock.h"

namespace pf {
// Prints an event for test failure messages as its data fields in braces, separated by commas,
// with " claimed" added when it was claimed; for example, three fields 4, 0 and 7 on a claimed
// event print as "{4, 0, 7 claimed}".
inline void PrintTo(const Event& e, std::ostream* os) {
    *os << "{";
    for (int i = 0; i < Event::kDataCount; ++i) *os << (i ? ", " : "") << e.GetData(i);
    *os << (e.IsClaimed() ? " claimed" : "") << "}";
}
}  // namespace pf

namespace apptest {

// Each override first appends its own name to calls, so tests can check the order of calls. It
// then runs its hook, if one is set, so a hook sees its own call already recorded.
class FakeGame : public pf::Game {
public:
    std::vector<std::string> calls;
    std::vector<pf::Event> events;
    std::function<void()> onInit, onStart, onCycle;
    std::function<void(pf::Event&)> onEvent;
    // Set by Init, so it stays null until the application has initialised the game.
    pf::Application2* app = nullptr;

    pf::Settings* GetSettings() override { return nullptr; }
    void Cycle() override {
        calls.push_back("Cycle");
        if (onCycle) onCycle();
    }
    void Init(pf::Application2& a) override {
        app = &a;
        calls.push_back("Init");
        if (onInit) onInit();
    }
    void Draw(pf::Display&) override { calls.push_back("Draw"); }
    void HandleEvent(pf::Event& e) override {
        calls.push_back("Event");
        // The copy is stored before onEvent runs, so anything the hook does to e, such as claiming
        // it, is not seen in events.
        events.push_back(e);
        if (onEvent) onEvent(e);
    }
    void Shutdown() override { calls.push_back("Shutdown"); }
    void Release() override { calls.push_back("Release"); }
    void Start() override {
        calls.push_back("Start");
        if (onStart) onStart();
    }
    std::vector<unsigned> windowMessages;
    // Kept apart from calls, so window traffic does not disturb checks on the order of game calls.
    void OnWindowMessage(pf::NativeWindow*, unsigned message, uintptr_t, intptr_t) override {
        windowMessages.push_back(message);
    }
};

class FakeDisplay : public pf::AppDisplayPort {
public:
    pf::NativeWindow* window = nullptr;
    bool initResult = true;
    bool fullScreen = false;
    int gameWidth = 800, gameHeight = 600;
    float scale = 1.0f;  // client = game * scale
    std::vector<std::string> calls;
    std::wstring overlayText;
    bool overlay = false;

    // Only the size is recorded; the full-screen flag passed here is ignored. Tests make the start
    // fail by setting initResult to false.
    bool Init(int w, int h, bool fs, bool) override {
        calls.push_back("Init " + std::to_string(w) + "x" + std::to_string(h));
        return initResult;
    }
    void ShowOverlay(bool on) override { overlay = on; }
    void SetOverlayText(const std::wstring& text) override { overlayText = text; }
    bool IsFullScreen() const override { return fullScreen; }
    // Always succeeds and stores fs, so a later IsFullScreen reports the mode that was last asked
    // for.
    bool SetFullScreen(int w, int h, bool fs) override {
        calls.push_back("SetFullScreen " + std::to_string(w) + "x" + std::to_string(h) + " " +
                        (fs ? "1" : "0"));
        fullScreen = fs;
        return true;
    }
    void GetCurrentSize(int& w, int& h) const override {
        w = gameWidth;
        h = gameHeight;
    }
    pf::NativeWindow* GetWindow() const override { return window; }
    // Divides by scale: with scale 2, the client point (100, 50) maps to game point (50, 25).
    void ClientToGame(float out[2], const float client[2]) const override {
        out[0] = client[0] / scale;
        out[1] = client[1] / scale;
    }
    // Reports the same fields as GetCurrentSize, so the two sizes always agree here.
    void GetGameScreenSize(int& w, int& h) const override {
        w = gameWidth;
        h = gameHeight;
    }
    void ShowDeviceCursor(bool show) override { calls.push_back(show ? "DeviceCursor 1" : "DeviceCursor 0"); }
    void AttachImageLoader(pf::ImageLoader*) override { calls.push_back("AttachImageLoader"); }
};

class FakeFileSystem : public pf::AppFileSystemPort {
public:
    std::wstring resourcePath = L"/default/";
    std::wstring userPath;
    std::vector<std::wstring> archives;
    std::vector<std::string> passwords;

    void SetResourcePath(const std::wstring& f) override { resourcePath = f; }
    std::wstring GetResourcePath() const override { return resourcePath; }
    void SetUserPath(const std::wstring& f) override { userPath = f; }
    // Always succeeds. The archive and its password go into the two vectors at the same index.
    bool OpenArchive(const std::wstring& a, const std::string& p) override {
        archives.push_back(a);
        passwords.push_back(p);
        return true;
    }
};

class RecordingBox : public pf::MessageBoxService {
public:
    struct Shown {
        std::wstring title, text;
    };
    std::vector<Shown> shown;
    // Registers itself as the message-box service for its lifetime; the destructor sets the
    // service back to null, not to any earlier one.
    RecordingBox() { pf::SetMessageBoxService(this); }
    ~RecordingBox() override { pf::SetMessageBoxService(nullptr); }
    void Show(const std::wstring& title, const std::wstring& text) override { shown.push_back({title, text}); }
};

// A clock the test moves by hand; sleeping advances it.
struct FakeClock {
    static int now;
    static std::vector<int> sleeps;
    // Resets the shared static state for each test. Every sleep adds its length to now, so
    // sleeping 16 ms at 0 makes NowMs answer 16 and leaves sleeps holding {16}.
    FakeClock() {
        now = 0;
        sleeps.clear();
        pf::SetNowMsSource([] { return now; });
        pf::SetSleepMsSink([](int ms) {
            sleeps.push_back(ms);
            now += ms;
        });
    }
    ~FakeClock() {
        // Null puts back the default time source and sleep sink.
        pf::SetNowMsSource(nullptr);
        pf::SetSleepMsSink(nullptr);
    }
};

// Display storage for Draw: the fake game never looks at it.
inline pf::Display* DummyDisplay() {
    // Raw static bytes that no Display is ever built in. Only the pointer is handed on, and
    // FakeGame::Draw never reads through it.
    alignas(16) static unsigned char storage[64];
    return reinterpret_cast<pf::Display*>(storage);
}

}  // namespace apptest
