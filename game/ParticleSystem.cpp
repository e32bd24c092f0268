/*
 * Runs one particle effect from a registered definition. Init copies the definition's forces and
 * timescale and builds a tree of linked instances. Update moves the state from New through
 * Emitting and EmissionOver to Finished, fires bursts on a timer and sends dead particles to a
 * pool that TakeParticle reuses first. Draw renders the instance's own particles directly, or,
 * when links exist, merges them with the linked instances' particles by priority through Collect.
 * ParticleRect is the scene item that hosts instances and feeds them its position and the elapsed
 * ticks on each Cycle.
 */
#include "game/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "scene/RootItem.h"
#include "shell/foundation/Log.h"
#include "shell/threads/Random.h"

// ---------------------------------------------------------------- instance

ParticleSystemInstance::~ParticleSystemInstance() {
    // A particle attached to a target item is that item's child, so both live and pooled particles
    // are detached from whatever parent holds them.
    for (const auto& p : live)
        if (Item* parent = p->GetParent()) parent->RemoveItem(p.get());
    for (const auto& p : pool)
        if (Item* parent = p->GetParent()) parent->RemoveItem(p.get());
}

void ParticleSystemInstance::Init(int id) {
    std::vector<int> path;
    // The budget caps the linked instances of the whole tree, not of one level; path holds the ids
    // of the current chain of ancestors.
    int budget = kMaxLinkedInstances;
    Init(id, path, budget);
}

void ParticleSystemInstance::Init(int id, std::vector<int>& path, int& budget) {
    defId = id;
    def = &ParticleRegistry::Get(id);
    // Each instance keeps its own copy of the forces and the timescale, which Emit and Update
    // read.
    std::copy(std::begin(def->forces), std::end(def->forces), std::begin(forces));
    timescale = def->timescale;
    linked.clear();
    path.push_back(id);
    for (const ParticleLink& link : def->links) {
        // Only ancestors are checked: a link back to one would recurse without end, while the same
        // system may still appear in separate branches.
        if (std::find(path.begin(), path.end(), link.id) != path.end()) {
            pf::DebugStream() << L"Particle system " << id << L" links system " << link.id
                              << L", which already contains it; the link is skipped";
            continue;
        }
        // When the budget runs out, the first skipped link logs and sets it to -1, so later links
        // at any depth stop without logging again.
        if (budget == 0) {
            pf::DebugStream() << L"Particle system " << path.front() << L" links more than " << kMaxLinkedInstances
                              << L" systems in all; the rest are skipped";
            budget = -1;
        }
        if (budget < 0) break;
        --budget;
        auto instance = std::make_unique<ParticleSystemInstance>();
        instance->Init(link.id, path, budget);
        linked.push_back(Linked{link.priority, std::move(instance)});
    }
    // Popping the id keeps later siblings from treating this system as their ancestor.
    path.pop_back();
}

void ParticleSystemInstance::SetPosition(int px, int py) {
    x = px;
    y = py;
    for (const Linked& l : linked) l.instance->SetPosition(px, py);
}

void ParticleSystemInstance::Update(int dtMs) {
    if (state == Finished || !def) return;
    // For example, timescale 0.5 and dtMs 33 give a step of 16.5 and a wholeStep of 16; the
    // integer timers move by wholeStep.
    const float step = timescale * float(dtMs);
    const int wholeStep = SaturatingInt(std::floor(double(step)));
    const int before = state;
    // The first update only starts emission: elapsed stays 0 and this frame's time is not added to
    // it.
    if (state == New) {
        state = Emitting;
        elapsed = 0;
    } else {
        elapsed = SaturatingInt(double(elapsed) + wholeStep);
    }
    // before is the state on entry, so the frame that moves the state to EmissionOver still checks
    // for a burst. A lifespan of 0 or less never ends emission.
    if (before == New || before == Emitting) {
        if (def->lifespan > 0 && def->lifespan < elapsed) state = EmissionOver;
        // Burst sets a fresh interval and the subtraction below then takes this frame's step off
        // it. For example, untilBurst 5 with step 16.5 bursts, and a new interval of 200 becomes
        // 184.
        if (float(untilBurst) < step) Burst();
        untilBurst = SaturatingInt(double(untilBurst) - wholeStep);
    }
    // The survivors are compacted in place and keep their order; a particle whose Update returns
    // true goes to the back of the pool.
    size_t kept = 0;
    for (size_t i = 0; i < live.size(); ++i) {
        my_intrusive_ptr<Particle>& p = live[i];
        if (p->Update(step)) {
            // A dead particle attached to a target stays its child, unseen, until reused.
            p->SetVisible(false);
            pool.push_back(std::move(p));
        } else {
            if (kept != i) live[kept] = std::move(p);
            ++kept;
        }
    }
    live.resize(kept);
    // The instance finishes only once emission is over and no particle is alive. After that Update
    // returns at once, so linked instances stop being updated as well.
    if (live.empty() && state == EmissionOver) state = Finished;
    // Linked instances get the raw dtMs and apply their own timescale.
    for (const Linked& l : linked) l.instance->Update(dtMs);
}

