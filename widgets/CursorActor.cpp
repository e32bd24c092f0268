/*
 * Keeps a software cursor on screen in place of the system one: while it is attached to a parent
 * the system cursor is hidden, and once detached it is shown again. The constructor adds an
 * unpausable clock handler and a MoveWithCursor modifier bounded by the game screen rectangle,
 * without keeping an offset, so the item tracks the pointer itself. HandleEvent shows or hides it
 * as the window's active state changes and on mouse motion, then hands every event on to Item.
 */
#include "widgets/CursorActor.h"

#include "widgets/WidgetServices.h"
#include "scene/ClockHandler.h"
#include "scene/MoveWithCursor.h"
#include "scene/ScreenSize.h"
#include "shell/app/Application.h"

CursorActor::CursorActor() {
    my_intrusive_ptr<ClockHandler> clock(new ClockHandler);
    clock->SetPausable(false);
    AddEventHandler(clock.get());
    my_intrusive_ptr<MoveWithCursor> follow(
        new MoveWithCursor(pf::Rect(0, 0, GetGameScreenWidth(), GetGameScreenHeight())));
    follow->SetKeepOffset(false);
    AddModifier(follow.get(), nullptr);
}

bool CursorActor::HandleEvent(const TreeState& state, pf::Event& e) {
    // When bit 1 of ACTIVE_STATE is set, the actor is visible only if ACTIVE_GAIN is exactly 1.
    // Any mouse motion makes it visible again, and every event still reaches Item::HandleEvent.
    if (e.GetType() == pf::EventType::Active && (e.GetInt(pf::EventProperty::ACTIVE_STATE) & 1) != 0) {
        SetVisible(e.GetInt(pf::EventProperty::ACTIVE_GAIN) == 1);
    } else if (e.GetType() == pf::EventType::MouseMotion) {
        SetVisible(true);
    }
    return Item::HandleEvent(state, e);
}

void CursorActor::OnAddedToParent(Item* parent) {
    pf::ShowSystemCursor(false);
    Item::OnAddedToParent(parent);
}

void CursorActor::OnRemovedFromParent(Item* parent) {
    pf::ShowSystemCursor(true);
    Item::OnRemovedFromParent(parent);
}
