/*
 * Scrolls by moving the item inside its parent. Its content bounds are its own origin in root
 * space widened by its children, and ScrollTo positions it by a fraction of how far that content
 * overhangs the parent. GetClipRect reports the base clip shifted back by the scroll offset. Draw
 * clips all drawing to the parent's area.
 */
#include "widgets/ScrollItem.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "content/ResID.h"
#include "shell/display/Display.h"

ScrollItem::ScrollItem() { SetName(L"ScrollItem"); }

ScrollItem::~ScrollItem() = default;

// Starts from an empty rect at the item's origin, converted to root coordinates, and
// GetChildrenRect widens it to cover the children. The result is cached for CanScrollX and
// CanScrollY.
pf::Rect ScrollItem::UpdateContentBounds() {
    pf::Rect bounds = ConvertRectBetweenSpaces(this, pf::Rect(), CoordSelf, CoordRoot);
    GetChildrenRect(bounds, true);
    contentBounds_ = bounds;
    return contentBounds_;
}

// Only heights are compared. The call also refreshes the cached content bounds.
bool ScrollItem::IsScrollable() {
    Item* parent = GetParent();
    if (!parent) return false;
    UpdateContentBounds();
    return parent->GetHeight() < contentBounds_.height;
}

// Both tests use the bounds cached by the last UpdateContentBounds.
bool ScrollItem::CanScrollX() const { return GetClipRect().width < contentBounds_.width; }
bool ScrollItem::CanScrollY() const { return GetClipRect().height < contentBounds_.height; }

pf::Rect ScrollItem::GetClipRect() const {
    pf::Rect r = Item::GetClipRect();
    r.MoveRelative(pf::Point(-scrollOffset_.x, -scrollOffset_.y));
    return r;
}

// For example, content 500 high in a parent 200 high with a clip corner y of 0 and fy 0.5 gives a
// span of 300, a shift of 150 and an offset of -150. Fractions are not limited to 0..1, so values
// outside that range scroll past the ends.
void ScrollItem::ScrollTo(double fx, double fy) {
    UpdateContentBounds();
    Item* parent = GetParent();
    const int parentWidth = parent ? parent->GetWidth() : 0, parentHeight = parent ? parent->GetHeight() : 0;
    // In double: sizes at the int limits must not overflow the spans or the offset.
    const double dx = std::max(0.0, double(contentBounds_.width) - parentWidth);
    const double dy = std::max(0.0, double(contentBounds_.height) - parentHeight);
    const pf::Point corner = parent ? parent->GetClipRect().GetTopLeft() : pf::Point();
    // A fraction that is not a number scrolls nowhere; the offsets stay in int range.
    auto offset = [](int from, double span, double f) {
        const double shift = std::isfinite(f) ? std::trunc(std::clamp(span * f, -1e9, 1e9)) : 0.0;
        return int(std::clamp(from - shift, double(INT_MIN), double(INT_MAX)));
    };
    scrollOffset_ = pf::Point(offset(corner.x, dx, fx), offset(corner.y, dy, fy));
    SetPosition(scrollOffset_);
}

bool ScrollItem::SetProperty(const std::wstring& key, const std::wstring& value) {
    if (key == L"lineSize") {
        SetLineSize(WToI(value));
    } else if (key == L"pageSize") {
        SetPageSize(WToI(value));
    } else {
        return Item::SetProperty(key, value);
    }
    return true;
}

void ScrollItem::Draw(const RenderState& in) {
    if (Item* parent = GetParent(); parent && in.display) {
        const pf::Rect clip = ConvertRectBetweenSpaces(
            parent, pf::Rect(0, 0, parent->GetWidth(), parent->GetHeight()), CoordSelf, CoordRoot);
        in.display->SetClipRect(&clip);
    }
    Item::Draw(in);
    // The clip is reset to none after drawing, whether or not a clip was set above.
    if (in.display) in.display->SetClipRect(nullptr);
}
