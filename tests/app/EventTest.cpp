/*
 * Tests for Event's selector-based reads and writes across event types, for how events are classed
 * and copied, and for Exception's record of its text. Sample fills the six data slots with 11 to
 * 66, so each expected value in the tables shows which slot a selector reads: 33 is the third
 * value, 55 the fifth. GetInt and SetInt are checked against the same table, which ties what a
 * selector writes to what it reads. Events are built by their constructor alone; only the copies,
 * the string indices and Exception's own text are checked beyond the selectors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/app/Event.h"
#include "shell/app/Exception.h"

using pf::Event;
using pf::EventProperty;
using pf::EventType;
using pf::Point;

namespace {

// Every event type the selectors treat differently, with distinct data in every slot.
Event Sample(int type) { return Event(type, 11, 22, 33, 44, 55, 66); }

// One row per selector: the value GetInt must return for each of the seven event types, in kTypes
// order. A 0 marks a mouse coordinate asked of a type that has none, and -1 marks a selector that
// yields no single int (the XY pairs and the unknown selectors 20, -1 and 38). Selector 39 reads
// as 11 for every type.
struct GetIntCase {
    int selector;
    int active, keyDown, motion, buttonDown, buttonUp, wheel, click;
};

// Expected GetInt per selector for Active, KeyDown, MouseMotion, MouseButtonDown,
// MouseButtonUp, MouseWheel and ButtonClick events built by Sample.
const GetIntCase kGetIntCases[] = {
    {EventProperty::ACTIVE_GAIN, 11, 11, 11, 11, 11, 11, 11},
    {EventProperty::ACTIVE_STATE, 22, 22, 22, 22, 22, 22, 22},
    {EventProperty::KEY_SCANCODE, 33, 33, 33, 33, 33, 33, 33},
    {EventProperty::KEY_SYM, 44, 44, 44, 44, 44, 44, 44},
    {EventProperty::KEY_MOD, 55, 55, 55, 55, 55, 55, 55},
    {EventProperty::KEY_UNICODE, 66, 66, 66, 66, 66, 66, 66},
    {EventProperty::MMOTION_X, 0, 0, 33, 44, 44, 0, 0},
    {EventProperty::MMOTION_Y, 0, 0, 44, 55, 55, 0, 0},
    {EventProperty::MMOTION_XY, -1, -1, -1, -1, -1, -1, -1},
    {EventProperty::MMOTION_RX, 55, 55, 55, 55, 55, 55, 55},
    {EventProperty::MMOTION_RY, 66, 66, 66, 66, 66, 66, 66},
    {EventProperty::MMOTION_RXRY, -1, -1, -1, -1, -1, -1, -1},
    {EventProperty::WHICH_BUTTON, 22, 22, 22, 22, 22, 22, 22},
    {EventProperty::MOUSE_WHEEL_DELTA, 11, 11, 11, 11, 11, 11, 11},
    {EventProperty::MOUSE_X, 0, 0, 33, 44, 44, 0, 0},
    {EventProperty::MOUSE_Y, 0, 0, 44, 55, 55, 0, 0},
    {EventProperty::MOUSE_XY, -1, -1, -1, -1, -1, -1, -1},
    {EventProperty::CLICK_ID, 11, 11, 11, 11, 11, 11, 11},
    {EventProperty::USER_DATA_1, 22, 22, 22, 22, 22, 22, 22},
    {EventProperty::USER_DATA_2, 33, 33, 33, 33, 33, 33, 33},
    {39, 11, 11, 11, 11, 11, 11, 11},
    {20, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1},
    {38, -1, -1, -1, -1, -1, -1, -1},
};

// Column order of GetIntCase; Expected relies on the two lists staying in step.
const int kTypes[] = {EventType::Active,        EventType::KeyDown,
                      EventType::MouseMotion,   EventType::MouseButtonDown,
                      EventType::MouseButtonUp, EventType::MouseWheel,
                      EventType::ButtonClick};

// Picks the column for kTypes[typeIndex]; typeIndex must lie in 0..6.
int Expected(const GetIntCase& c, int typeIndex) {
    const int row[] = {c.active, c.keyDown, c.motion, c.buttonDown, c.buttonUp, c.wheel, c.click};
    return row[typeIndex];
}

}  // namespace

// Example: MMOTION_X on a MouseMotion event reads the third value (33), on either button event the
// fourth (44), and on key, wheel, click or active events 0.
TEST(EventProperties, GetIntOverSelectorsAndTypes) {
    for (const GetIntCase& c : kGetIntCases) {
        for (int t = 0; t < 7; ++t) {
            Event e = Sample(kTypes[t]);
            EXPECT_EQ(e.GetInt(c.selector), Expected(c, t))
                << "selector " << c.selector << " type " << kTypes[t];
        }
    }
}

// SetInt writes exactly the slot GetInt reads (when GetInt reads a slot), and nothing else.
TEST(EventProperties, SetIntWritesTheSlotGetIntReads) {
    // The GetInt table also decides which selectors must write: a 0 or -1 expectation means no
    // slot is read, so SetInt must leave every data slot as it was.
    for (const GetIntCase& c : kGetIntCases) {
        for (int t = 0; t < 7; ++t) {
            Event e = Sample(kTypes[t]);
            Event before = e;
            e.SetInt(c.selector, 999);
            int expected = Expected(c, t);
            int changed = 0;
            // Counts the slots SetInt changed, so a write that lands in a second slot also fails.
            for (int i = 0; i < Event::kDataCount; ++i)
                if (e.GetData(i) != before.GetData(i)) ++changed;
            // A 0 here comes from a type that lacks the field (MOUSE_X on a KeyDown), not from a
            // slot that holds 0, since Sample puts no 0 in any slot.
            bool readsSlot = expected != -1 && !(expected == 0 && c.selector != EventProperty::KEY_UNICODE);
            if (c.selector == EventProperty::KEY_UNICODE) {
                // Reads data[6] (non-zero here), writes data[6].
                EXPECT_EQ(e.GetData(6), 999);
                EXPECT_EQ(changed, 1);
            } else if (readsSlot) {
                EXPECT_EQ(e.GetInt(c.selector), 999) << "selector " << c.selector << " type " << kTypes[t];
                EXPECT_EQ(changed, 1) << "selector " << c.selector << " type " << kTypes[t];
            } else {
                EXPECT_EQ(changed, 0) << "selector " << c.selector << " type " << kTypes[t];
            }
            // No selector may overwrite the event's type.
            EXPECT_EQ(e.GetType(), kTypes[t]);
        }
    }
}

// KEY_UNICODE returns the character slot when it is non-zero; at 0 it falls back to the key code
// in the fourth value, 97 here.
TEST(EventProperties, KeyUnicodeFallsBackToTheKeyCode) {
    Event withChar(EventType::KeyDown, 0, 1, 30, 97, 0, 'a');
    Event withoutChar(EventType::KeyDown, 0, 1, 30, 97, 0, 0);
    EXPECT_EQ(withChar.GetInt(EventProperty::KEY_UNICODE), 'a');
    EXPECT_EQ(withoutChar.GetInt(EventProperty::KEY_UNICODE), 97);
}

// GetPoint follows the same slot rules as GetInt: the XY selectors give (33, 44) for motion and
// (44, 55) for button events, and (0, 0) for types without a position. MMOTION_RXRY reads (55, 66)
// whatever the type, even for KeyDown. Scalar selectors and the unknown 77 give (0, 0).
TEST(EventProperties, GetPointOverSelectorsAndTypes) {
    struct Case {
        int type, selector;
        Point expected;
    } cases[] = {
        {EventType::MouseMotion, EventProperty::MOUSE_XY, {33, 44}},
        {EventType::MouseMotion, EventProperty::MMOTION_XY, {33, 44}},
        {EventType::MouseButtonDown, EventProperty::MOUSE_XY, {44, 55}},
        {EventType::MouseButtonUp, EventProperty::MMOTION_XY, {44, 55}},
        {EventType::KeyDown, EventProperty::MOUSE_XY, {0, 0}},
        {EventType::MouseWheel, EventProperty::MMOTION_XY, {0, 0}},
        {EventType::MouseMotion, EventProperty::MMOTION_RXRY, {55, 66}},
        {EventType::KeyDown, EventProperty::MMOTION_RXRY, {55, 66}},
        {EventType::MouseMotion, EventProperty::MOUSE_X, {0, 0}},
        {EventType::MouseMotion, EventProperty::CLICK_ID, {0, 0}},
        {EventType::MouseMotion, 77, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sample(c.type).GetPoint(c.selector), c.expected)
            << "type " << c.type << " selector " << c.selector;
}

// GetState reads the second value (22) for active, key and motion events, the third (33) for
// button events, and 0 for wheel, click and None. Only motion and button events count as mouse
// events; a wheel event does not.
TEST(EventRecord, StateAndMouseClassification) {
    struct Case {
        int type, state;
        bool mouse;
    } cases[] = {
        {EventType::Active, 22, false},       {EventType::KeyDown, 22, false},
        {EventType::KeyChar, 22, false},      {EventType::MouseMotion, 22, true},
        {EventType::MouseButtonDown, 33, true}, {EventType::MouseButtonUp, 33, true},
        {EventType::MouseWheel, 0, false},    {EventType::ButtonClick, 0, false},
        {EventType::None, 0, false},
    };
    for (const Case& c : cases) {
        Event e = Sample(c.type);
        EXPECT_EQ(e.GetState(), c.state) << "type " << c.type;
        EXPECT_EQ(e.isMouseEvent(), c.mouse) << "type " << c.type;
    }
}

// String indices 0 to 2 are stored and any other, 3 or -1, is ignored, as is data index 7.
// Changing one string after the copy makes the two unequal, so operator== compares the strings as
// well.
TEST(EventRecord, CopiesEveryFieldAndBoundsIndices) {
    Event e = Sample(EventType::ButtonClick);
    e.SetClaimed(true);
    e.SetString(0, L"zero");
    e.SetString(2, L"two");
    e.SetString(3, L"ignored");
    e.SetString(-1, L"ignored");
    e.SetData(7, 5);
    Event copy = e;
    EXPECT_TRUE(copy == e);
    EXPECT_TRUE(copy.IsClaimed());
    EXPECT_EQ(copy.GetString(0), L"zero");
    EXPECT_EQ(copy.GetString(1), L"");
    EXPECT_EQ(copy.GetString(2), L"two");
    EXPECT_EQ(copy.GetString(3), L"");
    EXPECT_EQ(copy.GetData(7), 0);
    copy.SetString(1, L"x");
    EXPECT_FALSE(copy == e);
}

// The buffer is overwritten after construction, so the text must be Exception's own copy. With no
// box given, GetBox returns -1, and a null text stays null.
TEST(ExceptionRecord, KeepsItsOwnCopyOfTheText) {
    char buffer[16];
    std::strcpy(buffer, "boom");
    pf::Exception e(buffer, pf::ExceptionType::User, pf::ExceptionBox::Always);
    std::strcpy(buffer, "gone");
    EXPECT_STREQ(e.GetText(), "boom");
    EXPECT_EQ(e.GetType(), 0);
    EXPECT_EQ(e.GetBox(), 1);
    pf::Exception quit(nullptr, pf::ExceptionType::Quit);
    EXPECT_EQ(quit.GetText(), nullptr);
    EXPECT_EQ(quit.GetBox(), -1);
}
