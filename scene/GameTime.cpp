/*
 * Pausable millisecond timer over the platform clock: Pause folds the running span into total_,
 * and GetTime adds the current span to it.
 */
#include "scene/GameTime.h"

#include "shell/threads/Clock.h"

namespace {
// Millisecond sums wrap like the platform clock instead of overflowing.
int Wrap(unsigned v) { return static_cast<int>(v); }
}  // namespace

void GameTime::Start() {
    if (running_) return;
    start_ = pf::NowMs();
    running_ = true;
}

void GameTime::Pause() {
    if (!running_) return;
    // Unsigned arithmetic wraps, so the span stays right even when the clock rolls over between
    // Start and Pause.
    total_ = Wrap(static_cast<unsigned>(total_) + static_cast<unsigned>(pf::NowMs()) -
                  static_cast<unsigned>(start_));
    running_ = false;
}

int GameTime::GetTime() const {
    if (!running_) return total_;
    return Wrap(static_cast<unsigned>(pf::NowMs()) + static_cast<unsigned>(total_) -
                static_cast<unsigned>(start_));
}
