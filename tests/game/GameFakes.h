// Fakes for the game tests: an application that records what the game asks of it, over a
// real file system in a folder of its own, and a display that records frames.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/NullDisplay.h"
#include "common/TestSupport.h"
#include "shell/app/Application.h"
#include "shell/files/FileSystem.h"
#include "shell/foundation/TextHelpers.h"

namespace gametest {

// A NullDisplay that counts the frames begun and, while calls is set, notes each texture filter
// change.
class RecordingDisplay : public testkit::NullDisplay {
public:
    // Points at FakeApp::calls, so the display's calls and the application's calls land in one
    // list in the order they were made.
    std::vector<std::string>* calls = nullptr;
    int frames = 0;
    // Called as each frame begins, before anything is drawn.
    std::function<void()> onBeginFrame;
    void SetTextureFilter(pf::TextureFilter filter) override {
        if (calls) calls->push_back("SetTextureFilter " + std::to_string(static_cast<int>(filter)));
    }
    // The frame is counted before the hook runs, so a hook already sees it included. The method
    // always answers true.
    bool BeginFrame(const pf::Rect*) override {
        ++frames;
        if (onBeginFrame) onBeginFrame();
        return true;
    }
};

// The application side of the start-up sequence. The user folder is "<folder>/user/"
// followed by the vendor and the product.
class FakeApp : public pf::Application2 {
public:
    // Declared before fs, so the folder is built before the file system and outlives it.
    testkit::TempDir dir;
    pf::FileSystemWin32 fs;
    RecordingDisplay display;
    std::vector<std::string> calls;
    std::vector<std::string> debugText;
    pf::Game* game = nullptr;
    int maxFps = 0;
    std::vector<int> fpsHistory;
    int quitRequests = 0;

    // The game's resource lookups start in the temporary folder.
    FakeApp() {
        display.calls = &calls;
        fs.SetResourcePath(pf::FromUtf8(dir.Path().string()));
    }

    void CheckSingleInstance(const char* name) override { calls.push_back(std::string("CheckSingleInstance ") + name); }
    void InitDisplay(int w, int h, bool full, bool wide) override {
        calls.push_back("InitDisplay " + std::to_string(w) + "x" + std::to_string(h) + (full ? " full" : " window"));
    }
    // The archive opens when the folder holds one by its name.
    void SetDataSource(const wchar_t*, const wchar_t* archive, const char* password) override {
        // A null password is recorded as "no password" and passed to OpenArchive as an empty
        // string. The archive opens only if a file by that name exists in the folder; otherwise
        // nothing else happens.
        calls.push_back("SetDataSource " + pf::ToUtf8(archive) + (password ? " password '" + std::string(password) + "'" : " no password"));
        const std::filesystem::path file = dir.Path() / pf::ToUtf8(archive);
        if (std::filesystem::exists(file)) fs.OpenArchive(pf::FromUtf8(file.string()), password ? password : "");
    }
    void SetUserDataPath(const wchar_t* vendor, const wchar_t* product) override {
        calls.push_back("SetUserDataPath " + pf::ToUtf8(vendor) + "/" + pf::ToUtf8(product));
        // The folder is created before it is set as the user path. For example, vendor "V" and
        // product "P" give <dir>/user/V/P.
        const std::filesystem::path folder = dir.Path() / "user" / pf::ToUtf8(vendor) / pf::ToUtf8(product);
        std::filesystem::create_directories(folder);
        fs.SetUserPath(pf::FromUtf8(folder.string()));
    }
    pf::Display* GetDisplay() override { return &display; }
    pf::Game* GetGame() override { return game; }
    pf::ImageLoader* GetImageLoader() override { return nullptr; }
    pf::EventSystem* GetEventSystem() override { return nullptr; }
    pf::FileSystem* GetFileSystem() override { return &fs; }
    // Whatever thread calls this counts as the main thread.
    std::thread::id GetMainThreadId() override { return std::this_thread::get_id(); }
    int GetMaxFPS() override { return maxFps; }
    const char* GetCommandLine() override { return ""; }
    // Always null; the lines the game shows are collected in debugText by showDebugText instead.
    char* GetDebugText() override { return nullptr; }
    bool GetFullscreen() override { return false; }
    void GetCursorPosition(int& x, int& y) override { x = y = 0; }
    void SetDebugText(bool on) override { calls.push_back(std::string("SetDebugText ") + (on ? "on" : "off")); }
    void showDebugText(const char* text) override { debugText.push_back(text); }
    // maxFps keeps the latest value, while fpsHistory keeps every value in call order, repeats
    // included.
    void SetMaxFPS(int fps) override {
        maxFps = fps;
        fpsHistory.push_back(fps);
    }
    void SetFullscreen(bool) override {}
    void SetScreenMode(int, int, bool) override {}
    void SetTitle(const std::wstring& title) override { calls.push_back("SetTitle " + pf::ToUtf8(title)); }
    void SetMouseLock(bool) override {}
    void SetCursorVisible(bool) override {}
    void OpenURL(const std::wstring&) override {}
    void SetCursorMode(int) override {}
    // Quit does nothing. Only QuitAfterCycle is counted, which is what quitRequests reports.
    void Quit() override {}
    void QuitAfterCycle() override { ++quitRequests; }

    // The folder SetUserDataPath would create for this vendor with the product "Tessmar5". It is
    // only computed, never created here.
    std::filesystem::path UserFolder(const std::string& vendor) const { return dir.Path() / "user" / vendor / "Tessmar5"; }
};

}  // namespace gametest
