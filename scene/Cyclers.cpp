/*
 * Modifiers that turn a progress fraction s into an actor's cel. Cycler2 interpolates from a
 * source cel to a destination cel, or indexes its parsed frame list. Cycler steps forward,
 * backward, ping-pong or at random through the anim's cels or its own frame list. It counts down
 * its loops and takes itself out of its parent when they are used up. Both work only on a client
 * that is an Actor with a ResAnim, and they hold what they change while setting cels.
 */
#include "scene/Cyclers.h"

#include <algorithm>
#include <climits>

#include "content/ResID.h"
#include "content/XmlData.h"
#include "scene/Actor.h"
#include "scene/FrameList.h"
#include "scene/ResAnim.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/threads/Random.h"

// The type check comes before the cast; the result is null for no client or for a client that is
// not an actor.
Actor* ClientActor(const Modifier& m) {
    Item* client = m.GetClient();
    return client && client->IsKindOf(TypeId::Actor) ? dynamic_cast<Actor*>(client) : nullptr;
}

namespace {
// An index into n entries from a fraction: trunc(s x n), kept inside 0 .. n - 1 (a
// shifted value below 0, or one that is not a number, gives 0).
int IndexInto(float s, int n) { return std::clamp(pf::TruncateToInt(double(s) * n), 0, n - 1); }
}  // namespace

// ---------------------------------------------------------------- Cycler2

void Cycler2::SetFrames(const char* text) {
    // Null or empty text leaves the list empty, and Action then interpolates instead.
    frames_.clear();
    if (text) ParseFrameList(text, frames_);
}

void Cycler2::Start() {
    Actor* client = ClientActor(*this);
    if (!client || !client->GetResAnim()) return;
    // -1 stands for the last cel: an anim of 8 cels gives 7.
    if (dest_ == -1) dest_ = client->GetResAnim()->GetNumCels() - 1;
}

void Cycler2::Action(float /*value*/, float s) {
    Actor* client = ClientActor(*this);
    if (!client || !client->GetResAnim()) return;
    my_intrusive_ptr<Actor> hold = KeepAlive(client);
    if (!frames_.empty()) {
        client->SetCel(frames_[IndexInto(s, static_cast<int>(frames_.size()))]);
    } else {
        // For example, with src 0, dest 7 and s 0.5 the value is 3.5, which truncates to cel 3.
        client->SetCel(pf::TruncateToInt((1.0f - s) * float(src_) + s * float(dest_)));
    }
}

// ---------------------------------------------------------------- Cycler

Cycler::Cycler(XmlData& element) : Modifier(element, L"Cycler") {
    // The defaults are one loop, cycling forward.
    element.GetInt(L"loops", loops_, 1);
    element.GetInt(L"cycleType", cycleType_, Forward);
    std::wstring frames;
    element.GetString(L"frames", frames, L"");
    if (!frames.empty()) ParseFrameList(pf::ToString(frames), frames_);
}

Cycler::Cycler(const Cycler& o)
    : Modifier(o), cycleType_(o.cycleType_), loops_(o.loops_), lastRandom_(o.lastRandom_), frames_(o.frames_) {}

// With a frame list, an index outside it shows nothing.
void Cycler::Show(Actor& client, int i) const {
    if (frames_.empty())
        client.SetCel(i);
    else if (i >= 0 && i < static_cast<int>(frames_.size()))
        client.SetCel(frames_[static_cast<size_t>(i)]);
}

// For example, loops 1 becomes 0 and answers false, so the default cycles exactly once; a count
// already at 0 or below also ends.
bool Cycler::LoopsLeftAfterOne() {
    // A count at the bottom of the int range stays there instead of wrapping.
    if (loops_ > INT_MIN) --loops_;
    return loops_ > 0;
}

// When loops remain, the cycle restarts; otherwise the given end frame is shown and the cycler
// finishes.
void Cycler::EndLoop(Actor& client, int lastFrame) {
    if (LoopsLeftAfterOne()) {
        Start();
        return;
    }
    Show(client, lastFrame);
    Finish();
}

void Cycler::Action(float value, float s) {
    // Any type outside Forward to Random, including one set through SetProperty, makes Action do
    // nothing.
    if (cycleType_ < Forward || cycleType_ > Random) return;
    Actor* client = ClientActor(*this);
    if (!client || !client->GetResAnim()) return;
    my_intrusive_ptr<Actor> holdClient = KeepAlive(client);
    my_intrusive_ptr<Cycler> holdSelf = KeepAlive(this);
    const int n = frames_.empty() ? client->GetResAnim()->GetNumCels() : static_cast<int>(frames_.size());
    if (n <= 0) return;
    // A shifted value below 0 (or not a number) starts at the first frame.
    const int e = std::max(0, pf::TruncateToInt(double(n) * s));
    switch (cycleType_) {
        case Forward:
            if (e < n)
                Show(*client, e);
            else
                EndLoop(*client, n - 1);
            break;
        case Backward:
            if (e < n)
                Show(*client, n - e - 1);
            else
                EndLoop(*client, 0);
            break;
        case PingPong:
            if (e < n)
                Show(*client, e);
            else if (static_cast<long long>(e) < 2LL * n)
                Show(*client, 2 * n - e - 1);
            else
                EndLoop(*client, 0);
            break;
        case Random:
            // Acts only once value reaches 1, so a value that is not a number does nothing. It
            // redraws until the index differs from the last one, so two draws in a row never
            // repeat.
            if (!(value >= 1.0f)) break;
            if (n > 1) {
                int r = 0;
                do {
                    r = pf::Rand() % n;
                } while (r == lastRandom_);
                lastRandom_ = r;
                Show(*client, r);
            } else {
                Show(*client, 0);
            }
            if (LoopsLeftAfterOne())
                Start();
            else
                Finish();
            break;
        default:
            break;
    }
}

// Holds itself, because RemoveModifier may drop the last other reference.
void Cycler::Finish() {
    my_intrusive_ptr<Cycler> hold = KeepAlive(this);
    Modifier::Finish();
    if (ModifiersParent* parent = GetParent()) parent->RemoveModifier(this);
}

// Only "loops" and "type" are taken, both parsed by WToI; any other name returns false.
bool Cycler::SetProperty(const std::wstring& name, const std::wstring& value) {
    const int v = WToI(value);
    if (name == L"loops") {
        loops_ = v;
    } else if (name == L"type") {
        cycleType_ = v;
    } else {
        return false;
    }
    return true;
}
