// The back buffer's kept picture against the same device with keeping off, scene by scene,
// in rounds taken in turns. A frame is what the display does: a clear, a picture drawn
// scaled over it as the first draw (bilinear, blending off, alpha test on), perhaps
// sprites over it, and a present into memory (only the rectangles that changed when the
// device knows them). The scenes:
//   - the letterbox (the game's 800 x 600 picture onto a 1920 x 1080 screen) still, with
//     one sprite moving in the picture, and in full motion (every texel changes: two
//     pictures drawn in turn);
//   - a part of a large atlas (1100 x 1100 texels of 2048 x 2048) shrunken onto an
//     800 x 600 screen, with sprites of the atlas over it, without them, and with them
//     every third frame (the two frames between come over what the last one left).
// Keeping must never cost more than 1.05 times keeping off, and must keep its gains where
// the picture is still. The bytes of texels the kept picture holds are sampled after every
// frame: nothing is kept where keeping cannot pay. Each device kept on and its peer kept
// off draw the same frames, which must come out equal pixel for pixel, as presented, and
// show the scene, or no figure is printed.
//
//     build-bench/bench_kept_picture
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/common/InTurns.h"
#include "shell/foundation/Log.h"
#include "shell/render/PresentTarget.h"
#include "shell/render/SoftDevice.h"

namespace {

using namespace pf;

constexpr int kFrameW = 800, kFrameH = 600;  // the game's picture
constexpr int kAtlas = 2048, kAtlasPart = 1100, kAtlasFrom = 300;
constexpr int kSprites = 40, kSpriteSide = 48;

enum class Kind { Still, OneSprite, FullMotion, AtlasSprites, AtlasAlone, AtlasThird };

struct SceneInfo {
    Kind kind;
    const char* name;
};
constexpr SceneInfo kScenes[] = {
    {Kind::Still, "letterbox 800x600 -> 1920x1080, still"},
    {Kind::OneSprite, "letterbox, one 32x32 sprite moving in the picture"},
    {Kind::FullMotion, "letterbox, full motion (every texel changes)"},
    {Kind::AtlasSprites, "atlas 1100x1100 of 2048x2048 -> 800x600, 40 sprites over it"},
    {Kind::AtlasAlone, "atlas 1100x1100 of 2048x2048 -> 800x600 alone"},
    {Kind::AtlasThird, "atlas 1100x1100 of 2048x2048 -> 800x600, sprites every third frame"},
};

bool IsAtlas(Kind k) { return k == Kind::AtlasSprites || k == Kind::AtlasAlone || k == Kind::AtlasThird; }

// Smooth gradients with a fine pattern (a painted scene), `w` x `h`.
std::vector<uint32_t> Painting(int w, int h, uint32_t flip) {
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = (0xFF000000u | uint32_t(32 + x * 160 / w + ((x ^ y) & 15)) << 16 |
                                     uint32_t(48 + y * 128 / h) << 8 | uint32_t(96 + ((x * 3 + y * 5) & 31))) ^
                                    flip;
    return px;
}

void Upload(DeviceTexture* tex, const std::vector<uint32_t>& px, int w, int h) {
    LockedRect lr;
    if (tex->LockRect(0, nullptr, 0, lr) != DeviceResult::Ok) return;
    for (int y = 0; y < h; ++y) std::memcpy(lr.bits + y * lr.pitch, px.data() + size_t(y) * w, size_t(w) * 4);
    tex->UnlockRect(0);
}

// One scene on one device (keeping on or off).
struct Scene {
    Kind kind;
    MemoryPresentTarget target;
    std::unique_ptr<SoftDevice> device;
    my_intrusive_ptr<DeviceTexture> pictures[2];
    std::vector<uint32_t> base;  // the first picture's texels
    int screenW = 0, screenH = 0, frames = 0;
    float scale = 1, dx = 0, dy = 0;
    size_t keptMost = 0;         // the most bytes of texels kept after a frame
    int framesKept = 0;          // frames after which texels were kept

