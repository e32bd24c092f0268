// The run sequence, the message loop and the frame.
#include <cstdio>
#include <cstring>
#include <new>

#include "shell/app/Application.h"
#include "shell/threads/Clock.h"
#include "shell/app/DisplayAppPort.h"
#include "shell/display/DisplayDX.h"
#include "shell/files/FileSystem.h"
#include "shell/images/ImageLoaderDX.h"
#include "shell/app/Exception.h"
#include "shell/app/Game.h"
#include "shell/foundation/Log.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/app/WindowProc.h"
#include "shell/platform/LocalFiles.h"
#include "shell/platform/MessageBox.h"
#include "shell/platform/MessageQueue.h"
#include "shell/platform/NativeWindow.h"

namespace pf {

// A function-local static: the one ApplicationWin32 is built on first call and destroyed at
// program exit.
ApplicationWin32& Application2::GetInstance() {
    static ApplicationWin32 instance;
    return instance;
}

Game* GetGameInstance() { return Application2::GetInstance().GetGame(); }

std::wstring GameText(const std::wstring& key) {
    Game* game = GetGameInstance();
    // Gives an empty string when no game has been handed to Run.
    return game ? game->LookupText(key) : std::wstring();
}

void ShowSystemCursor(bool show) { Application2::GetInstance().SetCursorVisible(show); }

Point GetMousePosition() { return Application2::GetInstance().GetEventSystem()->GetMousePosition(); }

// Default construction uses the process-wide queue returned by GetMessageQueue.
ApplicationWin32::ApplicationWin32() : ApplicationWin32(GetMessageQueue()) {}

ApplicationWin32::ApplicationWin32(MessageQueue& queue)
    : queue_(queue),
      ownDisplay_(new DisplayDX()),
      ownDisplayPort_(new DisplayAppPort(*ownDisplay_)),
      ownImageLoader_(new ImageLoaderDX()),
      ownFileSystem_(new FileSystemWin32()),
      ownFileSystemPort_(MakeFileSystemPort(*ownFileSystem_)) {
    // The display names the window class; its messages come to the application.
    RegisterWindowClass(kWindowClass, WindowProc);
    // These raw pointers view the owned objects just built, and display_ and displayDX_ name the
    // same DisplayDX.
    display_ = ownDisplay_.get();
    displayDX_ = ownDisplay_.get();
    displayPort_ = ownDisplayPort_.get();
    imageLoader_ = ownImageLoader_.get();
    fileSystem_ = ownFileSystem_.get();
    fileSystemPort_ = ownFileSystemPort_.get();
}

ApplicationWin32::~ApplicationWin32() {
    closing_ = true;
    // The window may outlive the application: it must not point at it any more.
    if (NativeWindow::IsLive(attachedWindow_) && attachedWindow_->GetUserData() == this)
        attachedWindow_->SetUserData(nullptr);
}

NativeWindow* ApplicationWin32::GetWindow() const {
    return displayPort_ ? displayPort_->GetWindow() : nullptr;
}

// Run returns 1 on every path; the outcome is kept in exitStatus_. Only Exception and
// std::bad_alloc are caught, and for those the game still gets Shutdown and Release.
int ApplicationWin32::Run(Game* game, const char* commandLine) {
    mainThread_ = std::this_thread::get_id();
    commandLine_ = commandLine;
    game_ = game;
    exitStatus_ = kExitClean;
    // With no game nothing is started, and Shutdown and Release are not called.
    if (!game) {
        DebugStream() << "Application::Run - no game";
        exitStatus_ = kExitError;
        return 1;
    }
    try {
        game->Init(*this);
        game->Start();
        MessageLoop();
    } catch (const Exception& e) {
        // Answering handovers stops before the report, which may hold a message box up.
        StopAnsweringHandOvers();
        ReportException(e);
        // A Quit exception, such as the one thrown by Quit or HandOver, leaves the status
        // kExitClean.
        if (e.GetType() != ExceptionType::Quit) exitStatus_ = kExitError;
    } catch (const std::bad_alloc&) {
        StopAnsweringHandOvers();
        exitStatus_ = kExitError;
        // Memory ran out, most likely over a file too large for it: an error reported with
        // the file read last, not an abort.
        const std::string file = LastFileRead();
        const std::string text = "out of memory" + (file.empty() ? std::string() : " after reading '" + file + "'");
        ReportException(Exception(text.c_str(), ExceptionType::Error, ExceptionBox::Default));
    }
    // On the exception paths this is a second call, after the one made in the handler.
    StopAnsweringHandOvers();
    game->Shutdown();
    game->Release();
    return 1;
}

void ApplicationWin32::ReportException(const Exception& e) {
    const char* word;
    switch (e.GetType()) {
        case ExceptionType::User: word = "user"; break;
        case ExceptionType::Error: word = "error"; break;
        case ExceptionType::Quit: word = "quit"; break;
        default: word = "unknown!!!"; break;
    }
    char buffer[1024];
    // snprintf cuts the text to 1023 characters, and a null text prints as 'empty'.
    std::snprintf(buffer, sizeof buffer, "%s : '%s'", word, e.GetText() ? e.GetText() : "empty");
    // A box shows when the exception asks Always. Otherwise it shows only if it is not Never and
    // the type is not User or Quit, so a Quit with Default is only logged.
    bool show = e.GetBox() == ExceptionBox::Always ||
                (e.GetBox() != ExceptionBox::Never && e.GetType() != ExceptionType::User &&
                 e.GetType() != ExceptionType::Quit);
    if (show) GetMessageBoxService().Show(L"error", ToWString(buffer));
    DebugStream() << "exception: " << buffer;
}

void ApplicationWin32::MessageLoop() {
    // From here on the window procedure turns the window's messages into events. The
    // platform layer wakes the wait below at least every 40 ms and tracks the pointer's
    // entering and leaving by itself.
    AttachWindow();
    int lastTick = 0;
    int sleepMs = 0;
    // RunFrame returns true only after it has drained a Quit message, so the loop ends at the end
    // of that frame.
    while (!RunFrame(true, lastTick, sleepMs)) {
    }
}

void ApplicationWin32::AttachWindow() {
    attachedWindow_ = GetWindow();
    if (attachedWindow_) attachedWindow_->SetUserData(this);
}

// The exception unwinds out of the game to Run's handler, which treats the Quit type as a clean
// exit.
void ApplicationWin32::Quit() { throw Exception(nullptr, ExceptionType::Quit, ExceptionBox::Default); }

// The posted quit is drained by the next RunFrame, which still handles events, cycles and draws
// before it returns true.
void ApplicationWin32::QuitAfterCycle() { queue_.PostQuit(0); }

bool ApplicationWin32::RunFrame(bool allowWait, int& lastTick, int& sleepMs) {
    constexpr int kWakeMs = 40;
    bool quit = false;
    NativeWindow* window = GetWindow();
    // The loop waits up to kWakeMs only when the application is inactive and the window is absent
    // or not in front.
    if (allowWait && !active_ && (!window || !window->IsForeground())) queue_.Wait(kWakeMs);
    RaiseWhenAsked();
    WatchBattery();

    Message message;
    while (queue_.Peek(message)) {
        if (message.message == WindowMessage::Quit) {
            quit = true;
            // The quit message is not dispatched, but draining goes on so the rest of the queue is
            // still handled this frame.
            continue;
        }
        queue_.Translate(message);
        queue_.Dispatch(message);
    }

    ConfineCursor();

    // Exactly the events queued now; events posted while they run wait a frame.
    int count = eventSystem_.Count();
    for (int i = 0; i < count; ++i) {
        Event event;
        if (!eventSystem_.PopFront(event)) break;
        if (game_) game_->HandleEvent(event);
    }

    // With maxFps_ 60 the period is 16 ms; with lastTick 1000 and now 1010 the deadline is 1016,
    // so sleepMs is 6. When allowWait is false the value is only reported, not slept.
    if (maxFps_ > 0) {
        int period = 1000 / maxFps_;
        int deadline = lastTick + period;
        int now = NowMs();
        if (now < deadline) {
            sleepMs = deadline - now;
            // The sleep is capped at one period.
            if (sleepMs > period) sleepMs = period;
            if (allowWait) SleepMs(sleepMs);
        } else {
            sleepMs = 0;
        }
        // The tick is taken after the sleep, so the next deadline counts from the frame's real
        // start. With maxFps_ of 0 or less, sleepMs keeps its previous value.
        lastTick = NowMs();
    }

    CycleAndDraw(sleepMs);
    return quit;
}

void ApplicationWin32::WatchBattery() {
    // The system has no battery message here: the state is polled and the message the
    // window procedure knows is posted once when the battery runs low.
    NativeWindow* window = GetWindow();
    if (window && batteryWatch_.Poll(NowMs()))
        queue_.Post(window, WindowMessage::PowerBroadcast, kPowerBatteryLow);
}

void ApplicationWin32::DrawGame() {
    if (game_ && display_) game_->Draw(*display_);
}

void ApplicationWin32::CycleAndDraw(int sleepMs) {
    if (!debugOverlay_) {
        // Without the overlay the frame is just Cycle then Draw, and debugText_ is not cleared, so
        // appended text builds up until showDebugText refuses more.
        if (game_) game_->Cycle();
        DrawGame();
        return;
    }
    int now = NowMs();
    ++framesThisSecond_;
    // The count moves to framesLastSecond_ only once more than 1000 ms have passed since
    // secondStart_, so the figure shown lags by up to a second.
    if (now - secondStart_ > 1000) {
        secondStart_ = now;
        framesLastSecond_ = framesThisSecond_;
        framesThisSecond_ = 0;
    }
    wchar_t first[kFormatBufferSize];
    FormatWide(first, L"fps: %d mouse: %d %d (ls:%d)", framesLastSecond_, virtualCursor_.x,
               virtualCursor_.y, sleepMs);

    int start = NowMs();
    if (game_) game_->Cycle();
    std::wstring text = L"\n Cycle time ms: " + IntToWString(NowMs() - start);
    start = NowMs();
    DrawGame();
    text += L"\n Render time ms: " + IntToWString(NowMs() - start);
    int x = 0, y = 0;
    GetCursorPosition(x, y);
    text += L"\n cursor pos: " + IntToWString(x) + L", " + IntToWString(y);

    if (displayPort_)
        displayPort_->SetOverlayText(std::wstring(first) + text + L"\n" + ToWString(debugText_));
    // Text added through showDebugText is shown for one overlay frame and then cleared.
    debugText_[0] = '\0';
}

void ApplicationWin32::showDebugText(const char* text) {
    if (!text) return;
    size_t held = std::strlen(debugText_);
    size_t length = std::strlen(text);
    // Text is appended only if all of it fits with its terminator; otherwise it is dropped whole,
    // not cut.
    if (length + held < static_cast<size_t>(kDebugTextSize - 1)) std::memcpy(debugText_ + held, text, length + 1);
}

void ApplicationWin32::SetDebugText(bool on) {
    debugOverlay_ = on;
    // The flag changes even without a display port, so CycleAndDraw takes the overlay path anyway.
    if (displayPort_) displayPort_->ShowOverlay(on);
}

}  // namespace pf
