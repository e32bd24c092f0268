// Item transforms, point and rectangle conversions, clipping and drawing.
#include "scene/Actor.h"
#include "scene/Item.h"
#include "scene/ItemWalk.h"
#include "scene/RootItem.h"
#include "scene/ScreenSize.h"
#include "shell/display/Display.h"

using pf::MatrixT;
using pf::Point;
using pf::Rect;
using pf::VectorT3;

// Builds a pure translation from the float position, with a z offset of zero.
MatrixT Item::ComputeTransform() const {
    const pf::VectorT2 p = GetPositionF();
    return MatrixT::MakeTranslation(VectorT3(p.x, p.y, 0.0f));
}

// The matrix and its inverse are rebuilt together, and only while transformDirty_ is set, so they
// always match each other. Anything that moves the item must set that flag, or both stay stale.
const MatrixT& Item::GetTransform() const {
    if (transformDirty_) {
        local_ = ComputeTransform();
        inverse_ = local_.GetInverse();
        transformDirty_ = false;
    }
    return local_;
}

const MatrixT& Item::GetInverseTransform() const {
    // Called for its side effect of refreshing inverse_ when it is dirty.
    GetTransform();
    return inverse_;
}

// For example, with position (10, 5) and p (3, 3), the result is (13, 8) toward the parent and
// (-7, -2) away from it.
Point Item::ConvertPoint(const Point& p, bool toParent) const {
    const Point pos = GetPosition();
    return toParent ? p + pos : p - pos;
}

// Upward, the walk applies to-parent steps from `from` until it reaches `to`. Downward, it
// collects `to` and its ancestors below `from`, up to 32 of them, and applies from-parent steps
// outermost first. For example, for root > B > C, chain = [C, B], so B is applied and then C.
Point ConvertPointBetweenItems(Point p, const Item* from, const Item* to, bool upward) {
    if (!from || !to || from == to) return p;
    if (upward) {
        for (const Item* x = from; x && x != to; x = x->GetParent()) p = x->ConvertPoint(p, true);
        return p;
    }
    const Item* chain[32];
    int n = 0;
    for (const Item* x = to; x && x != from && n < 32; x = x->GetParent()) chain[n++] = x;
    while (n > 0) p = chain[--n]->ConvertPoint(p, false);
    return p;
}

namespace {
// An unknown space gives null, which ConvertPointBetweenItems treats as no conversion.
const Item* ItemForSpace(const Item* item, int space) {
    switch (space) {
        case CoordRoot: return CurrentRootItem.get();
        case CoordParent: return item ? item->GetParent() : nullptr;
        case CoordSelf: return item;
        default: return nullptr;
    }
}

// The scaled origin an actor subtracts from its rectangle; (0, 0) for other items.
Point ScaledOriginOf(const Item* x) {
    // The type test comes before the cast, and a failed cast still yields the zero point.
    if (!x->IsKindOf(TypeId::Actor)) return Point();
    const auto* actor = dynamic_cast<const Actor*>(x);
    return actor ? actor->GetScaledOrigin() : Point();
}
}  // namespace

Point ConvertPointBetweenSpaces(const Item* item, Point p, int from, int to) {
    const Item* a = ItemForSpace(item, from);
    const Item* b = ItemForSpace(item, to);
    if (a == b) return p;
    // The direction comes from the numeric order of the space constants: upward whenever to <
    // from.
    return ConvertPointBetweenItems(p, a, b, to < from);
}

Rect ConvertRectBetweenSpaces(const Item* item, Rect r, int from, int to) {
    // Only the position moves, because conversion is a translation; width and height are kept.
    r.SetPosition(ConvertPointBetweenSpaces(item, r.GetPosition(), from, to));
    return r;
}

Rect Item::GetRectInParent() const {
    Rect r = GetInternalRect();
    r.SetPosition(ConvertPointBetweenSpaces(this, r.GetPosition(), CoordSelf, CoordParent));
    return r;
}

namespace {
// The internal rectangle moved up the ancestors (less each actor's scaled origin); with
// stopAtActorParent the walk ends at the first item whose parent is an actor.
Rect RectUpTheTree(const Item* item, bool stopAtActorParent) {
    // Each step subtracts an actor's scaled origin and adds the position, starting with the item
    // itself. The early stop is taken after x's own step, when its parent reports HasSurface.
    Rect r = item->GetInternalRect();
    for (const Item* x = item; x; x = x->GetParent()) {
        r.MoveRelative(-ScaledOriginOf(x));
        r.MoveRelative(x->GetPosition());
        if (stopAtActorParent && x->GetParent() && x->GetParent()->HasSurface()) break;
    }
    return r;
}
}  // namespace