void ParticleSystemInstance::Burst() {
    // For example, emitRateBase 200 with emitRateDev 50 gives a next interval of 150 to 249.
    untilBurst = SaturatingInt(double(def->emitRateBase) + ParticleDev(def->emitRateDev));
    Emit(SaturatingInt(double(def->emitSizeBase) + ParticleDev(def->emitSizeDev)));
}

my_intrusive_ptr<Particle> ParticleSystemInstance::TakeParticle() {
    // Pooled particles are reused oldest first and keep any parent they already had.
    if (!pool.empty()) {
        my_intrusive_ptr<Particle> p = std::move(pool.front());
        pool.pop_front();
        p->SetVisible(true);
        return p;
    }
    // New particles are made only while the pool is empty and the live count is below poolSize (a
    // negative poolSize counts as 0). So while poolSize is unchanged, live and pooled particles
    // together never exceed it.
    if (live.size() >= size_t(std::max(def->poolSize, 0))) return nullptr;
    my_intrusive_ptr<Particle> p(new Particle());
    // The target is looked up once, when the particle is made; if it is not found, the particle
    // stays without a parent and the instance draws it.
    if (!def->target.empty() && CurrentRootItem) {
        if (Item* target = CurrentRootItem->FindItem(def->target)) target->AddItem(p.get());
    }
    return p;
}

int ParticleSystemInstance::NextPriority() {
    // Priorities are dealt from a shuffled deck of 0 to n-1, refilled once it is empty, so the
    // next n particles get distinct priorities; poolSize 4 deals 4 before the next reshuffle.
    if (priorities.empty()) {
        const int n = std::max(def->poolSize, 1);
        priorities.resize(size_t(n));
        for (int i = 0; i < n; ++i) priorities[size_t(i)] = i;
        // A Fisher-Yates shuffle: each position i swaps with a random position from 0 to i.
        for (int i = 1; i < n; ++i) std::swap(priorities[size_t(i)], priorities[pf::rand32b() % uint32_t(i + 1)]);
    }
    const int p = priorities.back();
    priorities.pop_back();
    return p;
}

void ParticleSystemInstance::Emit(int count) {
    constexpr float kRadians = 3.1415927f / 180.0f;
    for (int i = 0; i < count; ++i) {
        float ox = float(x), oy = float(y);
        const float speed = def->emitSpeedBase + ParticleDevMilli(def->emitSpeedDev);
        const float mulX = def->velocityMulBase.x + ParticleDevMilli(def->velocityMulDev.x);
        const float mulY = def->velocityMulBase.y + ParticleDevMilli(def->velocityMulDev.y);
        float vx = 0.0f, vy = 0.0f;
        float angle = 0.0f;
        bool directed = true;
        switch (def->emitterType) {
        case EmitterRadial:
        case EmitterCircle:
            angle = float(double(def->angleBase) + ParticleDev(def->angleDev));
            break;
        case EmitterRegular:
            // For example, emitPoints 4 and initialOffset 45 give angles 45, 135, 225 and 315 for
            // i = 0 to 3; i counts within this call only.
            angle = 360.0f / float(std::max(def->emitPoints, 1)) * float(i) + def->initialOffset;
            break;
        case EmitterRectangle:
            angle = def->velocityAngleBase + ParticleDevMilli(def->velocityAngleDev);
            break;
        default:
            // Other emitter types emit with zero velocity at the instance position.
            directed = false;
            break;
        }
        if (directed) {
            const float c = std::cos(angle * kRadians), s = std::sin(angle * kRadians);
            vx = speed * c * mulX;
            vy = speed * s * mulY;
            if (def->emitterType == EmitterRectangle) {
                // The offsets run from 0 to width and 0 to height inclusive; a negative size
                // counts as 0.
                ox += float(def->rect.x) + float(pf::Rand() % (int64_t(std::max(def->rect.width, 0)) + 1));
                oy += float(def->rect.y) + float(pf::Rand() % (int64_t(std::max(def->rect.height, 0)) + 1));
            } else if (def->radius > 0.0f) {
                // A circle emitter places the particle at a random distance up to radius, a radial
                // one at exactly radius, along the emission angle.
                const float d = def->emitterType == EmitterCircle ? float(pf::Rand()) / float(pf::kRandMax) * def->radius
                                                                  : def->radius;
                ox += c * d;
                oy += s * d;
            }
        }
        my_intrusive_ptr<Particle> p = TakeParticle();
        // Once no particle can be taken, the rest of this burst is dropped.
        if (!p) return;
        p->Init(def->particles[0], ox, oy, vx, vy);
        p->SetPriority(NextPriority());
        if (def->particles[0].isSprite)
            p->SetAnimation(def->animations.empty() ? def->animation
                                                    : def->animations[size_t(pf::Rand()) % def->animations.size()]);
        for (const ParticleForce& f : forces) p->ApplyForce(f);
        live.push_back(std::move(p));
    }
}

