/*
 * Translates window messages into events on the application's queue. Focus, close, keys,
 * characters, pointer motion, buttons, wheel, low battery and hover or leave each post through the
 * event system, while cursor visibility, focus and capture are set on the window. Most messages
 * then reach the game's window-message hook and the default procedure. Activate, Close,
 * MouseWheel, SysChar and Alt system keys return 0 instead and skip both.
 */
#include "shell/app/WindowProc.h"

#include "shell/app/Application.h"
#include "shell/app/Game.h"
#include "shell/foundation/KeyTables.h"
#include "shell/platform/MessageQueue.h"
#include "shell/platform/NativeWindow.h"

namespace pf {

namespace {

// The game point of a mouse message: the virtual cursor while the mouse is relative
// (moved first by the system cursor's offset from the window centre for a move), else
// the client point converted to the game.
Point MousePosition(ApplicationWin32& app, NativeWindow* window, unsigned message, intptr_t lParam) {
    // In relative mode the position accumulates: each move adds the cursor's offset from the
    // window centre, e.g. virtual (100,100) with the cursor at centre plus (5,-2) becomes
    // (105,98); button messages reuse the accumulated point without moving it.
    if (app.IsRelativeMouse()) {
        if (message == WindowMessage::MouseMove) {
            Point offset = window->GetCursorPos() - app.GetWindowCenter();
            app.SetVirtualMousePosition(app.GetVirtualMousePosition() + offset);
        }
        return app.GetVirtualMousePosition();
    }
    // lParam packs the client x in its low word and y in its high word, read as signed so points
    // left of or above the client area stay negative.
    uintptr_t words = static_cast<uintptr_t>(lParam);
    return app.WindowToGame(SignedLowWord(words), SignedHighWord(words));
}

int ButtonOf(unsigned message) {
    switch (message) {
        case WindowMessage::LButtonDown:
        case WindowMessage::LButtonUp: return ButtonType::Left;
        case WindowMessage::RButtonDown:
        case WindowMessage::RButtonUp: return ButtonType::Right;
        // Every message not listed, including the middle-button ones, yields the middle button.
        default: return ButtonType::Middle;
    }
}

bool IsAltKey(uintptr_t vk) {
    return vk == VirtualKey::Menu || vk == VirtualKey::LMenu || vk == VirtualKey::RMenu;
}

}  // namespace

intptr_t WindowProc(NativeWindow* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    auto* app = static_cast<ApplicationWin32*>(window ? window->GetUserData() : nullptr);
    // Messages before the application is stored, or while it is closing, post nothing and skip the
    // game hook.
    if (!app || app->IsClosing()) return DefaultWindowProc(window, message, wParam, lParam);
    EventSystem& events = *app->GetEventSystem();

    switch (message) {
        case WindowMessage::Activate: {
            // Active only when the low word is non-zero and the high word is zero; only a change
            // posts, so a repeated activation adds no second focus event.
            bool active = LowWord(wParam) != 0 && HighWord(wParam) == 0;
            if (active != app->IsActive()) {
                app->SetActive(active);
                events.PostActive(active);
            }
            return 0;
        }
        case WindowMessage::Close:
            // The window stays; the game decides.
            window->Restore();
            events.PostEvent(EventType::Close);
            return 0;
        case WindowMessage::SetCursor:
            if (events.IsMouseInside()) {
                // Mode 0 shows or hides the system cursor by the visibility flag; mode 1 with a
                // visible cursor hides the system cursor and shows the display's device cursor
                // instead; nothing changes while the pointer is outside.
                if (app->GetCursorMode() == 0) {
                    window->ShowSystemCursor(app->IsCursorVisible());
                } else if (app->GetCursorMode() == 1 && app->IsCursorVisible()) {
                    window->ShowSystemCursor(false);
                    if (AppDisplayPort* display = app->GetDisplayPort()) display->ShowDeviceCursor(true);
                }
            }
            break;
        case WindowMessage::NcMouseMove:
            window->ShowSystemCursor(true);
            break;
        case WindowMessage::KeyDown:
        case WindowMessage::KeyUp: {
            // A key from the window system is always posted, under the key code its layout
            // names it by when it has one; a synthetic message without a key code is not.
            const KeyboardState& keyboard = app->GetQueue().Keyboard();
            const LayoutKey& layout = keyboard.Current();
            int key = layout.key != 0 ? layout.key : VirtualKeyToKey(static_cast<int>(wParam));
            if (key == 0 && !layout.fromLayout) break;
            int scan = KeyScanCode(lParam);
            int character = keyboard.KeyCharacter(static_cast<int>(wParam));
            if (character == 0) character = 1;  // a key that yields no character carries 1
            if (message == WindowMessage::KeyDown)
                events.PostKeyDown(scan, key, character);
            else
                events.PostKeyUp(key, scan, character);
            break;
        }
        case WindowMessage::Char:
            // The character message's wParam serves both as the character and, through its low
            // word, as the virtual key mapped to a key code.
            events.PostKeyChar(KeyScanCode(lParam), VirtualKeyToKey(LowWord(wParam)),
                               static_cast<int>(wParam));
            break;
        case WindowMessage::SysKeyDown:
        case WindowMessage::SysKeyUp:
            // Alt presses and releases are swallowed before the game hook and the default
            // procedure; other system keys fall through.
            if (IsAltKey(wParam)) return 0;
            break;
        case WindowMessage::SysChar:
            return 0;
        case WindowMessage::MouseMove: {
            Point p = MousePosition(*app, window, message, lParam);
            events.PostMouseMotion(p.x, p.y);
            break;
        }
        case WindowMessage::LButtonDown:
        case WindowMessage::RButtonDown:
        case WindowMessage::MButtonDown: {
            // Focus is taken before the event is posted; capture is set on press and released on
            // release.
            window->SetFocus();
            Point p = MousePosition(*app, window, message, lParam);
            events.PostMouseButtonDown(ButtonOf(message), p.x, p.y);
            window->SetCapture(true);
            break;
        }
        case WindowMessage::LButtonUp:
        case WindowMessage::RButtonUp:
        case WindowMessage::MButtonUp: {
            window->SetFocus();
            Point p = MousePosition(*app, window, message, lParam);
            events.PostMouseButtonUp(ButtonOf(message), p.x, p.y);
            window->SetCapture(false);
            break;
        }
        case WindowMessage::MouseWheel:
            // Only the direction is kept: a high word of -120 posts 1, one of 120 posts -1.
            events.PostEvent(EventType::MouseWheel, SignedHighWord(wParam) < 0 ? 1 : -1);
            return 0;
        case WindowMessage::PowerBroadcast:
            // Only the low-battery broadcast posts an event; every power broadcast still reaches
            // the default procedure.
            if (wParam == kPowerBatteryLow) events.PostEvent(EventType::BatteryLow);
            break;
        case WindowMessage::MouseHover:
            // Setting the inside flag here keeps PostMouseMotion from posting a second entry
            // event, and clearing it on leave lets the next motion post one.
            events.PostEvent(EventType::Active, 1, ActiveState::MouseFocus);
            events.SetMouseInside(true);
            break;
        case WindowMessage::MouseLeave:
            events.PostEvent(EventType::Active, 0, ActiveState::MouseFocus);
            events.SetMouseInside(false);
            break;
        default:
            break;
    }
    // The game sees each message that gets this far after its events are queued and before the
    // default procedure.
    if (Game* game = app->GetGame()) game->OnWindowMessage(window, message, wParam, lParam);
    return DefaultWindowProc(window, message, wParam, lParam);
}

}  // namespace pf
