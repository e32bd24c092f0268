// The application's platform services: single instance, the display's creation, the data
// and user-data folders, and opening URLs.
#include <algorithm>
#include <chrono>
#include <cwchar>
#include <string>

#include "shell/app/Application.h"
#include "shell/app/Exception.h"
#include "shell/files/FileSystem.h"
#include "shell/foundation/Log.h"
#include "shell/foundation/OsPathText.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/platform/LocalFiles.h"
#include "shell/platform/LostDisplay.h"
#include "shell/platform/NativeWindow.h"
#include "shell/platform/ShellOpener.h"
#include "shell/platform/SingleInstance.h"
#include "shell/platform/UserDataRoot.h"
#include "shell/threads/Clock.h"

namespace pf {

namespace {

// Longer than one character (the engine's test for a usable name).
bool Usable(const wchar_t* text) { return text && std::wcslen(text) > 1; }

// '/' separators and a closing '/'.
std::wstring AsFolder(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'\\') c = L'/';
    if (path.empty() || path.back() != L'/') path += L'/';
    return path;
}

std::wstring CurrentFolder() {
    std::string folder = WorkingFolder();
    // Byte for byte: a folder whose name is not UTF-8 is still the one handed back.
    return folder.empty() ? L"./" : AsFolder(FromOsPath(folder));
}

// A vendor or product name must stay one folder below the root.
bool SafeFolderName(const std::wstring& name) {
    return name != L".." && name.find_first_of(L"/\\") == std::wstring::npos;
}

// The application's view of its own file system.
class FileSystemPort : public AppFileSystemPort {
public:
    explicit FileSystemPort(FileSystemWin32& fs) : fs_(fs) {}
    void SetResourcePath(const std::wstring& folder) override { fs_.SetResourcePath(folder); }
    std::wstring GetResourcePath() const override { return fs_.ResourceFolder(); }
    void SetUserPath(const std::wstring& folder) override { fs_.SetUserPath(folder); }
    bool OpenArchive(const std::wstring& archive, const std::string& password) override {
        return fs_.OpenArchive(archive, password);
    }

private:
    FileSystemWin32& fs_;
};

}  // namespace

std::unique_ptr<AppFileSystemPort> MakeFileSystemPort(FileSystemWin32& fs) {
    return std::make_unique<FileSystemPort>(fs);
}

namespace {

// How long a second start whose request the holder closed unanswered waits for the lock to
// come free: a holder that ended frees it with its process, at once.
constexpr int kLockFreedMs = 2000;
// How often the lock is tried meanwhile, and a holder asked again that had no socket.
constexpr int kTryAgainMs = 50;

static_assert(kHandOverSeconds > kDisplayAnswerSeconds,
              "a second start waits past the bound that ends a holder's start on a display that does not answer");

// Whether this process takes the lock within `ms`.
bool TakenWithin(SingleInstanceLock& lock, const char* name, int ms) {
    const int end = NowMs() + ms;
    for (;;) {
        if (lock.Acquire(name)) return true;
        if (NowMs() >= end) return false;
        SleepMs(kTryAgainMs);
    }
}

SingleInstanceLock::Deadline DeadlineAt(int endMs) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, endMs - NowMs()));
}

// This start hands over to the game that runs: the platform's quit, exit status 0.
[[noreturn]] void HandOver() {
    throw Exception("Only one game instance can be launched at the same time!", ExceptionType::Quit,
                    ExceptionBox::Default);
}

}  // namespace