void ParticleSystemInstance::Collect(std::vector<Particle*>& out) const {
    std::vector<Particle*> own;
    own.reserve(live.size());
    // A particle attached to a target item is drawn by that item.
    for (const auto& p : live)
        if (!p->GetParent()) own.push_back(p.get());
    // The stable sort keeps particles of equal priority in their live order.
    std::stable_sort(own.begin(), own.end(),
                     [](const Particle* a, const Particle* b) { return a->GetPriority() < b->GetPriority(); });
    std::vector<size_t> at(linked.size());
    for (size_t k = 0; k < linked.size(); ++k) {
        // A link's priority is a fraction of poolSize: the linked particles go before the first
        // own particle whose priority reaches poolSize × p. With poolSize 10, p 0.3 and own
        // priorities {1, 2, 5, 8}, the threshold is 3, the insertion point is 2, and the linked
        // particles are drawn between priorities 2 and 5.
        const float p = linked[k].priority;
        if (p <= 0.0f) {
            at[k] = 0;
        } else if (p >= float(own.size())) {
            at[k] = own.size();
        } else {
            const int threshold = SaturatingInt(std::trunc(double(def->poolSize) * p));
            at[k] = size_t(std::find_if(own.begin(), own.end(),
                                        [threshold](const Particle* q) { return q->GetPriority() >= threshold; }) -
                           own.begin());
        }
    }
    // i runs up to own.size() inclusive so that links placed after the last particle are
    // collected; links at the same point keep their link order.
    for (size_t i = 0; i <= own.size(); ++i) {
        for (size_t k = 0; k < linked.size(); ++k)
            if (at[k] == i) linked[k].instance->Collect(out);
        if (i < own.size()) out.push_back(own[i]);
    }
}

void ParticleSystemInstance::Draw(const RenderState& in) {
    const RenderState copy = in;
    // Without links, live particles are drawn in live order, not sorted by priority.
    if (linked.empty()) {
        for (const auto& p : live)
            if (!p->GetParent()) p->Draw(copy);
        return;
    }
    std::vector<Particle*> all;
    Collect(all);
    for (Particle* p : all) p->Draw(copy);
}

// ---------------------------------------------------------------- host actor

ParticleRect::ParticleRect() {
    SetName(L"ParticleRect");
    // The first Cycle's dt counts from construction.
    lastTicks = GetTicks();
}

ParticleRect::~ParticleRect() = default;

void ParticleRect::SetSystem(int defId) {
    // Only key 0 is used. Init on an existing instance replaces its definition, forces, timescale
    // and links, but leaves its state, timers and particles as they were.
    std::unique_ptr<ParticleSystemInstance>& instance = instances[0];
    if (!instance) instance = std::make_unique<ParticleSystemInstance>();
    instance->Init(defId);
}

ParticleSystemInstance* ParticleRect::GetSystem() const {
    auto it = instances.find(0);
    return it == instances.end() ? nullptr : it->second.get();
}

void ParticleRect::Cycle() {
    const int now = GetTicks();
    // When the ticks stand still or go back, dt is 0 or less and no update runs.
    const int dt = SaturatingInt(double(now) - double(lastTicks));
    lastTicks = now;
    const pf::Point p = GetPosition();
    for (const auto& entry : instances) {
        entry.second->SetPosition(p.x, p.y);
        // lastTicks moves on even while the item is hidden, so hidden time is skipped, not caught
        // up.
        if (IsVisible() && dt > 0) entry.second->Update(dt);
    }
}

void ParticleRect::Draw(const RenderState& in) {
    if (!IsVisible()) return;
    for (const auto& entry : instances) entry.second->Draw(in);
}
