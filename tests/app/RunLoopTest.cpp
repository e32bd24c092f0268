/*
 * Tests of ApplicationWin32's run loop, driven by fakes rather than a real window or clock. Some
 * tests call Run with a FakeGame whose callbacks throw or quit, and check the exit status, the
 * message box, the log line and the order of game calls. Others call Attach and then step RunFrame
 * by hand against FakeClock, checking the frame cap, event timing, debug text, the fps overlay,
 * idle waiting and battery polling. The rest check how data, user and resource paths are built,
 * the display calls and URL opening. Global hooks (shell opener, power source, platform event
 * source, environment variables) are set by RAII fakes or by the test, and restored before it
 * ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "AppFakes.h"
#include "common/TestSupport.h"
#include "shell/app/Application.h"
#include "shell/app/Exception.h"
#include "shell/files/FileSystem.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/platform/LocalFiles.h"
#include "shell/platform/MessageQueue.h"
#include "shell/platform/NativeWindow.h"
#include "shell/platform/Power.h"
#include "shell/platform/ShellOpener.h"
#include "shell/platform/UserDataRoot.h"

using apptest::FakeClock;
using apptest::FakeDisplay;
using apptest::FakeFileSystem;
using apptest::FakeGame;
using apptest::RecordingBox;
using pf::ApplicationWin32;
using pf::Exception;
using pf::MessageQueue;

namespace {

// Members are built in the order they are declared, so the queue exists before the application
// receives it and outlives it on destruction.
struct App {
    MessageQueue queue;
    ApplicationWin32 app{queue};
    FakeGame game;
    // Every App starts with the same dummy display objects, before any test sets its own ports.
    App() { app.SetDisplayObjects(apptest::DummyDisplay(), nullptr); }
    // Hands the game to the application (through a Run that quits at once) so frames can
    // be stepped one by one.
    void Attach() {
        // Run calls Init first, so quitting there makes Run return without any frame. Clearing
        // onInit and the call list afterwards means recorded calls start at the first stepped
        // frame (the debug text test expects "Cycle" first).
        game.onInit = [this] { app.Quit(); };
        app.Run(&game, nullptr);
        game.onInit = nullptr;
        game.calls.clear();
    }
};

}  // namespace

TEST(RunExceptions, TypeAndBoxDecideTheBoxAndTheLogLine) {
    // Type 0 is user, 1 error, 2 quit, and anything else is unknown. A box of -1 lets the type
    // decide: error and unknown show a box, user and quit do not. A box of 0 hides it and any
    // positive value shows it.
    struct Case {
        const char* text;
        int type, box;
        bool boxShown;
        // The same text is expected in the box and in the log. A null message is printed as
        // 'empty'.
        const char* line;
    } cases[] = {
        {"bad", 0, 1, true, "user : 'bad'"},
        {"bad", 1, 0, false, "error : 'bad'"},
        {"bad", 7, -1, true, "unknown!!! : 'bad'"},
        {"display initialization failed", 1, -1, true, "error : 'display initialization failed'"},
        {nullptr, 2, -1, false, "quit : 'empty'"},
        {"u", 0, -1, false, "user : 'u'"},
        {"q", 2, 1, true, "quit : 'q'"},
        {"x", 1, 5, true, "error : 'x'"},
    };
    // Each case gets its own log capture, box and App, so nothing from one case shows up in the
    // next.
    for (const Case& c : cases) {
        testkit::LogCapture log;
        RecordingBox box;
        App a;
        a.game.onInit = [&] { throw Exception(c.text, c.type, c.box); };
        // Run returns 1 whatever the type, so only ExitStatus tells a quit from an error.
        EXPECT_EQ(a.app.Run(&a.game, "cmd"), 1);
        // Only a quit ends the run cleanly, as the process's exit status tells.
        EXPECT_EQ(a.app.ExitStatus(), c.type == pf::ExceptionType::Quit ? ApplicationWin32::kExitClean
                                                                        : ApplicationWin32::kExitError)
            << c.line;
        EXPECT_EQ(box.shown.size(), c.boxShown ? 1u : 0u) << c.line;
        if (c.boxShown && !box.shown.empty()) {
            EXPECT_EQ(box.shown[0].title, L"error");
            EXPECT_EQ(box.shown[0].text, pf::ToWString(c.line));
        }
        EXPECT_TRUE(log.Contains(std::string("exception: ") + c.line + "\n")) << log.Text();
        // Start is never called when Init throws, but Shutdown and Release still run.
        EXPECT_EQ(a.game.calls, (std::vector<std::string>{"Init", "Shutdown", "Release"}));
        // The command line given to Run stays readable after a failed run.
        EXPECT_STREQ(a.app.GetCommandLine(), "cmd");
    }
}

// Memory running out in start-up (over a file too large for it) is an error reported with
// the file read last, not an abort.
TEST(RunExceptions, OutOfMemoryInStartUpIsReportedWithTheFileReadLast) {
    // A real file is read before the allocation failure, so the message can name it as the last
    // file read.
    testkit::TempDir dir;
    const std::string file = dir.Write("options.cfg", "[main]\n").string();
    testkit::LogCapture log;
    RecordingBox box;
    App a;
    a.game.onInit = [&] {
        pf::FileBuffer bytes;
        pf::ReadRegularFile(file, bytes);
        throw std::bad_alloc();
    };
    EXPECT_EQ(a.app.Run(&a.game, nullptr), 1);
    EXPECT_EQ(a.app.ExitStatus(), ApplicationWin32::kExitError);
    // The path sits inside the inner quotes, and the whole message sits inside the outer quotes of
    // the log format.
    const std::string line = "error : 'out of memory after reading '" + file + "''";
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, pf::ToWString(line));
    EXPECT_TRUE(log.Contains("exception: " + line)) << log.Text();
    EXPECT_EQ(a.game.calls, (std::vector<std::string>{"Init", "Shutdown", "Release"}));
}

// A Quit from Cycle is handled as a quit exception: logged with an empty text, no box, and a clean
// exit.
TEST(RunExceptions, QuitInsideCycleLeavesAtOnceWithoutABox) {
    testkit::LogCapture log;
    RecordingBox box;
    App a;
    a.game.onCycle = [&] { a.app.Quit(); };
    a.app.Run(&a.game, nullptr);
    EXPECT_EQ(a.app.ExitStatus(), ApplicationWin32::kExitClean);
    EXPECT_TRUE(box.shown.empty());
    EXPECT_TRUE(log.Contains("exception: quit : 'empty'"));
    EXPECT_EQ(a.game.calls, (std::vector<std::string>{"Init", "Start", "Cycle", "Shutdown", "Release"}));
    // Run records the thread that called it as the main thread.
    EXPECT_EQ(a.app.GetMainThreadId(), std::this_thread::get_id());
}

// A failing display init inside Init becomes an error exception with the default box, and Release
// is still the last game call.
TEST(RunExceptions, DisplayFailureThrowsTheErrorWithABox) {
    testkit::LogCapture log;
    RecordingBox box;
    FakeDisplay display;  // outlives the application
    App a;
    // Set after App is built but before Run, so the failure happens in this test's Init.
    display.initResult = false;
    a.app.SetDisplayPort(&display);
    a.game.onInit = [&] { a.app.InitDisplay(640, 480, false, false); };
    a.app.Run(&a.game, nullptr);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, L"error : 'display initialization failed'");
    EXPECT_EQ(a.game.calls.back(), "Release");
}

TEST(RunFrameCap, SleepsWhatIsLeftOfThePeriod) {
    FakeClock clock;
    // Period = 1000 / cap in whole ms: cap 24 gives 41. With lastTick 100 and now 110 the deadline
    // is 141, so 31 ms is slept and lastTick moves to 141. Past or at the deadline, lastTick
    // becomes now and nothing is slept. A clock behind lastTick (now 20) sleeps one full period
    // and sets lastTick to 61. Without waiting the 31 is reported but lastTick becomes now.
    struct Case {
        int cap, lastTick, now;
        bool allowWait;
        int sleepMs, lastTickAfter;
        bool slept;
    } cases[] = {
        {24, 100, 110, true, 31, 141, true},    // 10 ms of work in a 41 ms period
        {24, 100, 150, true, 0, 150, false},    // overran the deadline
        {24, 100, 141, true, 0, 141, false},    // exactly at the deadline
        {24, 100, 20, true, 41, 61, true},      // clock behind lastTick: at most one period
        {24, 100, 110, false, 31, 110, false},  // no waiting: reported, not slept
        {0, 100, 110, true, 77, 100, false},    // no cap: nothing touched
        {-1, 100, 110, true, 77, 100, false},
    };
    for (const Case& c : cases) {
        App a;
        a.app.SetMaxFPS(c.cap);
        FakeClock::now = c.now;
        FakeClock::sleeps.clear();
        // 77 is a sentinel: a cap of 0 or less must leave sleepMs and lastTick untouched.
        int lastTick = c.lastTick, sleepMs = 77;
        a.app.RunFrame(c.allowWait, lastTick, sleepMs);
        EXPECT_EQ(sleepMs, c.cap > 0 ? c.sleepMs : 77) << "cap " << c.cap << " now " << c.now;
        EXPECT_EQ(lastTick, c.lastTickAfter) << "cap " << c.cap << " now " << c.now;
        EXPECT_EQ(FakeClock::sleeps.size(), c.slept ? 1u : 0u) << "cap " << c.cap << " now " << c.now;
    }
}

TEST(RunFrame, QuitAfterCycleStillRunsTheNextFrame) {
    App a;
    int frames = 0;
    // The second cycle both asks to quit after the cycle and posts a Close event. That event is
    // the "Event" of frame 3.
    a.game.onCycle = [&] {
        if (++frames == 2) {
            a.app.QuitAfterCycle();
            a.app.GetEventSystem()->PostEvent(pf::EventType::Close);
        }
    };
    // The click is posted during Init, so the first frame delivers it before its cycle.
    a.game.onInit = [&] { a.app.GetEventSystem()->PostEvent(pf::EventType::ButtonClick, 5); };
    a.app.Run(&a.game, nullptr);
    // Frame 1: the click, cycle, draw; frame 2: cycle (asks to quit), draw; frame 3: the
    // quit message is pumped, and the frame still handles its event, cycles and draws.
    EXPECT_EQ(a.game.calls,
              (std::vector<std::string>{"Init", "Start", "Event", "Cycle", "Draw", "Cycle", "Draw", "Event",
                                        "Cycle", "Draw", "Shutdown", "Release"}));
}

TEST(RunFrame, EventsPostedWhileHandlingWaitAFrame) {
    App a;
    a.Attach();
    auto& events = *a.app.GetEventSystem();
    // Both clicks are queued before the first frame, so that frame delivers both.
    events.PostEvent(pf::EventType::ButtonClick, 1);
    events.PostEvent(pf::EventType::ButtonClick, 2);
    a.game.onEvent = [&](pf::Event& e) {
        // Only ids below 10 repost, so the reposted clicks 11 and 12 post nothing and the queue
        // empties after frame 2.
        if (e.GetInt(pf::EventProperty::CLICK_ID) < 10)
            events.PostEvent(pf::EventType::ButtonClick, e.GetInt(pf::EventProperty::CLICK_ID) + 10);
    };
    int lastTick = 0, sleepMs = 0;
    a.app.RunFrame(false, lastTick, sleepMs);
    ASSERT_EQ(a.game.events.size(), 2u);
    EXPECT_EQ(a.game.events[1].GetInt(pf::EventProperty::CLICK_ID), 2);
    // The two clicks posted by the handler stay queued until the next frame.
    EXPECT_EQ(events.Count(), 2);
    a.app.RunFrame(false, lastTick, sleepMs);
    ASSERT_EQ(a.game.events.size(), 4u);
    EXPECT_EQ(a.game.events[2].GetInt(pf::EventProperty::CLICK_ID), 11);
    EXPECT_EQ(a.game.events[3].GetInt(pf::EventProperty::CLICK_ID), 12);
    EXPECT_EQ(events.Count(), 0);
}

TEST(DebugText, FitsOnlyBelowTheBufferLimit) {
    App a;
    // A text is appended only when its length is below the space left (2047 minus what is held).
    // 2047 is not below 2047, so the whole text is dropped and nothing is truncated.
    a.app.showDebugText(std::string(2047, 'x').c_str());
    EXPECT_STREQ(a.app.GetDebugText(), "");
    a.app.showDebugText(std::string(2046, 'y').c_str());
    EXPECT_EQ(std::string(a.app.GetDebugText()), std::string(2046, 'y'));
    a.app.showDebugText("");  // 0 < 2047 - 2046
    // After 2046 chars the space left is 1, and a length of 1 is not below 1.
    a.app.showDebugText("z");  // dropped whole
    a.app.showDebugText(nullptr);
    EXPECT_EQ(std::strlen(a.app.GetDebugText()), 2046u);
}

TEST(DebugText, AccumulatesWhileTheOverlayIsOffAndShowsOnce) {
    FakeClock clock;
    FakeDisplay display;  // outlives the application
    App a;
    a.app.SetDisplayPort(&display);
    a.Attach();
    int lastTick = 0, sleepMs = 0;
    // The overlay is off, so the texts accumulate across the frame instead of being shown or
    // cleared.
    a.app.showDebugText("one ");
    a.app.RunFrame(false, lastTick, sleepMs);
    a.app.showDebugText("two");
    EXPECT_STREQ(a.app.GetDebugText(), "one two");
    EXPECT_TRUE(display.overlayText.empty());

    // Turning the overlay on reaches the display at once, before any frame.
    a.app.SetDebugText(true);
    EXPECT_TRUE(display.overlay);
    a.game.onCycle = [&] { a.app.showDebugText("next"); };
    // This frame's overlay has the stats header and then everything collected, including the text
    // added by this frame's own cycle. After that the buffer is empty.
    a.app.RunFrame(false, lastTick, sleepMs);
    EXPECT_EQ(display.overlayText.rfind(L"fps: 0 mouse: 0 0 (ls:0)\n Cycle time ms: 0\n Render time ms: 0\n cursor pos: 0, 0\n", 0), 0u)
        << pf::ToUtf8(display.overlayText);
    // The text collected before this frame's update and during it.
    EXPECT_NE(display.overlayText.find(L"\none twonext"), std::wstring::npos);
    EXPECT_STREQ(a.app.GetDebugText(), "");
    // onCycle adds "next" again, so the next overlay shows only this frame's text.
    a.app.RunFrame(false, lastTick, sleepMs);
    EXPECT_NE(display.overlayText.find(L"\nnext"), std::wstring::npos);
    EXPECT_EQ(display.overlayText.find(L"one"), std::wstring::npos);
    // No events were posted, so each of the three frames is just Cycle and Draw.
    EXPECT_EQ(a.game.calls, (std::vector<std::string>{"Cycle", "Draw", "Cycle", "Draw", "Cycle", "Draw"}));
}

TEST(DataSource, ShortFolderUsesTheCurrentFolderAndShortArchiveOpensNothing) {
    App a;
    FakeFileSystem fs;
    a.app.SetFileSystemPort(&fs);
    std::string cwd = std::filesystem::current_path().string() + "/";
    // A folder that is null, empty or one character long means the working folder. Backslashes
    // become slashes and a trailing slash is added. An archive is opened only if it is at least
    // two characters long, and the password is passed along with it.
    struct Case {
        const wchar_t* folder;
        const wchar_t* archive;
        std::wstring resources;
        bool opened;
    } cases[] = {
        {nullptr, L"data.zip", pf::FromUtf8(cwd), true},
        {L"", L"data.zip", pf::FromUtf8(cwd), true},
        {L"d", L"x", pf::FromUtf8(cwd), false},
        {L"ab", nullptr, L"ab/", false},
        {L"C:\\games\\t", L"", L"C:/games/t/", false},
        {L"/srv/game/", L"pk", L"/srv/game/", true},
    };
    for (const Case& c : cases) {
        fs.archives.clear();
        // The same password is given to every open archive in the cases.
        a.app.SetDataSource(c.folder, c.archive, "secret");
        EXPECT_EQ(fs.resourcePath, c.resources);
        ASSERT_EQ(fs.archives.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(fs.archives[0], c.archive);
            EXPECT_EQ(fs.passwords[0], "secret");
        }
    }
}

TEST(UserData, FolderUnderTheDataHomeOrTheResourceFolder) {
    testkit::TempDir home;
    std::string root = home.Path().string();
    // Must be absolute to be used, as the root default test shows for relative values.
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    App a;
    FakeFileSystem fs;
    a.app.SetFileSystemPort(&fs);
    fs.resourcePath = L"/res/";
    a.app.SetUserDataPath(L"Tarn", L"Tessmar5");
    // The folder is vendor/product under the data home, with a trailing slash, and it is created
    // on disk.
    EXPECT_EQ(fs.userPath, pf::FromUtf8(root + "/Tarn/Tessmar5/"));
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() / "Tarn" / "Tessmar5"));

    // Empty, null or one-character names, "..", or a name containing a slash all fall back to the
    // resource path, and nothing is created.
    struct Case {
        const wchar_t* vendor;
        const wchar_t* product;
    } fallbacks[] = {{L"", L"Tessmar5"}, {nullptr, L"Tessmar5"}, {L"T", L"Tessmar5"},
                     {L"Tarn", L"P"}, {L"..", L"Tessmar5"}, {L"a/b", L"Tessmar5"}};
    for (const Case& c : fallbacks) {
        fs.userPath.clear();
        a.app.SetUserDataPath(c.vendor, c.product);
        EXPECT_EQ(fs.userPath, L"/res/");
    }
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "T"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "a"));
    unsetenv("XDG_DATA_HOME");
}

// Folders whose names are not UTF-8 (made under another locale) are used byte for byte:
// the user folder under $XDG_DATA_HOME or $HOME, and the working folder as the resource
// folder, whose loose files are found.
TEST(UserData, FolderNamesThatAreNotUtf8AreUsedByteForByte) {
    testkit::TempDir dir;
    const std::string odd = dir.Path().string() + "/caf\xe9-\xff\xfe\xed\xb2\x80";  // Latin-1, and no text at all
    ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
    // HOME is saved because the second case overwrites it, and it is restored once both cases are
    // done.
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    struct Case {
        const char* variable;
        std::string user;  // where the user folder must be
    } cases[] = {{"XDG_DATA_HOME", odd + "/Tarn/Tessmar5"}, {"HOME", odd + "/.local/share/Tarn/Tessmar5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        // Cleared each time, so the HOME case is not hidden by the value set in the first case.
        unsetenv("XDG_DATA_HOME");
        setenv(c.variable, odd.c_str(), 1);
        App a;
        a.app.SetUserDataPath(L"Tarn", L"Tessmar5");
        // Writing through the application's file system and reading with plain bytes shows the
        // path was not re-encoded.
        ASSERT_TRUE(pf::WriteUserFile(*a.app.GetFileSystem(), L"saved.txt", "kept"));
        EXPECT_EQ(testkit::ReadFile(c.user + "/saved.txt"), "kept");
    }
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", home.c_str(), 1);

    const std::filesystem::path was = std::filesystem::current_path();
    // The file is made by the shell, outside the code under test, so its name bytes go straight to
    // disk.
    ASSERT_EQ(testkit::RunCommand("printf 'loose bytes' > '" + odd + "/loose.txt'"), 0);
    ASSERT_EQ(::chdir(odd.c_str()), 0);
    App a;
    // With null arguments the working folder becomes the resource folder.
    a.app.SetDataSource(nullptr, nullptr, nullptr);
    pf::FileBuffer buffer;
    const bool read = a.app.GetFileSystem()->ReadResourceFile(buffer, L"loose.txt");
    // The working folder is restored before any ASSERT, so a failure cannot leave the process
    // inside the odd folder.
    ASSERT_EQ(::chdir(was.c_str()), 0);
    ASSERT_TRUE(read);
    // The comparison needs a zero byte after the file's data in the buffer.
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "loose bytes");
}

TEST(UserData, RootDefaultsToTheHomeShareFolder) {
    unsetenv("XDG_DATA_HOME");
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(pf::GetUserDataRoot(), pf::FromUtf8(home + "/.local/share/"));
    }
    // A relative value is ignored and the HOME default is used again.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    if (!home.empty()) {
        EXPECT_EQ(pf::GetUserDataRoot(), pf::FromUtf8(home + "/.local/share/"));
    }
    setenv("XDG_DATA_HOME", "/x/y", 1);
    // An absolute value is used as is, with a trailing slash added.
    EXPECT_EQ(pf::GetUserDataRoot(), L"/x/y/");
    unsetenv("XDG_DATA_HOME");
}

TEST(DisplayServices, InitPassesTheOverlayFlagAndTheLoaderAndModeCallsGoToTheDisplay) {
    FakeDisplay display;
    App a;
    a.app.SetDisplayPort(&display);
    // The overlay flag is set before the display exists and is handed over at InitDisplay.
    a.app.SetDebugText(true);
    display.overlay = false;
    a.app.InitDisplay(640, 480, false, true);
    EXPECT_TRUE(display.overlay);
    EXPECT_EQ(display.calls, (std::vector<std::string>{"Init 640x480", "AttachImageLoader"}));

    display.calls.clear();
    display.gameWidth = 1024;
    display.gameHeight = 768;
    // Fullscreen takes its size from the display's game size, here 1024x768.
    a.app.SetFullscreen(true);
    EXPECT_TRUE(a.app.GetFullscreen());
    // A windowed mode with an explicit size also clears the fullscreen flag.
    a.app.SetScreenMode(800, 600, false);
    EXPECT_FALSE(a.app.GetFullscreen());
    EXPECT_EQ(display.calls,
              (std::vector<std::string>{"SetFullScreen 1024x768 1", "SetFullScreen 800x600 0"}));
}

namespace {

// Installed as the global opener for its lifetime. Declared before App in the test, so it is set
// before the application exists and removed after it is gone.
struct RecordingOpener : pf::ShellOpener {
    std::vector<std::wstring> opened;
    RecordingOpener() { pf::SetShellOpener(this); }
    ~RecordingOpener() override { pf::SetShellOpener(nullptr); }
    bool Open(const std::wstring& verb, const std::wstring& target) override {
        opened.push_back(verb + L" " + target);
        // Returning failure shows that OpenURL goes on to later calls regardless.
        return false;  // a failing launcher is ignored
    }
};

}  // namespace

// Texts of only whitespace are skipped. Leading and trailing blanks are trimmed, inner spaces are
// kept, and the verb is always "open".
TEST(OpenURL, TrimsBlanksAndSkipsEmptyTexts) {
    RecordingOpener opener;
    App a;
    a.app.OpenURL(L"");
    a.app.OpenURL(L" \t\n ");
    a.app.OpenURL(L"\t https://example.org/a b \n");
    a.app.OpenURL(L"/tmp/x.txt");
    EXPECT_EQ(opener.opened,
              (std::vector<std::wstring>{L"open https://example.org/a b", L"open /tmp/x.txt"}));
}

TEST(DebugText, OverlayCountsTheFramesOfTheLastSecond) {
    FakeClock clock;
    FakeDisplay display;
    App a;
    a.app.SetDisplayPort(&display);
    a.Attach();
    a.app.SetDebugText(true);
    int lastTick = 0, sleepMs = 0;
    // Five frames until the clock is past one second since the start; the fifth closes
    // the second and is counted in it.
    for (int t : {0, 300, 600, 900, 1001}) {
        FakeClock::now = t;
        a.app.RunFrame(false, lastTick, sleepMs);
        EXPECT_EQ(display.overlayText.rfind(t < 1001 ? L"fps: 0 " : L"fps: 5 ", 0), 0u)
            << t << ": " << pf::ToUtf8(display.overlayText);
    }
    // 1500 and 2002 are the two frames of the next second, and 2002 closes it, so 2 is shown.
    for (int t : {1500, 2002}) {
        FakeClock::now = t;
        a.app.RunFrame(false, lastTick, sleepMs);
    }
    EXPECT_EQ(display.overlayText.rfind(L"fps: 2 ", 0), 0u) << pf::ToUtf8(display.overlayText);
}

namespace {

// Pump does nothing and Wait records its timeout instead of blocking, so RunFrame never sleeps in
// this test.
struct RecordingSource : pf::PlatformEventSource {
    std::vector<int> waits;
    void Pump(pf::MessageQueue&) override {}
    void Wait(int timeoutMs) override { waits.push_back(timeoutMs); }
};

}  // namespace

// Of the four cases, only allowWait with the application inactive and the window in the background
// waits, for 40 ms.
TEST(RunFrame, BlocksOnlyWhenInactiveAndInTheBackground) {
    RecordingSource source;
    FakeDisplay display;
    App a;
    a.queue.SetPlatformSource(&source);
    auto window = pf::NativeWindow::CreateHeadless(ApplicationWin32::kWindowClass, 320, 200);
    display.window = window.get();
    a.app.SetDisplayPort(&display);
    a.Attach();
    struct Case {
        bool allowWait, active, foreground;
        bool waits;
    } cases[] = {
        {true, true, false, false},
        {true, false, true, false},
        {true, false, false, true},
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        source.waits.clear();
        a.app.SetActive(c.active);
        window->SimulateForeground(c.foreground);
        int lastTick = 0, sleepMs = 0;
        a.app.RunFrame(c.allowWait, lastTick, sleepMs);
        EXPECT_EQ(source.waits, c.waits ? std::vector<int>{40} : std::vector<int>{})
            << c.allowWait << c.active << c.foreground;
    }
    // Unhooked before the locals are destroyed, so the queue does not keep a pointer to the
    // source.
    a.queue.SetPlatformSource(nullptr);
}

namespace {

// Installed as the global power source for its lifetime. It counts reads and returns the status
// the test sets.
struct FakePower : pf::PowerSource {
    pf::PowerStatus status;
    int reads = 0;
    FakePower() { pf::SetPowerSource(this); }
    ~FakePower() override { pf::SetPowerSource(nullptr); }
    pf::PowerStatus Read() override {
        ++reads;
        return status;
    }
};

}  // namespace

// The battery is read at a low rate, and BatteryLow is posted once each time it goes low.
TEST(RunFrame, BatteryLowIsPostedOnceWhenTheBatteryRunsLow) {
    FakeClock clock;
    FakePower power;
    FakeDisplay display;
    App a;
    auto window = pf::NativeWindow::CreateHeadless(ApplicationWin32::kWindowClass, 320, 200);
    display.window = window.get();
    a.app.SetDisplayPort(&display);
    a.Attach();
    a.app.AttachWindow();
    struct Step {
        int atMs;
        bool onBattery;
        int percent;
        // Reads happen on the first frame and then every 15 s. A frame at 1000 ms reuses the first
        // reading.
        int reads;  // reads of the source so far
        bool posted;
    } steps[] = {
        {0, true, 50, 1, false},
        {1000, true, 8, 1, false},       // not read again yet
        {15000, true, 8, 2, true},       // crossed into low
        {30000, true, 5, 3, false},      // still low: not again
        {45000, false, 5, 4, false},     // charging
        {60000, true, 10, 5, true},      // low again
        {75000, true, 11, 6, false},     // above the threshold
        {90000, true, -1, 7, false},     // unknown charge is not low
        {105000, true, 0, 8, true},
    };
    for (const Step& s : steps) {
        FakeClock::now = s.atMs;
        power.status.onBattery = s.onBattery;
        power.status.percent = s.percent;
        a.game.events.clear();
        // The tick is reset every step, since only the battery timing from FakeClock matters here.
        int lastTick = 0, sleepMs = 0;
        a.app.RunFrame(false, lastTick, sleepMs);
        EXPECT_EQ(power.reads, s.reads) << s.atMs;
        std::vector<pf::Event> expected;
        // BatteryLow carries no data, so all six fields are zero.
        if (s.posted) expected.push_back(pf::Event(pf::EventType::BatteryLow, 0, 0, 0, 0, 0, 0, a.app.GetEventSystem()));
        EXPECT_EQ(a.game.events, expected) << s.atMs;
    }
}
