/*
 * Moves an item, its client, so that it follows the cursor, optionally held inside a confining
 * rectangle. The cursor comes from an installable source or, without one, from the mouse. Start
 * records the offset between the cursor and the client's position, and each later Cycle places the
 * client at the cursor less that offset. Calling Start before the first Cycle is what keeps the
 * grab point under the cursor.
 */
#include "scene/MoveWithCursor.h"

#include <algorithm>

#include "scene/Item.h"
#include "scene/ScreenSize.h"
#include "shell/app/Application.h"
#include "shell/foundation/TextHelpers.h"

namespace {
CursorPositionSource g_cursorSource = nullptr;

// a - b per coordinate, held at the int range: offsets and positions may lie anywhere in it.
pf::Point Difference(const pf::Point& a, const pf::Point& b) {
    // The difference is taken in 64 bits and then saturated, so a.x = INT_MAX and b.x = -1 gives
    // INT_MAX rather than wrapping negative.
    return pf::Point(pf::SaturateToInt(int64_t(a.x) - b.x), pf::SaturateToInt(int64_t(a.y) - b.y));
}
}  // namespace

void SetCursorPositionSource(CursorPositionSource source) { g_cursorSource = source; }

pf::Point GetCursorPosition() { return g_cursorSource ? g_cursorSource() : pf::GetMousePosition(); }

// The default confines cover the whole game screen.
MoveWithCursor::MoveWithCursor() : MoveWithCursor(pf::Rect(0, 0, GetGameScreenWidth(), GetGameScreenHeight())) {}

MoveWithCursor::MoveWithCursor(const pf::Rect& confines) : confines_(confines) { SetName(L"MoveWithCursor"); }

// The cursor is in root space; it is converted into the client's parent space, which is the space
// SetPosition works in.
pf::Point MoveWithCursor::CursorInParent(const Item& client) const {
    return ConvertPointBetweenSpaces(&client, GetCursorPosition(), CoordRoot, CoordParent);
}

void MoveWithCursor::Start() {
    Item* client = GetClient();
    if (!client) return;
    // With keepOffset_ false the offset is zero, so the client's position snaps to the cursor.
    offset_ = keepOffset_ ? Difference(CursorInParent(*client), client->GetPosition()) : pf::Point();
}

void MoveWithCursor::Cycle() {
    Item* client = GetClient();
    if (!client || !client->GetParent()) return;
    pf::Point p = Difference(CursorInParent(*client), offset_);
    if (useConfines_) {
        // Widened so confines at the edge of the int range cannot overflow.
        const long long right = static_cast<long long>(confines_.x) + confines_.width;
        const long long bottom = static_cast<long long>(confines_.y) + confines_.height;
        // For example, confines (0, 0, 100, 50) and p (120, -5) give (100, 0); the right and
        // bottom edges are inclusive.
        p.x = static_cast<int>(std::max<long long>(confines_.x, std::min<long long>(p.x, right)));
        p.y = static_cast<int>(std::max<long long>(confines_.y, std::min<long long>(p.y, bottom)));
    }
    client->SetPosition(p);
}

bool MoveWithCursor::SetProperty(const std::wstring& name, const std::wstring& value) {
    if (name == L"confines") {
        SetConfines(pf::ToRect(value));
    } else if (name == L"offset") {
        SetOffset(pf::ToPoint(value));
    } else {
        // An unknown name returns false, so the caller can handle it.
        return false;
    }
    return true;
}
