/*
 * A draggable knob whose integer value_ in 0..length_ is also its pixel offset along one axis:
 * each change of value moves the knob by the same number of pixels. Dragging turns mouse motion
 * into a value change. GetValue and SetValue express the value as a fraction of length_. Callbacks
 * are copied before they are called, and cleanup drops all three.
 */
#include "widgets/SliderKnob.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "shell/foundation/TextHelpers.h"

SliderKnob::SliderKnob() = default;  // keeps the actor's name

SliderKnob::~SliderKnob() = default;

// For example, a value of 25 with a length of 100 gives 0.25. A length of 0 or less gives 0.
float SliderKnob::GetValue() const { return length_ > 0 ? float(double(value_) / double(length_)) : 0.0f; }

// NaN becomes 0, and the product is truncated: 0.5 of a length of 101 gives 50. Setting by
// fraction never calls onChange.
void SliderKnob::SetValue(float fraction) {
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(double(fraction), 0.0, 1.0);
    SetValueInt(int(std::max(length_, 0) * f), false);
}

void SliderKnob::SetValueInt(int v, bool notify) {
    const int old = value_;
    value_ = std::clamp(v, 0, std::max(length_, 0));
    // Nothing moves and no callback runs when the clamped value equals the old one. A negative
    // length clamps every value to 0.
    if (value_ == old) return;
    // In 64 bits: a knob near the end of the coordinate range stops at that end.
    const pf::Point p = GetPosition();
    const int64_t delta = int64_t(value_) - old;
    auto moved = [delta](int from) { return int(std::clamp<int64_t>(from + delta, INT32_MIN, INT32_MAX)); };
    SetPosition(horizontal_ ? pf::Point(moved(p.x), p.y) : pf::Point(p.x, moved(p.y)));
    if (notify) {
        // A copy: the callback may replace itself.
        const Callback call = onChange_;
        call();
    }
}

bool SliderKnob::SetProperty(const std::wstring& key, const std::wstring& value) {
    if (key == L"horizontal") {
        SetHorizontal(pf::ToBool(value));
        return true;
    }
    return Actor::SetProperty(key, value);
}

void SliderKnob::cleanup() {
    onChange_ = onDrop_ = onMouseDown_ = Callback();
    Item::cleanup();
}

bool SliderKnob::HandleEvent(const TreeState& state, pf::Event& e) {
    for (const Item* x = this; x; x = x->GetParent())
        if (!x->IsVisible() || !x->IsEnabled()) return Actor::HandleEvent(state, e);
    const int type = e.GetType();
    if (type == pf::EventType::MouseButtonDown && HitTest(state)) {
        dragging_ = true;
        const pf::Point mouse = e.GetPoint(pf::EventProperty::MOUSE_XY), at = GetPosition();
        grabX_ = int64_t(mouse.x) - at.x;
        grabY_ = int64_t(mouse.y) - at.y;
        const Callback call = onMouseDown_;  // the callback may replace itself
        call();
    } else if (type == pf::EventType::MouseButtonUp && dragging_) {
        dragging_ = false;
        const Callback call = onDrop_;  // the callback may replace itself
        call();
    } else if (type == pf::EventType::MouseMotion && dragging_) {
        const pf::Point mouse = e.GetPoint(pf::EventProperty::MOUSE_XY), at = GetPosition();
        // For example, with grabX_ 5, the knob at x 40 and the mouse at x 50, moved is 5. The
        // value rises by 5 and the knob moves to 45, which keeps the grab point under the mouse.
        // Motion on the other axis is ignored.
        const int64_t moved = horizontal_ ? int64_t(mouse.x) - grabX_ - at.x : int64_t(mouse.y) - grabY_ - at.y;
        SetValueInt(int(std::clamp<int64_t>(value_ + moved, INT32_MIN, INT32_MAX)), true);
    } else {
        return Actor::HandleEvent(state, e);
    }
    // Press, release and motion during a drag are all claimed.
    e.SetClaimed(true);
    return true;
}