    Scene(Kind k, bool keep) : kind(k) {
        const bool atlas = IsAtlas(k);
        screenW = atlas ? kFrameW : 1920;
        screenH = atlas ? kFrameH : 1080;
        PresentParams p;
        p.width = screenW;
        p.height = screenH;
        p.backBufferFormat = DeviceFormat::X8R8G8B8;
        device = CreateSoftDevice(p, &target);
        if (!device) return;
        device->SetKeepPictures(keep);
        const int tw = atlas ? kAtlas : kFrameW, th = atlas ? kAtlas : kFrameH;
        base = Painting(tw, th, 0);
        for (int i = 0; i < (k == Kind::FullMotion ? 2 : 1); ++i) {
            if (device->CreateTexture(tw, th, 1, UsageNone, DeviceFormat::A8R8G8B8, MemoryPool::Managed, pictures[i]) !=
                DeviceResult::Ok)
                return;
            // The second picture one level off in every channel: every texel differs.
            Upload(pictures[i].get(), i == 0 ? base : Painting(tw, th, 0x00010101u), tw, th);
        }
        if (!atlas) {
            // The letterbox transform: the largest whole-picture scale, centred.
            scale = std::min(float(screenW) / kFrameW, float(screenH) / kFrameH);
            dx = std::floor((screenW - scale * kFrameW) * 0.5f);
            dy = std::floor((screenH - scale * kFrameH) * 0.5f);
        }
        Viewport vp;
        vp.width = screenW;
        vp.height = screenH;
        device->SetViewport(vp);
        const MatrixT proj(2.0f / screenW, 0, 0, 0, 0, 2.0f / screenH, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        const MatrixT view = MatrixT::MakeScaling(VectorT3(1, -1, 1)) *
                             MatrixT::MakeTranslation(VectorT3(-screenW * 0.5f - 0.5f, screenH * 0.5f + 0.5f, 0));
        device->SetTransform(TransformId::Projection, proj);
        device->SetTransform(TransformId::View, view);
        device->SetTransform(TransformId::World, MatrixT::MakeScaling(VectorT3(scale, scale, 1)) *
                                                     MatrixT::MakeTranslation(VectorT3(dx, dy, 0)));
        device->SetRenderState(RenderStateId::CullMode, CullNone);
        device->SetRenderState(RenderStateId::AlphaTestEnable, 1);
        device->SetRenderState(RenderStateId::AlphaRef, 1);
        device->SetRenderState(RenderStateId::AlphaFunc, CmpGreaterEqual);
        device->SetRenderState(RenderStateId::SrcBlend, BlendSrcAlpha);
        device->SetRenderState(RenderStateId::DestBlend, BlendInvSrcAlpha);
        device->SetTextureStageState(0, StageStateId::ColorOp, TopModulate);
        device->SetTextureStageState(0, StageStateId::ColorArg1, ArgTexture);
        device->SetTextureStageState(0, StageStateId::ColorArg2, ArgDiffuse);
        device->SetTextureStageState(0, StageStateId::AlphaOp, TopModulate);
        device->SetTextureStageState(0, StageStateId::AlphaArg1, ArgTexture);
        device->SetTextureStageState(0, StageStateId::AlphaArg2, ArgDiffuse);
        device->SetTextureStageState(0, StageStateId::AddressU, AddressClamp);
        device->SetTextureStageState(0, StageStateId::AddressV, AddressClamp);
        device->SetTextureStageState(0, StageStateId::MagFilter, SampleLinear);
        device->SetTextureStageState(0, StageStateId::MinFilter, SampleLinear);
    }

    bool Ready() const { return device && pictures[0] && (kind != Kind::FullMotion || pictures[1]); }

    static bool Quad(SoftDevice& d, float x, float y, float w, float h, float u0, float v0, float u1, float v1) {
        const DeviceVertex v[4] = {{x, y, 0, 0xFFFFFFFFu, u0, v0},
                                   {x + w, y, 0, 0xFFFFFFFFu, u1, v0},
                                   {x, y + h, 0, 0xFFFFFFFFu, u0, v1},
                                   {x + w, y + h, 0, 0xFFFFFFFFu, u1, v1}};
        return d.DrawPrimitiveUP(PrimitiveKind::TriangleStrip, 2, v) == DeviceResult::Ok;
    }

    // Where the moving sprite of the picture is in frame f.
    static void SpriteAt(int f, int& x, int& y) {
        x = 40 + (f * 7) % (kFrameW - 112);
        y = 30 + (f * 3) % (kFrameH - 92);
    }

    // The sprite moves: its last place gets the picture back, its new place the sprite.
    void MoveSprite() {
        LockedRect lr;
        if (pictures[0]->LockRect(0, nullptr, 0, lr) != DeviceResult::Ok) return;
        int x = 0, y = 0;
        if (frames > 0) {
            SpriteAt(frames - 1, x, y);
            for (int r = 0; r < 32; ++r)
                std::memcpy(lr.bits + (y + r) * lr.pitch + x * 4, base.data() + size_t(y + r) * kFrameW + x, 32 * 4);
        }
        SpriteAt(frames, x, y);
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c)
                reinterpret_cast<uint32_t*>(lr.bits + (y + r) * lr.pitch)[x + c] =
                    0xFF000000u | uint32_t(255 - r * 4) << 16 | uint32_t(c * 8) << 8 | uint32_t(frames & 255);
        pictures[0]->UnlockRect(0);
    }

