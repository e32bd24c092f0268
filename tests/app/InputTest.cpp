/*
 * Tests input from the key tables to the game's events. It covers the virtual-key-to-key-code
 * table, ModifierState's held and lock keys, and EventSystem's queue of events posted directly.
 * The WindowFixture tests post window messages to a headless window and drain them through
 * Translate and Dispatch, so the window procedure turns them into events in the application's
 * EventSystem. The SDL tests push SDL events, read the window messages the SDL layer posts to the
 * global MessageQueue, and in the last test dispatch them into events. The modifier state and the
 * global queue are shared, so each test resets or clears them before and after.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <vector>

#include "common/Oracle.h"
#include "AppFakes.h"
#include "shell/app/Application.h"
#include "shell/app/EventSystem.h"
#include "shell/foundation/KeyTables.h"
#include "shell/platform/MessageQueue.h"
#include "shell/platform/NativeWindow.h"

using pf::Event;
using pf::EventSystem;
using pf::EventType;
using pf::KeyMod;
using pf::ModifierState;
using pf::VirtualKey;
using pf::WindowMessage;

// Letters map to their lower-case codes (65 'A' to 97, 90 'Z' to 122) and digits and control keys
// to themselves. The generic and left Shift (16, 160) both give 304, and right Shift (161) gives
// 303; Control and Alt follow the same pattern. Codes with no mapping, negative ones and ones past
// the table (255, 1000) give 0.
TEST(KeyTable, VirtualKeysMapToKeyCodes) {
    struct Case {
        int vk, key;
    } cases[] = {
        {8, 8},     {9, 9},     {13, 13},   {19, 19},   {27, 27},   {32, 32},   {16, 304},  {160, 304},
        {161, 303}, {17, 306},  {162, 306}, {163, 305}, {18, 308},  {164, 308}, {165, 307}, {20, 301},
        {144, 300}, {145, 302}, {33, 280},  {34, 281},  {35, 279},  {36, 278},  {37, 276},  {38, 273},
        {39, 275},  {40, 274},  {44, 316},  {45, 277},  {46, 127},  {48, 48},   {57, 57},   {65, 97},
        {90, 122},  {91, 310},  {92, 309},  {93, 319},  {106, 268}, {107, 270}, {109, 269}, {110, 266},
        {111, 267}, {112, 282}, {126, 296}, {187, 61},  {188, 44},  {189, 45},  {190, 46},  {191, 47},
        {192, 323}, {220, 92},  {226, 60},
        // Not mapped.
        {96, 0},    {105, 0},   {108, 0},   {12, 0},    {127, 0},   {135, 0},   {186, 0},   {219, 0},
        {221, 0},   {222, 0},   {0, 0},     {64, 0},    {91 - 0, 310}, {255, 0}, {-1, 0},   {1000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pf::VirtualKeyToKey(c.vk), c.key) << "vk " << c.vk;
}

// OnKeyDown and OnKeyUp return the bits the key's event carries; Get returns the state after it. A
// held modifier sets its bit on down and clears it on up, for example Shift 304 gives 0x0001. A
// lock key toggles its bit on down only: Caps Lock (301) turns 0x2000 on and then off, and its up
// carries 0 while the state keeps the toggle. Any other key, such as 'a' (97), carries the current
// state.
TEST(Modifiers, HeldKeysSetAndClearLockKeysToggle) {
    ModifierState m;
    struct Step {
        bool down;
        int key;
        int carried, after;
    } steps[] = {
        {true, 304, 0x0001, 0x0001},   {true, 97, 0x0001, 0x0001},     {false, 97, 0x0001, 0x0001},
        {false, 304, 0, 0},            {true, 301, 0x2000, 0x2000},    {false, 301, 0, 0x2000},
        {true, 306, 0x2040, 0x2040},   {true, 300, 0x3040, 0x3040},    {false, 300, 0, 0x3040},
        {false, 306, 0x3000, 0x3000},  {true, 301, 0x1000, 0x1000},    {false, 301, 0, 0x1000},
        {true, 303, 0x1002, 0x1002},   {true, 305, 0x1082, 0x1082},    {true, 307, 0x1282, 0x1282},
        {true, 308, 0x1382, 0x1382},   {true, 309, 0x1B82, 0x1B82},    {true, 310, 0x1F82, 0x1F82},
        {false, 303, 0x1F80, 0x1F80},  {false, 305, 0x1F00, 0x1F00},   {false, 307, 0x1D00, 0x1D00},
        {false, 308, 0x1C00, 0x1C00},  {false, 309, 0x1400, 0x1400},   {false, 310, 0x1000, 0x1000},
        {true, 300, 0, 0},
    };
    // The steps run in order on one ModifierState, so each row's expectation rests on every row
    // before it.
    for (const Step& s : steps) {
        int carried = s.down ? m.OnKeyDown(s.key) : m.OnKeyUp(s.key);
        EXPECT_EQ(carried, s.carried) << (s.down ? "down " : "up ") << s.key;
        EXPECT_EQ(m.Get(), s.after) << (s.down ? "down " : "up ") << s.key;
    }
}

// The first motion queues an Active(1, 1) before it. Each motion carries its point and the delta
// from the last known mouse position: (15, 18) after (10, 20) gives (5, -2). Button n sets bit n-1
// of the mask, so buttons 1 and 3 give 0b101. Buttons 0 and 40 still queue events but touch no
// bit. Button events also move the mouse position, here to (1, 1).
TEST(EventQueue, MotionDeltasMouseInsideAndButtonMask) {
    ModifierState m;
    EventSystem es(m);
    es.PostMouseMotion(10, 20);
    es.PostMouseMotion(15, 18);
    es.PostMouseButtonDown(1, 16, 19);
    es.PostMouseButtonDown(3, 16, 19);
    EXPECT_EQ(es.GetButtonMask(), 0b101);
    es.PostMouseButtonUp(1, 17, 20);
    EXPECT_EQ(es.GetButtonMask(), 0b100);
    es.PostMouseButtonUp(3, 17, 20);
    es.PostMouseButtonDown(0, 1, 1);   // no bit for a bad button
    es.PostMouseButtonUp(40, 1, 1);
    EXPECT_EQ(es.GetButtonMask(), 0);
    EXPECT_EQ(es.GetMousePosition(), pf::Point(1, 1));
    std::vector<Event> expected = {
        Event(EventType::Active, 1, 1, 0, 0, 0, 0, &es),
        Event(EventType::MouseMotion, 0, 0, 10, 20, 10, 20, &es),
        Event(EventType::MouseMotion, 0, 0, 15, 18, 5, -2, &es),
        Event(EventType::MouseButtonDown, 0, 1, 0, 16, 19, 0, &es),
        Event(EventType::MouseButtonDown, 0, 3, 0, 16, 19, 0, &es),
        Event(EventType::MouseButtonUp, 0, 1, 0, 17, 20, 0, &es),
        Event(EventType::MouseButtonUp, 0, 3, 0, 17, 20, 0, &es),
        Event(EventType::MouseButtonDown, 0, 0, 0, 1, 1, 0, &es),
        Event(EventType::MouseButtonUp, 0, 40, 0, 1, 1, 0, &es),
    };
    EXPECT_EQ(std::vector<Event>(es.Queue().begin(), es.Queue().end()), expected);

    // After Clear, the posts below queue events without a leading Active event, and the key posts
    // leave the mouse position at (1, 1).
    es.Clear();
    // Posts a motion at the button-up's point (17, 20) with a zero delta.
    es.PostMotionAfterButtonUp(expected[5]);
    es.PostMotionAtMouse();
    es.PostActive(false);
    EXPECT_FALSE(es.hasInputFocus());
    // PostKeyDown takes the scan code before the key code and PostKeyUp takes them the other way
    // round; both events hold scan 30 and key 97.
    es.PostKeyDown(30, 97, 'a');
    es.PostKeyUp(97, 30, 'a');
    es.PostKeyChar(30, 0, 'a');
    std::vector<Event> more = {
        Event(EventType::MouseMotion, 0, 0, 17, 20, 0, 0, &es),
        Event(EventType::MouseMotion, 0, 0, 1, 1, 0, 0, &es),
        Event(EventType::Active, 0, 6, 0, 0, 0, 0, &es),
        Event(EventType::KeyDown, 0, 1, 30, 97, 0, 'a', &es),
        Event(EventType::KeyUp, 0, 0, 30, 97, 0, 'a', &es),
        Event(EventType::KeyChar, 0, 0, 30, 0, 0, 'a', &es),
    };
    EXPECT_EQ(std::vector<Event>(es.Queue().begin(), es.Queue().end()), more);
    EXPECT_EQ(es.GetMousePosition(), pf::Point(1, 1));
}

namespace {

// An application with a headless window, the message loop's wiring and no game loop.
struct WindowFixture : ::testing::Test {
    apptest::FakeDisplay display;
    pf::MessageQueue queue;
    std::unique_ptr<pf::ApplicationWin32> app;
    std::unique_ptr<pf::NativeWindow> window;
    // Set while the fixture's Alt (Menu) key is down, so that keys pressed meanwhile go out as
    // system-key messages.
    bool altHeld = false;

    // The modifier state is global, so it is reset before any key is posted. The fake display is
    // pointed at the headless window before AttachWindow wires the application to that window.
    void SetUp() override {
        pf::GetModifierState().Reset();
        app.reset(new pf::ApplicationWin32(queue));
        window = pf::NativeWindow::CreateHeadless(pf::ApplicationWin32::kWindowClass, 800, 600);
        display.window = window.get();
        app->SetDisplayPort(&display);
        app->AttachWindow();
    }
    // The application goes first, and the modifier state is reset after it so the next test starts
    // from 0.
    void TearDown() override {
        app.reset();
        pf::GetModifierState().Reset();
    }
    // The Alt key itself, and any key pressed while it is held, is posted as SysKeyDown or
    // SysKeyUp, with the alt flag in lParam. For an up, the previous-state and transition flags
    // are set.
    void Key(int vk, bool down, int scan) {
        if (vk == VirtualKey::Menu) altHeld = down;
        bool alt = altHeld || vk == VirtualKey::Menu;
        unsigned kind = alt ? (down ? WindowMessage::SysKeyDown : WindowMessage::SysKeyUp)
                            : (down ? WindowMessage::KeyDown : WindowMessage::KeyUp);
        queue.Post(window.get(), kind, vk, pf::MakeKeyLParam(scan, false, alt, !down, !down));
    }
    void Tap(int vk, int scan) {
        Key(vk, true, scan);
        Key(vk, false, scan);
    }
    // Drains the queue. Translate runs before Dispatch; the KeyChar events for Backspace and
    // Control+C in the first test appear though no Char message was posted for them.
    void Pump() {
        pf::Message m;
        while (queue.Peek(m)) {
            queue.Translate(m);
            queue.Dispatch(m);
        }
    }
    // Returns the queued events and clears the queue, so each call sees only what came since the
    // last.
    std::vector<Event> Taken() {
        auto& q = app->GetEventSystem()->Queue();
        std::vector<Event> out(q.begin(), q.end());
        app->GetEventSystem()->Clear();
        return out;
    }
    // Builds an expected event with the application's event system as its source, so it compares
    // equal to a queued one.
    Event E(int type, int d1 = 0, int d2 = 0, int d3 = 0, int d4 = 0, int d5 = 0, int d6 = 0) {
        return Event(type, d1, d2, d3, d4, d5, d6, app->GetEventSystem());
    }
};

}  // namespace

// Shift+A yields key 97 with the Shift bit 0x0001 and the character 'A'. Modifier and lock keys
// carry the character 1. The first Caps Lock press carries 0x2000 on down and 0 on up, 'B' then
// carries 0x2000, and the second press carries 0. Control+C carries the character 3, and its
// KeyChar has key 0 and no modifier bits.
TEST_F(WindowFixture, ShiftACapsLockAndBackspaceAsTheWindowSystemDeliversThem) {
    Key(VirtualKey::Shift, true, 0x2A);
    Key('A', true, 0x1E);
    queue.Post(window.get(), WindowMessage::Char, 'A', pf::MakeKeyLParam(0x1E, false, false, false, false));
    Key('A', false, 0x1E);
    Key(VirtualKey::Shift, false, 0x2A);
    Tap(VirtualKey::Capital, 0x3A);
    Key('B', true, 0x30);
    Tap(VirtualKey::Capital, 0x3A);
    Tap(VirtualKey::Back, 0x0E);
    Key(VirtualKey::Control, true, 0x1D);
    Tap('C', 0x2E);
    Key(VirtualKey::Control, false, 0x1D);
    Pump();
    std::vector<Event> expected = {
        E(EventType::KeyDown, 0, 1, 0x2A, 304, 0x0001, 1),
        E(EventType::KeyDown, 0, 1, 0x1E, 97, 0x0001, 'A'),
        E(EventType::KeyChar, 0, 0, 0x1E, 97, 0, 'A'),
        E(EventType::KeyUp, 0, 0, 0x1E, 97, 0x0001, 'A'),
        E(EventType::KeyUp, 0, 0, 0x2A, 304, 0, 1),
        E(EventType::KeyDown, 0, 1, 0x3A, 301, 0x2000, 1),
        E(EventType::KeyUp, 0, 0, 0x3A, 301, 0, 1),
        E(EventType::KeyDown, 0, 1, 0x30, 98, 0x2000, 'B'),
        E(EventType::KeyDown, 0, 1, 0x3A, 301, 0, 1),
        E(EventType::KeyUp, 0, 0, 0x3A, 301, 0, 1),
        E(EventType::KeyDown, 0, 1, 0x0E, 8, 0, 8),
        E(EventType::KeyChar, 0, 0, 0x0E, 8, 0, 8),
        E(EventType::KeyUp, 0, 0, 0x0E, 8, 0, 8),
        E(EventType::KeyDown, 0, 1, 0x1D, 306, 0x0040, 1),
        E(EventType::KeyDown, 0, 1, 0x2E, 99, 0x0040, 3),
        E(EventType::KeyChar, 0, 0, 0x2E, 0, 0, 3),
        E(EventType::KeyUp, 0, 0, 0x2E, 99, 0x0040, 3),
        E(EventType::KeyUp, 0, 0, 0x1D, 306, 0, 1),
    };
    EXPECT_EQ(Taken(), expected);
}

// Neither Alt nor F4 yields a key event; the only event is Close, and no modifier bit is left set.
TEST_F(WindowFixture, AltAloneIsSilentAndAltF4Closes) {
    Key(VirtualKey::Menu, true, 0x38);
    Key(VirtualKey::F4, true, 0x3E);
    Key(VirtualKey::F4, false, 0x3E);
    Key(VirtualKey::Menu, false, 0x38);
    Pump();
    EXPECT_EQ(Taken(), std::vector<Event>{E(EventType::Close)});
    EXPECT_EQ(pf::GetModifierState().Get(), 0);
}

// A wheel message yields one event of unit size with its sign flipped: +120 gives -1 and -240
// gives 1. MouseLeave gives Active(0, 1), a minimising Activate gives Active(0, 6), and a click
// restore gives Active(1, 6). The Activate with no change and the power broadcast 10 give nothing.
// The move after the leave queues Active(1, 1) again, and its delta from (31, 41) is (-35, -39).
TEST_F(WindowFixture, MouseWheelFocusHoverAndBattery) {
    queue.Post(window.get(), WindowMessage::MouseHover);
    queue.Post(window.get(), WindowMessage::MouseMove, 0, pf::MakeLParam(30, 40));
    queue.Post(window.get(), WindowMessage::LButtonDown, 0, pf::MakeLParam(30, 40));
    queue.Post(window.get(), WindowMessage::LButtonUp, 0, pf::MakeLParam(31, 41));
    queue.Post(window.get(), WindowMessage::MouseWheel, pf::MakeWParam(0, 120));
    queue.Post(window.get(), WindowMessage::MouseWheel, pf::MakeWParam(0, -240));
    queue.Post(window.get(), WindowMessage::MouseLeave);
    queue.Post(window.get(), WindowMessage::Activate, pf::MakeWParam(0, 1));  // minimised
    queue.Post(window.get(), WindowMessage::Activate, pf::MakeWParam(0, 0));  // no change
    queue.Post(window.get(), WindowMessage::Activate, pf::MakeWParam(2, 0));  // restored by a click
    queue.Post(window.get(), WindowMessage::PowerBroadcast, pf::kPowerBatteryLow);
    queue.Post(window.get(), WindowMessage::PowerBroadcast, 10);
    queue.Post(window.get(), WindowMessage::MouseMove, 0, pf::MakeLParam(-4, 2));
    queue.Post(window.get(), WindowMessage::Close);
    Pump();
    std::vector<Event> expected = {
        E(EventType::Active, 1, 1),
        E(EventType::MouseMotion, 0, 0, 30, 40, 30, 40),
        E(EventType::MouseButtonDown, 0, 1, 0, 30, 40),
        E(EventType::MouseButtonUp, 0, 1, 0, 31, 41),
        E(EventType::MouseWheel, -1),
        E(EventType::MouseWheel, 1),
        E(EventType::Active, 0, 1),
        E(EventType::Active, 0, 6),
        E(EventType::Active, 1, 6),
        E(EventType::BatteryLow),
        E(EventType::Active, 1, 1),
        E(EventType::MouseMotion, 0, 0, -4, 2, -35, -39),
        E(EventType::Close),
    };
    EXPECT_EQ(Taken(), expected);
    EXPECT_EQ(app->GetEventSystem()->GetButtonMask(), 0);
}

// With the window's user data cleared, the procedure finds no application and queues nothing.
TEST_F(WindowFixture, NothingBeforeTheLoopOrAfterClosing) {
    window->SetUserData(nullptr);
    queue.Post(window.get(), WindowMessage::MouseWheel, pf::MakeWParam(0, 120));
    Pump();
    EXPECT_TRUE(Taken().empty());
}

// At scale 2, the client point (101, 51) becomes (50, 25), with the halves dropped. Element [1] is
// the motion; [0] is the Active event that comes before it.
TEST_F(WindowFixture, LetterboxedPointsAndTheMouseLockedVirtualCursor) {
    display.scale = 2.0f;
    queue.Post(window.get(), WindowMessage::MouseMove, 0, pf::MakeLParam(101, 51));
    Pump();
    EXPECT_EQ(Taken()[1], E(EventType::MouseMotion, 0, 0, 50, 25, 50, 25));

    // Lock: the virtual cursor starts at the system cursor's client point, and each move
    // adds the system cursor's offset from the window centre (400, 300), clamped to the
    // game screen; the system cursor is put back at the centre every frame.
    window->SetCursorPos(pf::Point(100, 80));
    app->SetCursorVisible(false);
    app->SetMouseLock(true);
    EXPECT_EQ(app->GetVirtualMousePosition(), pf::Point(100, 80));
    EXPECT_EQ(window->GetCursorPos(), pf::Point(400, 300));
    window->SetCursorPos(pf::Point(410, 295));
    queue.Post(window.get(), WindowMessage::MouseMove, 0, pf::MakeLParam(410, 295));
    Pump();
    // The offset (410, 295) - (400, 300) = (10, -5) moves the virtual cursor from (100, 80) to
    // (110, 75). The delta (60, 50) is measured from the last motion reported, at (50, 25).
    EXPECT_EQ(Taken(), std::vector<Event>{E(EventType::MouseMotion, 0, 0, 110, 75, 60, 50)});
    window->SetCursorPos(pf::Point(-5000, 300));
    // The offset of -5400 clamps x to 0 while y stays 75, and the button event takes the virtual
    // point (0, 75), not its own lParam (7, 7).
    queue.Post(window.get(), WindowMessage::MouseMove, 0, 0);
    queue.Post(window.get(), WindowMessage::RButtonDown, 0, pf::MakeLParam(7, 7));
    Pump();
    std::vector<Event> got = Taken();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], E(EventType::MouseButtonDown, 0, 3, 0, 0, 75));
    app->ConfineCursor();
    EXPECT_EQ(window->GetCursorPos(), pf::Point(400, 300));

    // Unlock puts the system cursor at the virtual cursor; full screen ignores the lock.
    app->SetMouseLock(false);
    EXPECT_EQ(window->GetCursorPos(), pf::Point(0, 75));
    display.fullScreen = true;
    app->SetMouseLock(true);
    EXPECT_FALSE(app->GetMouseLock());
}

// With the cursor hidden, SetCursor keeps the system cursor hidden. With it shown in mode 1, the
// system cursor stays hidden and the display is told to draw cursor 1. A move over the non-client
// area shows the system cursor.
TEST_F(WindowFixture, CursorVisibilityAndModes) {
    app->GetEventSystem()->SetMouseInside(true);
    app->SetCursorVisible(false);
    queue.Post(window.get(), WindowMessage::SetCursor);
    Pump();
    EXPECT_FALSE(window->IsSystemCursorShown());
    app->SetCursorVisible(true);
    app->SetCursorMode(1);
    queue.Post(window.get(), WindowMessage::SetCursor);
    Pump();
    EXPECT_FALSE(window->IsSystemCursorShown());
    EXPECT_EQ(display.calls.back(), "DeviceCursor 1");
    queue.Post(window.get(), WindowMessage::NcMouseMove);
    Pump();
    EXPECT_TRUE(window->IsSystemCursorShown());
}

// The game's window-message hook sees every message that takes the default path, and none
// of those the window procedure answers itself.
TEST_F(WindowFixture, TheGameHookSeesTheMessagesThatTakeTheDefaultPath) {
    // Quitting at init makes Run return at once, leaving the game's hook in place for the messages
    // posted below.
    apptest::FakeGame game;
    game.onInit = [this] { app->Quit(); };
    app->Run(&game, nullptr);
    // Activate is posted with wParam 1 and the others with 0.
    const unsigned answered[] = {WindowMessage::Activate, WindowMessage::Close, WindowMessage::MouseWheel,
                                 WindowMessage::SysChar};
    for (unsigned m : answered) queue.Post(window.get(), m, m == WindowMessage::Activate ? 1 : 0);
    Key(VirtualKey::Menu, true, 0x38);  // Alt alone
    Key(VirtualKey::Menu, false, 0x38);
    Pump();
    EXPECT_TRUE(game.windowMessages.empty());

    // These five reach the hook in the order posted, the system F1 key included.
    queue.Post(window.get(), WindowMessage::MouseMove, 0, pf::MakeLParam(1, 2));
    queue.Post(window.get(), WindowMessage::Timer, 1231);
    Key(VirtualKey::F1, true, 0x3B);
    Key(VirtualKey::Numpad0, true, 0x52);  // no key code, still the default path
    queue.Post(window.get(), WindowMessage::SysKeyDown, VirtualKey::F1, 0);
    Pump();
    EXPECT_EQ(game.windowMessages,
              (std::vector<unsigned>{WindowMessage::MouseMove, WindowMessage::Timer, WindowMessage::KeyDown,
                                     WindowMessage::KeyDown, WindowMessage::SysKeyDown}));
}

// pf::GetMousePosition follows the singleton application's event system. The button is released
// and the queue cleared at the end, so no state leaks into other tests.
TEST(ApplicationQueue, GetMousePositionReadsTheApplicationsEventSystem) {
    pf::EventSystem& own = *pf::Application2::GetInstance().GetEventSystem();
    own.PostMouseButtonDown(1, 12, 34);
    EXPECT_EQ(pf::GetMousePosition(), pf::Point(12, 34));
    own.PostMouseButtonUp(1, 12, 34);
    own.Clear();
}

// The SDL layer packs the wheel turn into a signed 16-bit word: a large turn keeps its
// direction.
TEST(SdlWheel, LargeTurnsKeepTheirDirection) {
    // The dummy driver is chosen only when SDL video is not yet up, so that a window can be made
    // without a display.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) setenv("SDL_VIDEODRIVER", "dummy", 1);
    pf::MessageQueue& queue = pf::GetMessageQueue();
    queue.Clear();
    auto window = pf::NativeWindow::Create("wheel test", L"wheel test", 64, 64, false);
    RUV3_REQUIRE_ORACLE(window, "SDL video (the dummy driver)");
    // Pending SDL events and queued messages are dropped, so that only the pushed wheel events are
    // counted.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    queue.Clear();
    // 100000 and -100000 lie outside a signed 16-bit word, and each must still come out with its
    // own sign.
    for (int y : {1, -1, 300, -300, 100000, -100000}) {
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(window->GetSdlWindow());
        e.wheel.y = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    std::vector<int> signs;
    pf::Message m;
    while (queue.Peek(m))
        if (m.message == WindowMessage::MouseWheel) signs.push_back(pf::SignedHighWord(m.wParam) > 0 ? 1 : -1);
    EXPECT_EQ(signs, (std::vector<int>{1, -1, 1, -1, 1, -1}));
    queue.Clear();
}

// Text typed with Alt held is a system character and is dropped; the right Alt key is the
// AltGr of many layouts, and the characters it makes ('@' on German layouts) are kept.
TEST(SdlText, AltGrCharactersAreKeptAltCharactersDropped) {
    // The same dummy-driver setup as the wheel test; the loop below drains the queue after each
    // case, so the cases do not mix.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) setenv("SDL_VIDEODRIVER", "dummy", 1);
    pf::MessageQueue& queue = pf::GetMessageQueue();
    auto window = pf::NativeWindow::Create("text test", L"text test", 64, 64, false);
    RUV3_REQUIRE_ORACLE(window, "SDL video (the dummy driver)");
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    queue.Clear();
    struct Case {
        int mod;
        const char* text;
        std::vector<uintptr_t> chars;
    } cases[] = {
        {KMOD_RALT, "@", {'@'}},
        {KMOD_RALT | KMOD_LSHIFT, "\xC3\xA9", {0xE9}},  // a character of its own
        {KMOD_RALT, "q", {}},                            // the key's own character: Alt+Q
        {KMOD_RALT | KMOD_LSHIFT, "Q", {}},
        {KMOD_LALT, "@", {}},
        {KMOD_LALT | KMOD_RALT, "@", {}},
        {KMOD_RALT | KMOD_LCTRL, "@", {'@'}},  // Control+Alt is no system key
        {KMOD_NONE, "q", {'q'}},
    };
    for (const Case& c : cases) {
        // SDL's own modifier state is set to match the key event's modifiers, so both agree on
        // what is held.
        SDL_SetModState(static_cast<SDL_Keymod>(c.mod));
        SDL_Event key = {};
        key.type = SDL_KEYDOWN;
        key.key.windowID = SDL_GetWindowID(window->GetSdlWindow());
        key.key.state = SDL_PRESSED;
        key.key.keysym.sym = SDLK_q;
        key.key.keysym.scancode = SDL_SCANCODE_Q;
        key.key.keysym.mod = static_cast<Uint16>(c.mod);
        ASSERT_EQ(SDL_PushEvent(&key), 1);
        SDL_Event text = {};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = key.key.windowID;
        // The UTF-8 text goes into SDL's fixed buffer; "\xC3\xA9" is expected back as the
        // character 0xE9.
        std::snprintf(text.text.text, sizeof text.text.text, "%s", c.text);
        ASSERT_EQ(SDL_PushEvent(&text), 1);
        std::vector<uintptr_t> chars;
        pf::Message m;
        while (queue.Peek(m))
            if (m.message == WindowMessage::Char) chars.push_back(m.wParam);
        EXPECT_EQ(chars, c.chars) << "mod " << c.mod << " text " << c.text;
    }
    SDL_SetModState(KMOD_NONE);
    queue.Clear();
}

// SDL key events as the window system's layout delivers them (symbol, position, modifiers,
// the text typed with the key), through the window procedure: every key posts KeyDown and
// KeyUp, with the layout's character, and a symbol no virtual key stands for names the key.
TEST(SdlKeys, TheLayoutGivesKeysAndCharacters) {
    // Unlike WindowFixture, this test uses a real SDL window with the application's window class,
    // and the global message queue and modifier state. All three are reset or cleared before the
    // cases and again at the end.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) setenv("SDL_VIDEODRIVER", "dummy", 1);
    pf::MessageQueue& queue = pf::GetMessageQueue();
    pf::GetModifierState().Reset();
    queue.Clear();
    apptest::FakeDisplay display;
    auto app = std::make_unique<pf::ApplicationWin32>();
    auto window = pf::NativeWindow::Create(pf::ApplicationWin32::kWindowClass, L"layout test", 64, 64, false);
    RUV3_REQUIRE_ORACLE(window, "SDL video (the dummy driver)");
    display.window = window.get();
    app->SetDisplayPort(&display);
    app->AttachWindow();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    queue.Clear();
    app->GetEventSystem()->Clear();

    // scan, key, downChar and upChar are the values the KeyDown and KeyUp events must carry. For
    // example, "de Shift+o-umlaut" keeps key 0xF6 from the symbol and takes the character 0xD6
    // from the typed text. "ru ef" keeps key 97 from the A key's position, with the character
    // 0x444. A symbol of SDLK_UNKNOWN takes its key from the position (113 on the Q key), and an
    // unknown position gives scan 0 and key 0.
    struct Case {
        const char* what;
        int sym, scancode, mod;
        const char* text;  // typed with the key down; nullptr for none
        int scan, key, downChar, upChar;
    } cases[] = {
        {"US a", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a", 0x1E, 97, 'a', 'a'},
        {"US Shift+a", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A", 0x1E, 97, 'A', 'A'},
        {"US F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, nullptr, 0x3B, 282, 1, 1},
        {"US Return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, nullptr, 0x1C, 13, 13, 13},
        {"de o-umlaut", 0xF6, SDL_SCANCODE_SEMICOLON, KMOD_NONE, "\xC3\xB6", 0x27, 0xF6, 0xF6, 0xF6},
        {"de Shift+o-umlaut", 0xF6, SDL_SCANCODE_SEMICOLON, KMOD_LSHIFT, "\xC3\x96", 0x27, 0xF6, 0xD6, 0xD6},
        {"de Caps Lock a-umlaut, no text", 0xE4, SDL_SCANCODE_APOSTROPHE, KMOD_CAPS, nullptr, 0x28, 0xE4, 0xC4,
         0xC4},
        {"de u-umlaut", 0xFC, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, "\xC3\xBC", 0x1A, 0xFC, 0xFC, 0xFC},
        // On the US minus key: its own key code, not the minus key's.
        {"de sharp s", 0xDF, SDL_SCANCODE_MINUS, KMOD_NONE, "\xC3\x9F", 0x0C, 0xDF, 0xDF, 0xDF},
        {"de Shift+sharp s", 0xDF, SDL_SCANCODE_MINUS, KMOD_LSHIFT, "?", 0x0C, 0xDF, '?', '?'},
        {"de Control+o-umlaut", 0xF6, SDL_SCANCODE_SEMICOLON, KMOD_LCTRL, nullptr, 0x27, 0xF6, 1, 1},
        {"de z on the US Y key", SDLK_z, SDL_SCANCODE_Y, KMOD_NONE, "z", 0x15, 122, 'z', 'z'},
        {"de y on the US Z key", SDLK_y, SDL_SCANCODE_Z, KMOD_NONE, "y", 0x2C, 121, 'y', 'y'},
        {"de Shift+7", SDLK_7, SDL_SCANCODE_7, KMOD_LSHIFT, "/", 0x08, '7', '/', '/'},
        {"de plus", SDLK_PLUS, SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, "+", 0x1B, '+', '+', '+'},
        {"ru ef on the A key", 0x444, SDL_SCANCODE_A, KMOD_NONE, "\xD1\x84", 0x1E, 97, 0x444, 0x444},
        {"unknown symbol on the Q key", SDLK_UNKNOWN, SDL_SCANCODE_Q, KMOD_NONE, nullptr, 0x10, 113, 1, 1},
        {"unknown key", SDLK_UNKNOWN, SDL_SCANCODE_INTERNATIONAL1, KMOD_NONE, nullptr, 0, 0, 1, 1},
    };
    const Uint32 id = SDL_GetWindowID(window->GetSdlWindow());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_SetModState(static_cast<SDL_Keymod>(c.mod));
        // Key down, then the text typed with it, then key up; no text goes with the up, yet upChar
        // equals downChar in every case.
        for (bool down : {true, false}) {
            SDL_Event key = {};
            key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            key.key.windowID = id;
            key.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            key.key.keysym.sym = c.sym;
            key.key.keysym.scancode = static_cast<SDL_Scancode>(c.scancode);
            key.key.keysym.mod = static_cast<Uint16>(c.mod);
            ASSERT_EQ(SDL_PushEvent(&key), 1);
            if (down && c.text) {
                SDL_Event text = {};
                text.type = SDL_TEXTINPUT;
                text.text.windowID = id;
                std::snprintf(text.text.text, sizeof text.text.text, "%s", c.text);
                ASSERT_EQ(SDL_PushEvent(&text), 1);
            }
        }
        // Translate and then Dispatch, as in the fixture's Pump, so the window procedure turns the
        // messages into events.
        pf::Message m;
        while (queue.Peek(m)) {
            queue.Translate(m);
            queue.Dispatch(m);
        }
        // Only KeyDown and KeyUp events are kept; any KeyChar events are dropped.
        std::vector<Event> keys;
        for (const Event& e : app->GetEventSystem()->Queue())
            if (e.GetType() == EventType::KeyDown || e.GetType() == EventType::KeyUp) keys.push_back(e);
        app->GetEventSystem()->Clear();
        // Read after the case has run, and expected on both events, so each case's down and up
        // must carry the same modifier bits.
        const int modBits = pf::GetModifierState().Get();
        EXPECT_EQ(keys, (std::vector<Event>{
                            Event(EventType::KeyDown, 0, 1, c.scan, c.key, modBits, c.downChar, app->GetEventSystem()),
                            Event(EventType::KeyUp, 0, 0, c.scan, c.key, modBits, c.upChar, app->GetEventSystem()),
                        }));
    }
    // The modifier state and the queue are cleared after the application and window are released,
    // so no later test sees this case's keys.
    SDL_SetModState(KMOD_NONE);
    app.reset();
    window.reset();
    queue.Clear();
}