Rect Item::GetRectInRoot() const { return RectUpTheTree(this, false); }

Rect Item::GetRectInActorParent() const { return RectUpTheTree(this, true); }

Rect Item::GetChildrenRect(Rect& acc, bool recursive) const {
    for (size_t i = 0; i < children_.size(); ++i) {
        // The counted pointer keeps the child alive while its rectangle is measured. acc is grown
        // in place and also returned.
        my_intrusive_ptr<Item> c = children_[i];
        Rect r = c->GetRectInRoot();
        if (recursive) c->GetChildrenRect(r, true);
        acc.Union(r);
    }
    return acc;
}

Rect Item::calculateSubtreeRect() const {
    Rect r = GetInternalRect();
    for (const auto& c : children_) r.Union(c->calculateSubtreeRect());
    // The subtree union is shifted by the translation row of the transform. Its size is then
    // replaced by the item's own size times the diagonal scale.
    const MatrixT& m = GetTransform();
    r.x += static_cast<int>(m.m[3][0]);
    r.y += static_cast<int>(m.m[3][1]);
    r.width = static_cast<int>(static_cast<float>(GetWidth()) * m.m[0][0]);
    r.height = static_cast<int>(static_cast<float>(GetHeight()) * m.m[1][1]);
    return r;
}

Rect CalcUnionChildRect(const Item* item, bool recursive, bool includeHidden) {
    Rect u;
    // A null item gives an empty rectangle. Recursion passes includeHidden as true, so
    // grandchildren count whether visible or not.
    if (!item) return u;
    if (includeHidden || item->IsVisible()) u = item->GetRectInRoot();
    for (const auto& c : item->GetChildren()) {
        if (includeHidden || c->IsVisible()) u.Union(c->GetRectInRoot());
        if (recursive && !c->GetChildren().empty()) u.Union(CalcUnionChildRect(c.get(), true, true));
    }
    return u;
}

Rect Item::GetEffectiveClipRect() const {
    // Starts from the whole screen in root space and intersects it with every non-empty clip of
    // the item and its ancestors, each converted to root space. If there is none, it returns an
    // empty rectangle; otherwise the result is converted back into the item's own space.
    Rect acc(0, 0, GetGameScreenWidth(), GetGameScreenHeight());
    bool found = false;
    for (const Item* x = this; x; x = x->GetParent()) {
        const Rect clip = x->GetClipRect();
        if (clip.IsEmpty()) continue;
        acc.Intersection(ConvertRectBetweenSpaces(x, clip, CoordSelf, CoordRoot));
        found = true;
    }
    if (!found) return Rect();
    return ConvertRectBetweenSpaces(this, acc, CoordRoot, CoordSelf);
}

// p is in root space. An own clip rectangle takes precedence; otherwise an actor tests its
// internal rectangle, and other items pass. Every ancestor must then also accept the point.
bool Item::IsInClipRect(const Point& p) const {
    if (!clipRect_.IsEmpty()) {
        if (!clipRect_.PointIn(ConvertPointBetweenSpaces(this, p, CoordRoot, CoordSelf))) return false;
    } else if (IsKindOf(TypeId::Actor)) {
        if (!GetInternalRect().PointIn(ConvertPointBetweenSpaces(this, p, CoordRoot, CoordSelf)))
            return false;
    }
    return parent_ ? parent_->IsInClipRect(p) : true;
}

void Item::Draw(const RenderState& in) {
    if (childOrderDirty_) SortChildren();
    RenderState copy = in;
    // The own transform is composed ahead of the incoming world, so children draw in this item's
    // space.
    copy.world = GetTransform() * in.world;
    if (!eventManager_) ConnectEventManager();
    DrawChildren(copy);
}

void Item::DrawChildren(const RenderState& rs) {
    if (!rs.drawChildren) return;
    if (childOrderDirty_) SortChildren();
    if (!eventManager_) ConnectEventManager();
    // Hidden children are skipped, and each visible child receives the same state.
    WalkEntries(children_, false, false, [this](Item* c) { return IsChild(c); },
                [&rs](Item* c) {
                    if (c->IsVisible()) c->Draw(rs);
                    return false;
                });
}
