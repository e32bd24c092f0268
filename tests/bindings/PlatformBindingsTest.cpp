// The platform services from inside the interpreter: files, the display, options, the
// application, the message box and the keyboard state.
#include <SDL.h>
#include <boost/python.hpp>

#include <gtest/gtest.h>

#include "PyRunner.h"
#include "ScriptTestSupport.h"
#include "common/NullDisplay.h"
#include "shell/app/Application.h"
#include "shell/pixels/MemorySurface.h"
#include "shell/files/OptionList.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/platform/KeyState.h"
#include "shell/platform/MessageBox.h"
#include "shell/platform/NativeWindow.h"

namespace {

namespace bp = boost::python;
using scripttest::World;

class RecordingDisplay : public testkit::NullDisplay {
public:
    bool clipSet = false;
    bool clipWhole = false;
    pf::Rect clip;
    // A null rectangle means the whole target: clipWhole becomes true and `clip` keeps its
    // previous value. With a non-null rectangle, clipWhole becomes false and the rectangle is
    // copied.
    void SetClipRect(const pf::Rect* r) override {
        clipSet = true;
        clipWhole = r == nullptr;
        if (r) clip = *r;
    }
    my_intrusive_ptr<pf::Surface> CreateSurface(int w, int h, pf::PixelFormat f) override {
        // Any other format, or a size such as 0 x 2, gives a null surface rather than an empty
        // one.
        if (f != pf::PixelFormat::A8R8G8B8 || w <= 0 || h <= 0) return nullptr;
        auto* s = new pf::MemorySurface(w, h);
        // One known pixel: (1, 0) is opaque red.
        int pitch = 0;
        uint8_t* bits = nullptr;
        const pf::Rect one(1, 0, 1, 1);
        // Only the one-pixel rectangle is locked, so `bits` points straight at that pixel. The
        // 32-bit value is copied in the machine's byte order, and the surface is unlocked before
        // it is handed out.
        s->Lock(pf::LockWrite, &one, pitch, bits);
        const uint32_t red = 0xFFFF0000u;
        std::memcpy(bits, &red, 4);
        s->Unlock();
        return s;
    }
};

// A display that draws off-screen: it notes the copy from its off-screen picture.
class OffscreenDisplay : public RecordingDisplay {
public:
    // `begun` counts only calls that had a target; a null target is refused and not counted.
    int begun = 0, ended = 0;
    pf::Rect copiedFrom;
    pf::Point copiedTo;
    bool BeginRenderToSurface(my_intrusive_ptr<pf::Surface>& target, const pf::Rect*) override {
        begun += target ? 1 : 0;
        return static_cast<bool>(target);
    }
    void EndRenderToSurface() override { ++ended; }
    // The source and destination are recorded even when the target is null, but the copy only
    // reports success when there is a target.
    bool CopyBackBuffer(const pf::Rect& from, const pf::Point& to, pf::Surface* target) override {
        copiedFrom = from;
        copiedTo = to;
        return target != nullptr;
    }
};

// Show does nothing; AskAbortRetryIgnore keeps the last title and text and returns whatever
// `answer` the test set before the call.
class AnsweringBox : public pf::MessageBoxService {
public:
    int answer = pf::kAnswerRetry;
    std::wstring title, text;
    void Show(const std::wstring&, const std::wstring&) override {}
    int AskAbortRetryIgnore(const std::wstring& t, const std::wstring& m) override {
        title = t;
        text = m;
        return answer;
    }
};

// The user folder, a resource file and the options file are made before the objects are handed to
// platform.py. Afterwards the test checks that the script reset the clip to the whole target,
// wrote e.txt and left kept.txt as "old".
TEST(PlatformBindings, FilesDisplayOptionsAndApplication) {
    World();
    pf::FileSystemWin32& fs = World().fs;
    const std::filesystem::path user = World().dir.Path() / "user";
    std::filesystem::create_directories(user);
    // The file system must know the user path before options.cfg is written into that folder and
    // opened by its relative name.
    fs.SetUserPath(pf::FromUtf8(user.string()));
    World().dir.Write("res/abc.txt", "abc");

    RecordingDisplay display;
    pf::OptionList options(&fs);
    World().dir.Write("user/options.cfg", "[main]\nMaxFps=60\n");
    options.SetPath(L"options.cfg");
    bp::import("ruv3");  // the classes of the objects handed in below
    bp::dict with;
    with["fs"] = bp::ptr(static_cast<pf::FileSystem*>(&fs));
    with["display"] = bp::ptr(static_cast<pf::Display*>(&display));
    with["options"] = bp::ptr(&options);
    // The trailing slash lets the script join file names to the folder directly.
    with["user_folder"] = user.string() + "/";
    EXPECT_EQ(bindingstest::RunPythonTests("platform.py", with), "");

    EXPECT_TRUE(display.clipSet && display.clipWhole);
    EXPECT_EQ(testkit::ReadFile(user / "e.txt"), "\xC3\xA9");
    EXPECT_EQ(testkit::ReadFile(user / "kept.txt"), "old");
}

TEST(PlatformBindings, MessageBoxAssertAsksTheServiceAndIgnoresWithoutOne) {
    // Earlier log text is dropped first, so the line count below sees only this snippet. With no
    // service set, the call returns 5 and logs exactly one line containing the message.
    scripttest::TakeLog();
    EXPECT_EQ(bindingstest::RunSnippet("assert ruv3.messageBoxAssert(u'no box here') == 5\n"), "");
    const std::string log = scripttest::TakeLog();
    EXPECT_NE(log.find("no box here"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

    AnsweringBox box;
    pf::SetMessageBoxService(&box);
    // Each of the three answers has to come back unchanged through the binding.
    for (int answer : {pf::kAnswerAbort, pf::kAnswerRetry, pf::kAnswerIgnore}) {
        box.answer = answer;
        EXPECT_EQ(bindingstest::RunSnippet("assert ruv3.messageBoxAssert(u'assert \\u00e9') == " +
                                           std::to_string(answer) + "\n"),
                  "");
    }
    // The service is cleared because `box` dies at the end of this test, and later tests must see
    // no box.
    pf::SetMessageBoxService(nullptr);
    EXPECT_EQ(box.title, L"Ruv3 Python");
    EXPECT_EQ(box.text, L"assert \u00e9");
}

TEST(PlatformBindings, RenderItemIntoSurfaceDrawsThroughTheApplicationsDisplay) {
    World();
    pf::ApplicationWin32& app = pf::Application2::GetInstance();
    // The application's display objects are saved here and put back at the end; EXPECT failures do
    // not return early, so the restore always runs.
    pf::Display* const oldDisplay = app.GetDisplay();
    pf::DisplayDX* const oldDisplayDX = app.GetDisplayDX();
    // With both display objects cleared, the script sees GetDisplay() as None.
    app.SetDisplayObjects(nullptr, nullptr);
    const char* const script =
        "class Drawn(ruv3.Item):\n"
        "    def __init__(self):\n"
        "        ruv3.Item.__init__(self)\n"
        "        self.pythonOverloads = True\n"
        "        self.draws = 0\n"
        "    def Draw(self, rs):\n"
        "        self.draws += 1\n"
        "item = Drawn()\n"
        "display = ruv3.Application.GetInstance().GetDisplay()\n";
    // Without a display the engine answers false.
    EXPECT_EQ(bindingstest::RunSnippet(std::string(script) +
                                       "assert display is None\n"
                                       "assert not ruv3.renderItemIntoSurface(item, ruv3.Rect(0, 0, 4, 2), None,\n"
                                       "                                      ruv3.Rect(0, 0, 4, 2))\n"
                                       "assert item.draws == 0\n"),
              "");

    OffscreenDisplay display;
    // `display` lives on the stack, so the application must stop using it before the test returns.
    app.SetDisplayObjects(&display, nullptr);
    EXPECT_EQ(bindingstest::RunSnippet(std::string(script) +
                                       "target = display.CreateSurface(3, 2)\n"
                                       "assert ruv3.renderItemIntoSurface(item, ruv3.Rect(0, 0, 3, 2), target,\n"
                                       "                                  ruv3.Rect(0, 0, 3, 2))\n"
                                       "assert item.draws == 1\n"
                                       "# Sizes that differ are refused before anything is drawn.\n"
                                       "assert not ruv3.renderItemIntoSurface(item, ruv3.Rect(0, 0, 8, 2), target,\n"
                                       "                                      ruv3.Rect(0, 0, 8, 2))\n"
                                       "assert not ruv3.renderItemIntoSurface(None, ruv3.Rect(0, 0, 3, 2), target,\n"
                                       "                                      ruv3.Rect(0, 0, 3, 2))\n"
                                       "assert item.draws == 1\n"),
              "");
    // Only the first, successful call reaches the display; the call with a mismatched size and the
    // call with a None item are refused before Begin, so there is exactly one begin, end and copy.
    EXPECT_EQ(display.begun, 1);
    EXPECT_EQ(display.ended, 1);
    EXPECT_EQ(display.copiedFrom, pf::Rect(0, 0, 3, 2));
    EXPECT_EQ(display.copiedTo, pf::Point(0, 0));
    app.SetDisplayObjects(oldDisplay, oldDisplayDX);
}

TEST(PlatformBindings, KeysAreReadOnlyWhileOurWindowHasTheFocus) {
    // The key map comes with the video subsystem; the dummy driver needs no display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // ASSERT ends the test here if SDL cannot start, so nothing below runs without the key map.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // SDL scancodes: A 4, Escape 41, keypad 1 89, left Shift 225.
    uint8_t state[512] = {};
    state[4] = state[41] = 1;
    EXPECT_TRUE(pf::IsVirtualKeyDownIn(state, 512, 'A'));
    EXPECT_FALSE(pf::IsVirtualKeyDownIn(state, 512, 'a'));  // 0x61 is the keypad's 1
    EXPECT_TRUE(pf::IsVirtualKeyDownIn(state, 512, 0x1B));
    // 0x10 reads as down only once scancode 225 is set below.
    EXPECT_FALSE(pf::IsVirtualKeyDownIn(state, 512, 0x10));
    // Key 0 reads as up even while other keys are down.
    EXPECT_FALSE(pf::IsVirtualKeyDownIn(state, 512, 0));
    state[89] = state[225] = 1;
    EXPECT_TRUE(pf::IsVirtualKeyDownIn(state, 512, 'a'));
    EXPECT_TRUE(pf::IsVirtualKeyDownIn(state, 512, 0x10));

    std::unique_ptr<pf::NativeWindow> window = pf::NativeWindow::CreateHeadless("KeyTest", 64, 64);
    // Because the window is not in the foreground, every key reads as up, and a null window reads
    // as up as well.
    window->SimulateForeground(false);
    EXPECT_FALSE(pf::IsVirtualKeyDown(window.get(), 0x1B));
    EXPECT_FALSE(pf::IsVirtualKeyDown(nullptr, 0x1B));
    // The application has no window here: every key reads as up, and an empty text too.
    EXPECT_EQ(bindingstest::RunSnippet("assert ruv3.GetAsyncKeyState('esc') is False\n"
                                       "assert ruv3.GetAsyncKeyState('') is False\n"
                                       "assert ruv3.GetAsyncKeyState('A') is False\n"),
              "");
    // This shuts down the video subsystem that was started above for the key map.
    SDL_Quit();
}

}  // namespace
