// Edit: keyboard and mouse input, and the caret.
#include <algorithm>

#include "widgets/CharClass.h"
#include "widgets/Edit.h"
#include "shell/text/Font.h"
#include "shell/foundation/KeyTables.h"
#include "sound/SoundPlayer.h"

namespace {
constexpr int kKeypadEnter = 271;
}  // namespace

// Returns true for Delete, the arrows, Home and End even when nothing changes, so the caller
// claims those keys; any other key returns false. For example, with text "abc" and the caret at 3,
// Delete and ArrowRight do nothing but still return true. Deleting edits a copy of the text,
// writes it back with SetText, and then places the caret at c again.
bool Edit::HandleKeyDown(int key, bool& changed) {
    std::wstring text = GetText();
    const int n = int(text.size()), c = ClampedCaret();
    switch (key) {
        case pf::KeyType::Delete:
            if (c < n) {
                text.erase(size_t(c), 1);
                SetText(text);
                SetCaretPos(c);
                changed = true;
            }
            return true;
        case pf::KeyType::ArrowRight:
            if (c < n) SetCaretPos(c + 1);
            return true;
        case pf::KeyType::ArrowLeft:
            if (c >= 1) SetCaretPos(c - 1);
            return true;
        case pf::KeyType::Home:
            SetCaretPos(0);
            return true;
        case pf::KeyType::End:
            SetCaretPos(n);
            return true;
        default:
            return false;
    }
}

// Backspace removes the character before the caret and moves the caret back by one. Return, keypad
// Enter and control characters return false, so other handlers can take them. A character that is
// neither graphic nor space, or that IsCharAllowed rejects, also returns false.
bool Edit::HandleKeyChar(int key, wchar_t ch, bool& changed) {
    std::wstring text = GetText();
    const int c = ClampedCaret();
    if (key == pf::KeyType::Backspace) {
        if (c > 0) {
            text.erase(size_t(c - 1), 1);
            SetText(text);
            SetCaretPos(c - 1);
            changed = true;
        }
        return true;
    }
    if (key == pf::KeyType::Return || key == kKeypadEnter) return false;
    if (IsControlChar(ch)) return false;
    const bool graph = IsGraphChar(ch);
    if (!(graph || IsSpaceChar(ch)) || !IsCharAllowed(ch)) return false;
    // The character is accepted, so the key is claimed, but CanInsertChar refuses it and nothing
    // is inserted.
    if (!CanInsertChar()) return true;
    if (graph) {
        if (SoundPlayer* player = SoundPlayer::Instance()) player->playSharedSound(L"sfxKeyClick");
    } else {
        // Every accepted non-graphic space character is stored as a plain space. Only graphic
        // characters play the click sound.
        ch = L' ';
    }
    text.insert(size_t(c), 1, ch);
    SetText(text);
    SetCaretPos(c + 1);
    changed = true;
    return true;
}

// Disabled fields ignore every event. KeyDown is throttled. For example, with keyDownTimeout_ 100
// and the last key at 1000, a key at 1050 is dropped, and the stored time is left at 1000. KeyChar
// is never throttled. A MouseButtonUp on the field focuses it and claims the event, but returns
// false. An EditFocus event sets focused_ only on the field whose click ID matches, and turns key
// events on for it and off for every other field.
bool Edit::HandleEvent(const TreeState& state, pf::Event& e) {
    if (!IsEnabled()) return false;
    bool handled = false, changed = false;
    switch (e.GetType()) {
        case pf::EventType::Active:
            if (e.GetInt(pf::EventProperty::ACTIVE_STATE) == pf::ActiveState::InputFocus && focused_)
                SetCaretEnabled(e.GetInt(pf::EventProperty::ACTIVE_GAIN) != 0);
            return false;
        case pf::EventType::KeyDown: {
            const int now = GetTicks();
            // The subtraction is done in 64 bits so that a large gap between the two times cannot
            // overflow.
            if (int64_t(now) - GetLastKeyTime() < keyDownTimeout_) return false;
            SetLastKeyTime(now);
            handled = HandleKeyDown(e.GetInt(pf::EventProperty::KEY_SYM), changed);
            break;
        }
        case pf::EventType::KeyChar:
            handled = HandleKeyChar(e.GetInt(pf::EventProperty::KEY_SYM),
                                    wchar_t(uint16_t(e.GetInt(pf::EventProperty::KEY_UNICODE))), changed);
            break;
        case pf::EventType::MouseButtonUp:
            if (!e.IsClaimed() && HitTest(state)) {
                SetFocused(true);
                e.SetClaimed(true);
            }
            return false;
        case pf::EventType::EditFocus:
            focused_ = GetClickID() == e.GetInt(pf::EventProperty::CLICK_ID);
            SetEnableKeyEvents(focused_);
            RestartCaretBlink();
            return false;
        default:
            return false;
    }
    // Held, and the callback called from a copy: onChange may take the field out of the
    // tree or replace itself, and the field is used after it.
    const my_intrusive_ptr<Edit> self = changed ? KeepAlive(this) : my_intrusive_ptr<Edit>();
    // EditChanged is posted before onChange runs, and both happen before the event is claimed.
    if (changed) {
        Post(pf::EventType::EditChanged);
        const Callback call = onChange_;
        call();
    }
    if (!handled) return false;
    RestartCaretBlink();
    e.SetClaimed(true);
    return true;
}

// The caret is drawn over the text, 1 pixel wide and as tall as the measured text before the
// caret. Its x comes from the width of that text. When centred, x is that width plus half the
// spare room: in a 100-wide box with a whole text 40 wide and a prefix 10 wide, x = 10 + 30 = 40.
// Align 3 puts the caret in the box's last column. Any other align value puts it at 0.
void Edit::Draw(const RenderState& in) {
    TextBlock::Draw(in);
    const pf::Font* font = GetFontObject();
    if (!caretVisible_ || !focused_ || !font || !in.display) return;
    const std::wstring text = GetText();
    pf::Point before, whole;
    font->MeasureText(before, text.substr(0, size_t(ClampedCaret())), 0);
    int x = 0;
    switch (GetAlign()) {
        case 1: x = before.x; break;
        case 2:
            font->MeasureText(whole, text, 0);
            x = int(std::clamp<int64_t>(before.x + (int64_t(GetWidth()) - whole.x) / 2, INT32_MIN, INT32_MAX));
            break;
        case 3: x = GetWidth() - 1; break;
        default: break;
    }
    pf::Display* display = in.display;
    display->SetTransform(GetTransform() * in.world);
    display->SetBlendMode(GetBlend());
    const pf::Color colour = GetColor();
    display->SetColor(colour.r, colour.g, colour.b, GetAlpha());
    display->FillRect(pf::Rect(x, 0, 1, before.y));
}
