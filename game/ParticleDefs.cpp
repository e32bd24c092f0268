// The value curve, the registry and the random deviations of particle effects.
#include "game/ParticleDefs.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "shell/threads/Random.h"

// ---------------------------------------------------------------- value curve

ValueCurve::ValueCurve() {
    // A fresh curve holds two keys, both 0, at times 0 and 1, so Reset below marks it as not
    // animated until SetKey changes a key.
    keys[0.0f] = 0.0f;
    keys[1.0f] = 0.0f;
    Reset();
}

// Returns the first key time strictly after t, or 1.0 when no key follows; with keys {0, 0.4, 1},
// NextKey(0) is 0.4, NextKey(0.4) is 1 and NextKey(1) is 1.0.
float ValueCurve::NextKey(float t) const {
    auto it = keys.upper_bound(t);
    return it == keys.end() ? 1.0f : it->first;
}

void ValueCurve::Reset() {
    time = 0.0f;
    segmentStart = 0.0f;
    segmentEnd = NextKey(0.0f);
    value = keys[0.0f];
    // segmentEnd is above 0 by construction of NextKey.
    slope = (keys[segmentEnd] - value) / segmentEnd;
    // The offset scales dev by r / 10000; for example r = 5000 with dev 2 gives an offset of 1.0.
    const int r = pf::Rand() % 20000 - 10000;
    offset = float(r) * dev / 10000.0f;
    // Only a curve of exactly two keys with equal values is still; Advance returns at once for it,
    // so value keeps the first key's value.
    animated = !(keys.size() == 2 && keys.begin()->second == keys.rbegin()->second);
}

void ValueCurve::Advance(float d) {
    if (!animated) return;
    float remaining = d;
    // The loop spends d over as many segments as it spans, and stops once less than 0.001 is left
    // or the last segment has been reached.
    while (remaining > 0.001f && segmentStart < 1.0f) {
        float step = remaining;
        // On crossing a key, value snaps to that key's value and the next segment's slope is
        // taken. With keys {0:0, 0.5:1, 1:0}, time 0.4 and d 0.3, the first pass stops at 0.5 with
        // value 1 and slope -2, and the second adds 0.2 × -2, ending at value 0.6 and time 0.7.
        if (segmentEnd < time + remaining) {
            step = segmentEnd - time;
            time = segmentEnd;
            value = keys[segmentEnd];
            segmentStart = segmentEnd;
            segmentEnd = NextKey(segmentStart);
            // At the last key the segment is empty: the value stays where it is.
            slope = segmentEnd > segmentStart ? (keys[segmentEnd] - keys[segmentStart]) / (segmentEnd - segmentStart)
                                              : 0.0f;
        } else {
            value += step * slope;
            time += step;
        }
        remaining -= step;
    }
}

// ---------------------------------------------------------------- templates and registry

ParticleDef::ParticleDef() {
    // By default a particle's scale and alpha both stay at 1 for its whole life.
    scaleCurve.SetKey(0.0f, 1.0f);
    scaleCurve.SetKey(1.0f, 1.0f);
    scaleCurve.Reset();
    alphaCurve.SetKey(0.0f, 1.0f);
    alphaCurve.SetKey(1.0f, 1.0f);
    alphaCurve.Reset();
}

namespace {

std::map<int, std::unique_ptr<ParticleSystemDef>>& Definitions() {
    // The map is created on first use and never deleted; Clear only empties it.
    static auto* definitions = new std::map<int, std::unique_ptr<ParticleSystemDef>>();
    return *definitions;
}

}  // namespace

ParticleSystemDef& ParticleRegistry::Get(int id) {
    // Get creates an empty definition for an unknown id, so it never fails; Find never creates
    // one.
    std::unique_ptr<ParticleSystemDef>& slot = Definitions()[id];
    if (!slot) {
        slot = std::make_unique<ParticleSystemDef>();
        slot->id = id;
    }
    return *slot;
}

const ParticleSystemDef* ParticleRegistry::Find(int id) {
    auto it = Definitions().find(id);
    return it == Definitions().end() ? nullptr : it->second.get();
}

// Any reference or pointer taken earlier from Get or Find refers to a destroyed definition once
// this has run.
void ParticleRegistry::Clear() { Definitions().clear(); }

// ---------------------------------------------------------------- random deviations

int SaturatingInt(double v) {
    // NaN gives 0, values beyond the int range give its nearest end, and the rest truncate toward
    // zero, so 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int ParticleDev(int n) {
    if (n == 0) return 0;
    // 2 * n is formed in 64 bits so that it cannot overflow int. For n = 5 and a non-negative
    // draw, the range is 10 and the result runs from -5 to 4.
    const int64_t range = 2 * int64_t(n);
    return SaturatingInt(double(int64_t(pf::Rand()) % range - n));
}

float ParticleDevMilli(float f) {
    // The deviation is drawn in thousandths: f = 0.25 gives a range of 500, so results run from
    // -0.25 to 0.249. An f below 0.0005 truncates to a range of 0 and yields 0.
    const double thousandths = double(f) * 1000.0;
    const int64_t range = int64_t(SaturatingInt(2.0 * thousandths));
    if (range == 0) return 0.0f;
    return float((double(int64_t(pf::Rand()) % range) - thousandths) / 1000.0);
}