    bool Frame() {
        SoftDevice& d = *device;
        if (kind == Kind::OneSprite) MoveSprite();
        bool ok = d.BeginScene() == DeviceResult::Ok && d.Clear(0xFF000000u) == DeviceResult::Ok;
        ok &= d.SetTexture(0, pictures[kind == Kind::FullMotion ? frames % 2 : 0].get()) == DeviceResult::Ok;
        d.SetRenderState(RenderStateId::AlphaBlendEnable, 0);
        if (IsAtlas(kind)) {
            const float a = float(kAtlasFrom) / kAtlas, b = float(kAtlasFrom + kAtlasPart) / kAtlas;
            ok &= Quad(d, 0, 0, float(screenW), float(screenH), a, a, b, b);
        } else {
            ok &= Quad(d, 0, 0, float(kFrameW), float(kFrameH), 0, 0, 1, 1);
        }
        if (kind == Kind::AtlasSprites || (kind == Kind::AtlasThird && frames % 3 == 0)) {
            // Sprites of the atlas, drawn 1:1 and blended, moving from frame to frame.
            d.SetRenderState(RenderStateId::AlphaBlendEnable, 1);
            for (int i = 0; i < kSprites; ++i) {
                const float x = float((i * 97 + frames * 5) % (screenW - kSpriteSide));
                const float y = float((i * 53 + frames * 2) % (screenH - kSpriteSide));
                const float u = float((i % 8) * 64) / kAtlas, v = float(1600 + (i / 8) * 64) / kAtlas;
                const float s = float(kSpriteSide) / kAtlas;
                ok &= Quad(d, x, y, kSpriteSide, kSpriteSide, u, v, u + s, v + s);
            }
        }
        ok &= d.EndScene() == DeviceResult::Ok && d.Present() == DeviceResult::Ok;
        ++frames;
        const auto bb = d.GetBackBuffer();
        std::lock_guard<std::mutex> lock(bb->Guard());
        const size_t kept = bb->Kept().KeptBytes();
        keptMost = std::max(keptMost, kept);
        framesKept += kept > 0 ? 1 : 0;
        benchmark::ClobberMemory();
        return ok;
    }

    // The frame as presented shows the scene: the picture's texel at sample points of the
    // screen (away from the sprites), the bars black.
    bool ShowsScene() const {
        const std::vector<uint32_t>& shown = target.Frame();
        if (shown.size() != size_t(screenW) * screenH) return false;
        int bad = 0;
        for (int gy = 1; gy < 8; ++gy)
            for (int gx = 1; gx < 8; ++gx) {
                // A texel of the part shown, and the screen pixel over its centre.
                const bool atlas = IsAtlas(kind);
                const int from = atlas ? kAtlasFrom : 0, w = atlas ? kAtlasPart : kFrameW, h = atlas ? kAtlasPart : kFrameH;
                const int tx = from + gx * w / 8, ty = from + gy * h / 8;
                const float sxScale = atlas ? float(screenW) / w : scale, syScale = atlas ? float(screenH) / h : scale;
                const int sx = int(dx + (float(tx - from) + 0.5f) * sxScale);
                const int sy = int(dy + (float(ty - from) + 0.5f) * syScale);
                const uint32_t want = base[size_t(ty) * (IsAtlas(kind) ? kAtlas : kFrameW) + tx];
                const uint32_t got = shown[size_t(sy) * screenW + sx];
                for (int k = 0; k < 3; ++k)
                    bad += std::abs(int((want >> (8 * k)) & 255) - int((got >> (8 * k)) & 255)) > 34 ? 1 : 0;
            }
        const bool bars = IsAtlas(kind) || ((shown[size_t(screenH / 2) * screenW] & 0xFFFFFFu) == 0 &&
                                            (shown[size_t(screenH / 2) * screenW + screenW - 1] & 0xFFFFFFu) == 0);
        // Sprites may cover a few sample points.
        return bars && bad <= (kind == Kind::AtlasSprites || kind == Kind::AtlasThird ? 3 * 49 / 2 : 3);
    }
};

uint64_t Checksum(const std::vector<uint32_t>& px) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : px) h = (h ^ p) * 1099511628211ull;
    return h;
}

}  // namespace