void ApplicationWin32::CheckSingleInstance(const char* name) {
    if (!name) return;
    SingleInstanceLock& lock = GetSingleInstanceLock();
    // Another process holds the lock: this start hands over to it once it answers that its
    // window is up (it brings the window to the front then). A holder that ends meanwhile
    // (a display that never let its window up) leaves the game to this start. One bound
    // covers the whole wait.
    const int endMs = NowMs() + kHandOverSeconds * 1000;
    bool asked = false;
    while (!lock.Acquire(name)) {
        if (NowMs() >= endMs) {
            // No socket took a request, and the holder has held the lock past the bound that
            // ends a start on a display that does not answer.
            DebugStream() << "SingleInstance - no socket beside the lock takes the request, and the game holding "
                             "the lock has held it for "
                          << kHandOverSeconds << " s: it runs, and cannot be asked to come to the front";
            HandOver();
        }
        asked = true;
        switch (lock.AskHolderToRaise(name, DeadlineAt(endMs))) {
            case HolderAnswer::Running: HandOver();
            case HolderAnswer::Silent: {
                const std::string text = "Another start of the game holds its lock but did not answer within " +
                                         std::to_string(kHandOverSeconds) +
                                         " s (it is still starting, or stopped); try again once its window shows";
                throw Exception(text.c_str(), ExceptionType::Error, ExceptionBox::Default);
            }
            case HolderAnswer::Closed:
                // A holder that ended frees the lock at once (another start may take it
                // first: that one is asked in turn); one that lives on took the request and
                // does not answer (an older version of the game, another program on the
                // socket): it is not asked again.
                if (TakenWithin(lock, name, kLockFreedMs) || lock.HolderChangedSinceAsked(name)) break;
                DebugStream() << "SingleInstance - the game holding the lock took the request without answering "
                                 "(an older version of the game, or another program on its socket) and still holds "
                                 "the lock: it runs";
                HandOver();
            case HolderAnswer::Unreachable: SleepMs(kTryAgainMs); break;
        }
    }
    if (asked) {
        DebugStream() << "SingleInstance - the game that held the lock ended before it answered; this start runs "
                         "the game";
    }
    // From now on a second start may ask this process to come to the front, and hears
    // back once the window is up.
    answersRaiseRequests_ = true;
}

void ApplicationWin32::RaiseWhenAsked() {
    if (!answersRaiseRequests_ || !GetSingleInstanceLock().TakeRaiseRequest()) return;
    if (NativeWindow* window = GetWindow()) {
        window->Restore();
        window->BringToFront();
    }
}

void ApplicationWin32::StopAnsweringHandOvers() {
    if (answersRaiseRequests_) GetSingleInstanceLock().StopAnswering();
}

void ApplicationWin32::InitDisplay(int width, int height, bool fullScreen, bool wideScreen) {
    // Bounded: a display that leaves the start without an answer for a while, or that does
    // not bring the window up in time however it answers, ends the process, and with it
    // the hold on the single-instance lock.
    DisplayStart start;
    if (!displayPort_ || !displayPort_->Init(width, height, fullScreen, wideScreen))
        throw Exception("display initialization failed", ExceptionType::Error, ExceptionBox::Default);
    displayPort_->ShowOverlay(debugOverlay_);
    displayPort_->AttachImageLoader(imageLoader_);
    start.Up();
    // The window is up: from now on a second start hears at once that the game runs,
    // whatever its frames do (a long start-up script, a message box up, a frame that
    // stalls); the window comes to the front at the next frame.
    if (answersRaiseRequests_) GetSingleInstanceLock().AnswerHandOvers();
}

void ApplicationWin32::SetDataSource(const wchar_t* folder, const wchar_t* archive, const char* password) {
    std::wstring resources = Usable(folder) ? AsFolder(folder) : CurrentFolder();
    if (!fileSystemPort_) {
        DebugStream() << "Application::SetDataSource - no file system";
        return;
    }
    fileSystemPort_->SetResourcePath(resources);
    if (Usable(archive)) fileSystemPort_->OpenArchive(archive, password ? password : "");
}

void ApplicationWin32::SetUserDataPath(const wchar_t* vendor, const wchar_t* product) {
    if (!fileSystemPort_) {
        DebugStream() << "Application::SetUserDataPath - no file system";
        return;
    }
    if (Usable(vendor) && Usable(product)) {
        if (SafeFolderName(vendor) && SafeFolderName(product)) {
            std::wstring path = GetUserDataRoot() + vendor + L"/" + product + L"/";
            CreateFolders(path);
            fileSystemPort_->SetUserPath(path);
            return;
        }
        DebugStream() << "Application::SetUserDataPath - unusable folder names '" << vendor << "', '"
                      << product << "'; the data folder holds the user files";
    }
    fileSystemPort_->SetUserPath(fileSystemPort_->GetResourcePath());
}

void ApplicationWin32::OpenURL(const std::wstring& url) {
    if (url.empty()) return;
    std::wstring target = Trim(url);
    if (target.empty()) return;
    GetShellOpener().Open(L"open", target);
}

}  // namespace pf
