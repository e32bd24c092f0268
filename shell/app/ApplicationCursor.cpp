// The application's cursor state: the window centre, client-to-game points, the mouse
// lock and its virtual cursor, and the display calls behind full screen and the title.
#include "shell/app/Application.h"
#include "shell/platform/NativeWindow.h"

namespace pf {

// Integer halving of the window rectangle: left 100 and right 901 give x 500. With no window the
// result is Point().
Point ApplicationWin32::GetWindowCenter() const {
    NativeWindow* window = GetWindow();
    if (!window) return Point();
    int left = 0, top = 0, right = 0, bottom = 0;
    window->GetWindowRect(left, top, right, bottom);
    return Point((left + right) / 2, (top + bottom) / 2);
}

// Without a display port the client point is returned unchanged; otherwise the display maps it as
// floats, and the ints are truncated toward zero.
Point ApplicationWin32::WindowToGame(int x, int y) const {
    if (!displayPort_) return Point(x, y);
    float client[2] = {static_cast<float>(x), static_cast<float>(y)};
    float game[2] = {client[0], client[1]};
    displayPort_->ClientToGame(game, client);
    return Point(static_cast<int>(game[0]), static_cast<int>(game[1]));
}

// The virtual cursor is held within 0..width and 0..height with both ends included, so (-5, 900)
// on an 800x600 game screen becomes (0, 600). Without a display port only the lower bound of 0
// applies.
void ApplicationWin32::SetVirtualMousePosition(const Point& p) {
    Point clamped = p;
    if (clamped.x < 0) clamped.x = 0;
    if (clamped.y < 0) clamped.y = 0;
    if (displayPort_) {
        int width = 0, height = 0;
        displayPort_->GetGameScreenSize(width, height);
        if (clamped.x > width) clamped.x = width;
        if (clamped.y > height) clamped.y = height;
    }
    virtualCursor_ = clamped;
}

// Relative mode holds while the lock is on, or when the system cursor is hidden in full screen
// with more than one monitor.
bool ApplicationWin32::IsRelativeMouse() {
    return mouseLock_ || (!cursorVisible_ && GetFullscreen() && MonitorCount() > 1);
}

void ApplicationWin32::ConfineCursor() {
    // The pointer is pulled back to the window centre each frame only while active, relative and
    // with the cursor hidden; it is moved only when it is elsewhere.
    if (!active_ || !IsRelativeMouse() || cursorVisible_) return;
    NativeWindow* window = GetWindow();
    if (!window) return;
    Point center = GetWindowCenter();
    if (window->GetCursorPos() != center) window->SetCursorPos(center);
}

void ApplicationWin32::SetMouseLock(bool on) {
    // Repeated requests and any request in full screen are ignored. The flag changes before the
    // window check, so it still flips when there is no window.
    if (on == mouseLock_ || GetFullscreen()) return;
    mouseLock_ = on;
    NativeWindow* window = GetWindow();
    if (!window) return;
    if (on) {
        // On locking, the virtual cursor starts at the pointer's current client position, clamped
        // to the game screen.
        SetVirtualMousePosition(window->ScreenToClient(window->GetCursorPos()));
        window->BringToFront();
        ConfineCursor();
    } else {
        // On unlocking, the real pointer is put back where the virtual cursor was, converted to
        // screen coordinates.
        window->SetCursorPos(window->ClientToScreen(virtualCursor_));
    }
}

void ApplicationWin32::GetCursorPosition(int& x, int& y) {
    NativeWindow* window = GetWindow();
    // Without a window the client point is (0, 0), which still passes through WindowToGame.
    Point client = window ? window->ScreenToClient(window->GetCursorPos()) : Point();
    Point game = WindowToGame(client.x, client.y);
    x = game.x;
    y = game.y;
}

bool ApplicationWin32::GetFullscreen() { return displayPort_ && displayPort_->IsFullScreen(); }

void ApplicationWin32::SetFullscreen(bool on) {
    if (!displayPort_) return;
    int width = 0, height = 0;
    displayPort_->GetCurrentSize(width, height);
    displayPort_->SetFullScreen(width, height, on);
}

void ApplicationWin32::SetScreenMode(int width, int height, bool fullScreen) {
    if (displayPort_) displayPort_->SetFullScreen(width, height, fullScreen);
}

void ApplicationWin32::SetTitle(const std::wstring& title) {
    if (NativeWindow* window = GetWindow()) window->SetTitle(title);
}

}  // namespace pf