int main() {
    SetLogToStderr(false);
    constexpr int kFrames = 10, kRounds = 21, kWarmFrames = 40;
    constexpr double kGoal = 1.05;
    // Each way of a scene runs on two devices, made in the order on, off, off, on, each
    // drawing every other frame of a turn: where a device's buffers fall in memory moved
    // a scene's time by up to 6 % from one device to another alike.
    struct Pair {
        const SceneInfo* info;
        std::unique_ptr<Scene> on[2], off[2];
        size_t onEntry = 0, offEntry = 0;
    };
    std::vector<Pair> pairs;
    bool ok = true;
    for (const SceneInfo& info : kScenes) {
        Pair p{&info, {}, {}};
        p.on[0] = std::make_unique<Scene>(info.kind, true);
        p.off[0] = std::make_unique<Scene>(info.kind, false);
        p.off[1] = std::make_unique<Scene>(info.kind, false);
        p.on[1] = std::make_unique<Scene>(info.kind, true);
        for (int k = 0; k < 2; ++k) {
            if (!p.on[k]->Ready() || !p.off[k]->Ready()) {
                std::fprintf(stderr, "bench_kept_picture: no device or texture for %s\n", info.name);
                return 1;
            }
            for (int i = 0; i < kWarmFrames; ++i) ok &= p.on[k]->Frame() && p.off[k]->Frame();
        }
        pairs.push_back(std::move(p));
    }
    benchkit::InTurns turns;
    using M = benchkit::InTurns::Measure;
    for (Pair& p : pairs) {
        for (auto* way : {&p.on, &p.off}) {
            Scene* s[2] = {(*way)[0].get(), (*way)[1].get()};
            auto next = std::make_shared<int>(0);
            // A frame of each device untimed ahead of each turn: the turn measures the
            // scene, not the switch from the one before (its texels out of the caches).
            const size_t entry = turns.Add(std::string(p.info->name) + (way == &p.on ? ", keeping on" : ", keeping off"),
                                           kFrames, [&ok, s, next] { ok &= s[(*next)++ % 2]->Frame(); }, -1,
                                           [&ok, s] { ok &= s[0]->Frame() && s[1]->Frame(); });
            (way == &p.on ? p.onEntry : p.offEntry) = entry;
        }
    }
    turns.Run(kRounds);

    // The work was done, and done alike: each device kept on shows the scene, pixel for
    // pixel as its peer with keeping off.
    for (const Pair& p : pairs) {
        bool same = true, shows = true;
        for (int k = 0; k < 2; ++k) {
            same &= p.on[k]->frames == p.off[k]->frames && p.on[k]->target.Frame() == p.off[k]->target.Frame();
            shows &= p.on[k]->ShowsScene();
        }
        std::printf("%-70s %d frames each, frame checksum %016llx: %s\n", p.info->name, p.on[0]->frames,
                    static_cast<unsigned long long>(Checksum(p.on[0]->target.Frame())),
                    !same ? "DIFFERS between keeping on and off" : shows ? "right" : "WRONG (does not show the scene)");
        ok &= same && shows;
    }
    if (!ok) {
        std::fprintf(stderr, "bench_kept_picture: a frame failed or came out wrong\n");
        return 1;
    }
    std::printf("per frame, CPU (medians of %d rounds of %d frames in turns):\n", kRounds, kFrames);
    for (const Pair& p : pairs)
        std::printf("  %-70s on %.3f ms, off %.3f ms; texels kept: at most %.2f MB, after %d of %d frames\n",
                    p.info->name, turns.Median(p.onEntry, M::Process) * 1e3, turns.Median(p.offEntry, M::Process) * 1e3,
                    double(std::max(p.on[0]->keptMost, p.on[1]->keptMost)) / (1 << 20),
                    p.on[0]->framesKept + p.on[1]->framesKept, p.on[0]->frames + p.on[1]->frames);
    // The ratios, with the goal to two places (PrintRatio's line, its goal's form).
    for (const Pair& p : pairs) {
        const double r = turns.Ratio(p.onEntry, M::Process, p.offEntry, M::Process);
        std::printf("  %-70s %7.2f  (%.3f ms CPU (ours) over %.3f ms CPU (ours), medians of %d rounds in turns; "
                    "goal <= %.2f: %s)\n",
                    (std::string(p.info->name) + ": on / off").c_str(), r, turns.Median(p.onEntry, M::Process) * 1e3,
                    turns.Median(p.offEntry, M::Process) * 1e3, turns.Rounds(), kGoal, r <= kGoal ? "met" : "missed");
    }
    return 0;
}
