/*
 * Shakes scene items by random offsets that fade as the modifier's value goes from 0 to 1.
 * PirnelsQuiverEffect records the enabled items and their start positions in Init, moves each one
 * per Action by a shake weighted down with distance from the centre, and puts them back in Finish.
 * BoardQuiverEffect shakes its client around the position saved in Start.
 */
#include <algorithm>
#include <cmath>

#include "game/GameModifiers.h"
#include "shell/threads/Random.h"

namespace {

// -0.5 .. 0.5 from one draw of the engine's generator.
float Shake() { return float(double(pf::Rand() % pf::kRandMax) / double(pf::kRandMax) - 0.5); }

}  // namespace

// startPositions_ and items_ stay parallel; null and disabled items are left out.
void PirnelsQuiverEffect::Init(float amplitude, const Item::ItemList& items, const pf::Point& centre) {
    amplitude_ = amplitude;
    centre_ = centre;
    for (const auto& item : items) {
        if (!item || !item->IsEnabled()) continue;
        startPositions_.push_back(item->GetPosition());
        items_.push_back(item);
    }
}

void PirnelsQuiverEffect::Action(float value, float) {
    if (!GetClient()) return;
    // For example, amplitude 10 at value 0.75 gives damping 0.25, so a full-weight item moves at
    // most 1.25 either way on each axis.
    const float damping = 1.0f - value;
    for (size_t k = 0; k < items_.size(); ++k) {
        const float dx = Shake() * amplitude_ * damping;
        const float dy = Shake() * amplitude_ * damping;
        const float sx = float(startPositions_[k].x), sy = float(startPositions_[k].y);
        const float ex = sx - float(centre_.x), ey = sy - float(centre_.y);
        const float distance = std::sqrt(ex * ex + ey * ey);
        // The weight falls linearly with distance: an item 135 from the centre moves at half
        // strength, and one at 270 or more does not move.
        const float weight = std::max(0.0f, 1.0f - distance / 270.0f);
        items_[k]->SetPositionF(pf::VectorT2(sx + weight * dx, sy + weight * dy));
    }
}

void PirnelsQuiverEffect::Finish() {
    if (GetClient())
        for (size_t k = 0; k < items_.size(); ++k) items_[k]->SetPosition(startPositions_[k]);
    Modifier::Finish();
}

void BoardQuiverEffect::Start() {
    Item* client = GetClient();
    if (!client) return;
    baseX_ = float(client->GetX());
    baseY_ = float(client->GetY());
}

void BoardQuiverEffect::Action(float value, float) {
    Item* client = GetClient();
    if (!client) return;
    const float damping = 1.0f - value;
    const float dx = amplitude_ * Shake() * damping;
    const float dy = damping * (amplitude_ * Shake());
    client->SetPositionF(pf::VectorT2(baseX_ + dx, baseY_ + dy));
}
