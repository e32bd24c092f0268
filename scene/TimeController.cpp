/*
 * Turns an item's tick count into a fraction of the current period, shapes it by the controller
 * type and an optional time shift, and passes it to a modifier's Action and to the callback. Init
 * sets period, type, loops and shift, and starts the cycle index afresh. The start time is taken
 * at the first step. Cycle and Update keep the controller, modifier and time source alive through
 * the step; UpdateHeld does not. Once the loop count is reached, the fraction stays at 1, done_ is
 * set and the modifier's Finish runs.
 */
#include "scene/TimeController.h"

#include "scene/Item.h"
#include "scene/Modifier.h"
#include "shell/foundation/Log.h"
#include "shell/threads/Random.h"

namespace {
// Only logs: the period is still stored, and Step reads a period of zero or less as a whole period
// per step.
void CheckPeriod(const TimeController& tc, int periodMs) {
    if (periodMs <= 0)
        pf::DebugStream() << L"TimeController '" << tc.GetName() << L"': period " << periodMs
                          << L" ms is not valid; each step counts as a whole period";
}
}  // namespace

TimeController* TimeController::Init(int periodMs, TimeControllerType type, int loops, TimeShift* shift) {
    CheckPeriod(*this, periodMs);
    period_ = periodMs;
    type_ = type;
    loops_ = loops;
    timeShift_ = shift;
    done_ = false;
    cycleIndex_ = -1;
    return this;
}

void TimeController::SetOwner(ModifiersParent* owner) { owner_ = owner; }

void TimeController::SetPeriod(int periodMs) {
    CheckPeriod(*this, periodMs);
    period_ = periodMs;
}

float TimeController::Cycle(Item* timeSource) { return timeSource ? Evaluate(nullptr, timeSource) : 0.0f; }

float TimeController::Update(Modifier* m) { return m ? Evaluate(m, m->GetClient()) : 0.0f; }

float TimeController::UpdateHeld(Modifier* m) { return m ? Step(m, m->GetClient()) : 0.0f; }

float TimeController::Evaluate(Modifier* m, Item* timeSource) {
    if (!timeSource) return 0.0f;
    // The Action, the callback and Finish may drop the pair from its runner, or the client
    // from the tree; all three stay alive until the step is over.
    my_intrusive_ptr<TimeController> self = KeepAlive(this);
    my_intrusive_ptr<Modifier> modifier = KeepAlive(m);
    my_intrusive_ptr<Item> source = KeepAlive(timeSource);
    return Step(m, timeSource);
}

float TimeController::Step(Modifier* m, Item* timeSource) {
    if (!timeSource) return 0.0f;
    // Unsigned ticks keep elapsed right across a wrap of the counter. A first tick of 0 leaves the
    // start unset until a later step.
    const unsigned now = static_cast<unsigned>(timeSource->GetTicks());
    if (startTime_ == 0) startTime_ = now;
    const unsigned elapsed = now - startTime_;

    unsigned cycle = 0;
    float fraction = 1.0f;
    if (period_ > 0) {
        const unsigned period = static_cast<unsigned>(period_);
        // Example: a period of 1000 and 2500 ms elapsed give cycle 2 and fraction 0.5.
        cycle = elapsed / period;
        fraction = static_cast<float>(elapsed % period) / static_cast<float>(period);
    } else if (loops_ > 0) {
        // A period of no length: all periods are over at the first step.
        cycle = static_cast<unsigned>(loops_);
    }

    bool finished = false;
    // With 3 loops the run ends at 3000 ms; loops of 0 or less never end it.
    if (loops_ > 0 && cycle >= static_cast<unsigned>(loops_)) {
        finished = true;
        fraction = 1.0f;
    }
    // cycleIndex_ starts at -1, so the first step counts as a new cycle.
    const bool newCycle = cycle != static_cast<unsigned>(cycleIndex_) && !finished;
    cycleIndex_ = static_cast<int>(cycle);

    float value = fraction;
    switch (type_) {
        case Backward: value = 1.0f - fraction; break;
        case Oscillate: value = fraction < 0.5f ? 2.0f * fraction : 2.0f * (1.0f - fraction); break;
        case Random:
            // One draw per cycle, between 0 and 32766/32767; the steps in between run no Action
            // and no callback.
            if (newCycle) value = static_cast<float>((pf::Rand() % 32767) / 32767.0);
            break;
        default: break;
    }

    float shifted = value;
    if (my_intrusive_ptr<TimeShift> shift = timeShift_)
        shifted = static_cast<float>(shift->Shift(static_cast<double>(value)));

    if (type_ != Random || newCycle) {
        if (m) m->Action(value, shifted);
        if (callback_) {
            // The callback is called through a copy, so it may replace callback_ while it runs.
            const TimeControllerCallback cb = callback_;
            cb(this, shifted, finished);
        }
    }
    if (finished) {
        done_ = true;
        if (m) m->Finish();
    }
    return shifted;
}
