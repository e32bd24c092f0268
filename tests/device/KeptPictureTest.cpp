// A picture drawn scaled over a cleared back buffer (the display's letterbox) is kept
// once the same draw has come again over what it left, and the frames after it draw and
// show only what changed. Whatever happens between frames, every frame's pixels, and the
// frame the target shows, are those of a device drawing that frame first; the texels are
// kept only while keeping pays.
#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <random>

#include "shell/render/FrameScaler.h"
#include "shell/render/RasterSpans.h"
#include "tests/device/DeviceTestSupport.h"

namespace devtest {
namespace {

constexpr int kW = 230, kH = 120;  // the back buffer
constexpr int kPw = 80, kPh = 48;  // the picture, enlarged 2.5 times between bars

struct Frame {
    std::vector<uint32_t> texels;
    uint32_t clear = 0xFF000000u;
    float x = 15, y = 0, w = 200, h = 120;
    float sx = 0, sy = 0, sw = kPw, sh = kPh;  // the texels shown
    std::function<void(Rig&)> after;  // drawn over the picture
};

std::vector<uint32_t> Picture(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> t(size_t(kPw) * kPh);
    for (int y = 0; y < kPh; ++y)
        for (int x = 0; x < kPw; ++x)
            t[size_t(y) * kPw + x] = 0xFF000000u | uint32_t(x * 3) << 16 | uint32_t(y * 5) << 8 | (rng() & 63);
    return t;
}

void Upload(DeviceTexture* tex, const std::vector<uint32_t>& texels) {
    LockedRect lr;
    ASSERT_EQ(tex->LockRect(0, nullptr, 0, lr), DeviceResult::Ok);
    for (int y = 0; y < kPh; ++y)
        std::memcpy(lr.bits + y * lr.pitch, texels.data() + size_t(y) * kPw, size_t(kPw) * 4);
    tex->UnlockRect(0);
}

// The display's frame: a clear, the picture unblended and filtered, transparent texels
// dropped, then whatever comes after.
void Draw(Rig& rig, DeviceTexture* tex, const Frame& f) {
    Upload(tex, f.texels);
    rig.d().Clear(f.clear);
    SetDisplayStates(rig.d(), SampleLinear);
    SetBlend(rig.d(), false);
    rig.d().SetTexture(0, tex);
    ASSERT_EQ(DrawQuad(rig.d(), MakeQuad(f.x, f.y, f.w, f.h, f.sx, f.sy, f.sw, f.sh, kPw, kPh)), DeviceResult::Ok);
    rig.d().SetTexture(0, nullptr);
    if (f.after) f.after(rig);
}

// The frame drawn by a device that never drew before.
std::vector<uint32_t> Fresh(const Frame& f) {
    Rig rig(kW, kH, DeviceFormat::X8R8G8B8);
    auto tex = MakeTexture(rig.d(), kPw, kPh, f.texels);
    Draw(rig, tex.get(), f);
    return rig.Pixels();
}

void SetTexel(Frame& f, int x, int y, uint32_t c) {
    f.texels[size_t(std::clamp(y, 0, kPh - 1)) * kPw + size_t(std::clamp(x, 0, kPw - 1))] = c;
}

// The bytes of texels the back buffer's kept picture holds.
size_t KeptBytes(Rig& rig) {
    const auto bb = rig.d().GetBackBuffer();
    std::lock_guard<std::mutex> lock(bb->Guard());
    return bb->Kept().KeptBytes();
}

void Present(Rig& rig) {
    rig.d().EndScene();
    ASSERT_EQ(rig.d().Present(), DeviceResult::Ok);
    rig.d().BeginScene();
}

struct Step {
    const char* name;
    std::function<void(Frame&, Rig&)> change;  // the frame changed, or the device used between frames
    bool small;                                // only a small part is shown again
    bool present = true;
};

// The texels shown: the whole picture; a quarter of it enlarged 4 times, which puts the
// first texel each band of target columns reads last in a chunk of texels compared; or a
// part inside it (only the texels read are kept and compared).
enum class Shown { Whole, Quarter, Inside };

// The same frame twice more after a frame drawn whole: the second keeps the picture.
void Settle(std::vector<Step>& steps) {
    steps.push_back({"the same frame again", [](Frame&, Rig&) {}, false});
    steps.push_back({"and once more: kept from here", [](Frame&, Rig&) {}, false});
}

void RunSteps(const std::vector<Step>& steps, const char* paths, Shown shown = Shown::Whole) {
    Rig rig(kW, kH, DeviceFormat::X8R8G8B8);
    auto tex = MakeTexture(rig.d(), kPw, kPh, Picture(1));
    Frame frame;
    frame.texels = Picture(1);
    if (shown != Shown::Whole) {
        frame.sw = 50;
        frame.sh = 30;
    }
    if (shown == Shown::Inside) {
        frame.sx = 17;
        frame.sy = 9;
    }
    for (const Step& s : steps) {
        s.change(frame, rig);
        Draw(rig, tex.get(), frame);
        const std::vector<uint32_t> want = Fresh(frame);
        ASSERT_EQ(rig.Pixels(), want) << paths << ": " << s.name;
        if (!s.present) continue;
        Present(rig);
        ASSERT_EQ(rig.target.Frame(), want) << paths << ": " << s.name << " (as shown)";
        if (s.small) {
            EXPECT_LT(rig.target.LastCopied(), size_t(kW) * kH / 8) << paths << ": " << s.name;
        }
    }
}

TEST(KeptPicture, EveryFrameIsDrawnAndShownAsAFreshDeviceDrawsIt) {
    const auto transparent = [](Frame& f, int x, int y) { SetTexel(f, x, y, 0x00FF00FFu); };
    std::vector<Step> steps = {{"the first frame", [](Frame&, Rig&) {}, false}};
    Settle(steps);
    const std::vector<Step> changes = {
        {"nothing changed", [](Frame&, Rig&) {}, true},
        {"one texel in the middle", [](Frame& f, Rig&) { SetTexel(f, 40, 20, 0xFFFFFFFFu); }, true},
        {"the first texel", [](Frame& f, Rig&) { SetTexel(f, 0, 0, 0xFF00FF00u); }, true},
        {"the last texel", [](Frame& f, Rig&) { SetTexel(f, kPw - 1, kPh - 1, 0xFF0000FFu); }, true},
        {"texels read only by the first column of a band of target columns",
         [](Frame& f, Rig&) {
             for (int x : {15, 31, 47}) SetTexel(f, x, 12, 0xFFC0C0C0u);
         },
         true},
        {"texels read only by the last column of a band",
         [](Frame& f, Rig&) {
             for (int x : {16, 32, 48}) SetTexel(f, x, 14, 0xFF303030u);
         },
         true},
        {"texels on the right edge and the last row",
         [](Frame& f, Rig&) {
             SetTexel(f, kPw - 1, 17, 0xFF112233u);
             SetTexel(f, 33, kPh - 1, 0xFF445566u);
         },
         true},
        {"texels on the edges of the part shown, and just outside them",
         [](Frame& f, Rig&) {
             const int x0 = int(f.sx), y0 = int(f.sy), x1 = int(f.sx + f.sw), y1 = int(f.sy + f.sh);
             for (int k : {-1, 0}) {
                 SetTexel(f, x0 + k, y0 + 7, 0xFF102030u + uint32_t(k & 15));
                 SetTexel(f, x1 - 1 - k, y0 + 11, 0xFF405060u + uint32_t(k & 15));
                 SetTexel(f, x0 + 13, y0 + k, 0xFF708090u + uint32_t(k & 15));
                 SetTexel(f, x0 + 29, y1 - 1 - k, 0xFFA0B0C0u + uint32_t(k & 15));
             }
         },
         false},
        {"a block across bands",
         [](Frame& f, Rig&) {
             for (int y = 10; y < 16; ++y)
                 for (int x = 20; x < 60; ++x) SetTexel(f, x, y, 0xFF808000u + uint32_t(x));
         },
         false},
        {"a whole row", [](Frame& f, Rig&) { for (int x = 0; x < kPw; ++x) SetTexel(f, x, 30, 0xFF0A0B0Cu); }, false},
        {"texels made transparent: the clear shows there",
         [&](Frame& f, Rig&) {
             transparent(f, 5, 5);
             transparent(f, 6, 5);
         },
         true},
        {"every texel", [](Frame& f, Rig&) { f.texels = Picture(2); }, false},
        {"the clear's colour", [](Frame& f, Rig&) { f.clear = 0xFF203040u; }, false},
        {"the picture moved", [](Frame& f, Rig&) { f.x = 14; }, false},
        {"something drawn over the picture",
         [](Frame& f, Rig&) {
             f.after = [](Rig& r) {
                 SetDiffuseOnly(r.d());
                 const DeviceVertex v[4] = {{50, 50, 0, 0xFFFF0000u, 0, 0}, {70, 50, 0, 0xFFFF0000u, 0, 0},
                                            {50, 60, 0, 0xFFFF0000u, 0, 0}, {70, 60, 0, 0xFFFF0000u, 0, 0}};
                 ASSERT_EQ(r.d().DrawPrimitiveUP(PrimitiveKind::TriangleStrip, 2, v), DeviceResult::Ok);
             };
         },
         false},
        {"and gone the frame after", [](Frame& f, Rig&) { f.after = nullptr; }, false},
    };
    steps.insert(steps.end(), changes.begin(), changes.end());
    Settle(steps);
    const std::vector<Step> between = {
        {"a quiet frame again", [](Frame&, Rig&) {}, true},
        {"the back buffer written through a lock between frames",
         [](Frame&, Rig& r) {
             LockedRect lr;
             ASSERT_EQ(r.d().GetBackBuffer()->LockRect(nullptr, 0, lr), DeviceResult::Ok);
             for (int y = 0; y < kH; ++y) std::memset(lr.bits + y * lr.pitch, 0x5A, size_t(kW) * 4);
             r.d().GetBackBuffer()->UnlockRect();
         },
         false},
        {"two clears before the picture", [](Frame&, Rig& r) { r.d().Clear(0xFF0000FFu); }, false},
    };
    steps.insert(steps.end(), between.begin(), between.end());
    Settle(steps);
    const std::vector<Step> unshown = {
        {"a frame drawn and not shown", [](Frame& f, Rig&) { SetTexel(f, 70, 40, 0xFFABCDEFu); }, false, false},
        {"the one after it shown", [](Frame& f, Rig&) { SetTexel(f, 10, 10, 0xFFFEDCBAu); }, false},
        {"quiet once more", [](Frame&, Rig&) {}, true},
    };
    steps.insert(steps.end(), unshown.begin(), unshown.end());
    RunSteps(steps, "wide vectors");
    RunSteps(steps, "wide vectors, a quarter enlarged 4 times", Shown::Quarter);
    RunSteps(steps, "wide vectors, a part inside the picture", Shown::Inside);
    const bool wide = WideVectorSpans();
    UseWideVectorSpans(false);
    RunSteps(steps, "narrow vectors");
    UseWideVectorSpans(wide);
}

// Frames of a few random changes each (a scene at rest with something moving).
TEST(KeptPicture, RandomChangesMatchAFreshDevice) {
    std::mt19937 rng(77);
    std::vector<Step> steps = {{"the first frame", [](Frame&, Rig&) {}, false}};
    for (int i = 0; i < 40; ++i) {
        const unsigned seed = rng();
        steps.push_back({"random changes", [seed](Frame& f, Rig&) {
                             std::mt19937 r(seed);
                             for (int n = int(r() % 4); n > 0; --n) {
                                 const int w = 1 + int(r() % 9), h = 1 + int(r() % 5);
                                 const int x0 = int(r() % unsigned(kPw - w + 1)), y0 = int(r() % unsigned(kPh - h + 1));
                                 const uint32_t c = r() % 5 == 0 ? (r() & 0x00FFFFFFu) : (r() | 0xFF000000u);
                                 for (int y = y0; y < y0 + h; ++y)
                                     for (int x = x0; x < x0 + w; ++x) SetTexel(f, x, y, c);
                             }
                         },
                         false, rng() % 7 != 0});
    }
    RunSteps(steps, "random");
}

// What is kept, and when: nothing for a draw that never comes again over what it left
// (sprites drawn over it every frame), only the texels read once it does, and nothing
// again once frames stop paying for the copy (all of it changing, or no picture drawn).
TEST(KeptPicture, KeepsOnlyWhatPaysAndFreesTheRest) {
    Rig rig(kW, kH, DeviceFormat::X8R8G8B8);
    auto tex = MakeTexture(rig.d(), kPw, kPh, Picture(1));
    Frame f;
    f.texels = Picture(1);
    f.sx = 17;
    f.sy = 9;
    f.sw = 50;
    f.sh = 30;
    int n = 0;
    // Draws frame f and checks it against a fresh device's, drawn and shown; answers the
    // bytes kept after it.
    auto frame = [&](const char* what) -> size_t {
        ++n;
        Draw(rig, tex.get(), f);
        const std::vector<uint32_t> want = Fresh(f);
        EXPECT_EQ(rig.Pixels(), want) << what << ", frame " << n;
        Present(rig);
        EXPECT_EQ(rig.target.Frame(), want) << what << ", frame " << n << " (as shown)";
        return KeptBytes(rig);
    };
    const size_t all = size_t(kW) * kH;
    auto sprites = [](Rig& r) {
        SetDiffuseOnly(r.d());
        const DeviceVertex v[4] = {{90, 40, 0, 0xFF00FF00u, 0, 0}, {99, 40, 0, 0xFF00FF00u, 0, 0},
                                   {90, 47, 0, 0xFF00FF00u, 0, 0}, {99, 47, 0, 0xFF00FF00u, 0, 0}};
        ASSERT_EQ(r.d().DrawPrimitiveUP(PrimitiveKind::TriangleStrip, 2, v), DeviceResult::Ok);
    };

    // The same draw every frame with a sprite over it: never over what it left, never kept.
    f.after = sprites;
    for (int i = 0; i < 6; ++i) {
        SetTexel(f, 20 + i, 12, 0xFF000000u + uint32_t(i));
        EXPECT_EQ(frame("sprites over the picture"), 0u);
        EXPECT_EQ(rig.target.LastCopied(), all) << "sprites over the picture, frame " << n;
    }
    // Alone, it is kept the second time it comes over what it left: only the texels
    // read (the bilinear filter's neighbours included), not the whole picture.
    f.after = nullptr;
    EXPECT_EQ(frame("the sprite gone"), 0u);
    EXPECT_EQ(frame("the same draw over what it left"), 0u);
    const size_t part = frame("and again");
    EXPECT_GE(part, size_t(50) * 30 * 4);
    EXPECT_LE(part, size_t(52) * 32 * 4);
    EXPECT_LT(part, size_t(kPw) * kPh * 4 / 2);
    SetTexel(f, 30, 20, 0xFFFFFFFFu);
    EXPECT_EQ(frame("one texel changed"), part);
    EXPECT_LT(rig.target.LastCopied(), all / 8);
    // Texels outside the part shown change nothing on the screen.
    for (int x = 0; x < kPw; ++x) SetTexel(f, x, kPh - 1, 0xFF123456u);
    EXPECT_EQ(frame("texels outside the part"), part);
    EXPECT_EQ(rig.target.LastCopied(), 0u);

    // Full motion: every texel changes each frame. After two such frames the copy goes;
    // the frames are drawn whole, and keeping is tried again only after a wait.
    const std::vector<uint32_t> pictures[2] = {Picture(5), Picture(6)};
    int motion = 0;
    for (; motion < 2; ++motion) {
        f.texels = pictures[motion % 2];
        EXPECT_EQ(frame("full motion, compared"), motion < 1 ? part : 0u);
    }
    int keptFrames = 0;
    for (int i = 0; i < 2 * KeptPicture::kFirstWait; ++i, ++motion) {
        f.texels = pictures[motion % 2];
        keptFrames += frame("full motion, waiting") > 0 ? 1 : 0;
    }
    EXPECT_EQ(keptFrames, 1) << "kept again once after the first wait, given up at the next frame";
    EXPECT_EQ(KeptBytes(rig), 0u);
    // Still again: kept again after the wait.
    int quiet = 0;
    while (quiet < 4 * KeptPicture::kLongestWait && (KeptBytes(rig) == 0 || rig.target.LastCopied() != 0)) {
        frame("still again");
        ++quiet;
    }
    EXPECT_EQ(KeptBytes(rig), part);
    EXPECT_EQ(rig.target.LastCopied(), 0u);
    EXPECT_LE(quiet, 2 * KeptPicture::kFirstWait + 4) << "frames before still frames were kept again";

    // Something over the picture every third frame: the copy made after the two frames
    // between would go unused every time. It is made again only after waits that grow,
    // and once the picture is left alone it is kept again.
    int copies = 0;
    size_t was = KeptBytes(rig);
    for (int i = 0; i < 300; ++i) {
        f.after = i % 3 == 0 ? std::function<void(Rig&)>(sprites) : nullptr;
        const size_t now = frame(i % 3 == 0 ? "sprites every third frame, over it" : "sprites every third frame");
        copies += was == 0 && now > 0 ? 1 : 0;
        was = now;
    }
    EXPECT_LE(copies, 5) << "copies made in 300 frames, each dropped unused";
    f.after = nullptr;
    quiet = 0;
    while (quiet < 4 * KeptPicture::kLongestWait && (KeptBytes(rig) == 0 || rig.target.LastCopied() != 0)) {
        frame("left alone");
        ++quiet;
    }
    EXPECT_EQ(KeptBytes(rig), part);
    EXPECT_EQ(rig.target.LastCopied(), 0u);

    // Frames without the picture: its copy goes at the next clear.
    for (int i = 0; i < 2; ++i) {
        rig.d().Clear(0xFF000000u);
        sprites(rig);
        Present(rig);
    }
    EXPECT_EQ(KeptBytes(rig), 0u) << "a frame that drew no picture";
    // Keeping off: every frame drawn whole, nothing kept.
    rig.d().SetKeepPictures(false);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frame("keeping off"), 0u);
        EXPECT_EQ(rig.target.LastCopied(), all);
    }
}

// Draws of many shapes, each repeated long enough to be kept, with texels changed
// anywhere (inside the part read, just outside it, or far from it), the texture given
// up and made again between frames, and the addressing wrapping: each frame equals that
// of a device drawing it first.
TEST(KeptPicture, AnyDrawAndAnyChangeMatchAFreshDevice) {
    struct Shape {
        float x, y, w, h, sx, sy, sw, sh;
    };
    const Shape shapes[] = {
        {15, 0, 200, 120, 0, 0, kPw, kPh},          // the whole picture
        {15, 0, 200, 120, 17, 9, 50, 30},           // a part inside
        {15, 0, 200, 120, kPw, kPh, -kPw, -kPh},    // flipped both ways
        {15, 0, 200, 120, 60, 3, -41, 37},          // a part flipped across
        {10, 5, 210, 110, -12, -7, kPw + 25, kPh + 13},  // reading past every edge
        {0, 0, kW, kH, 70, 40, 30, 20},             // a part reaching past the corner
        {15, 0, 200, 120, 30, 20, 3, 2},            // a few texels enlarged a lot
    };
    for (const uint32_t address : {uint32_t(AddressClamp), uint32_t(AddressWrap)}) {
        Rig rig(kW, kH, DeviceFormat::X8R8G8B8);
        std::mt19937 rng(address * 1000 + 5);
        std::vector<uint32_t> texels = Picture(4);
        auto tex = MakeTexture(rig.d(), kPw, kPh, texels);
        int kept = 0;
        auto drawOn = [&](Rig& r, DeviceTexture* t, const Shape& s) {
            r.d().Clear(0xFF000000u);
            SetDisplayStates(r.d(), SampleLinear);
            r.d().SetTextureStageState(0, StageStateId::AddressU, address);
            r.d().SetTextureStageState(0, StageStateId::AddressV, address);
            SetBlend(r.d(), false);
            r.d().SetTexture(0, t);
            ASSERT_EQ(DrawQuad(r.d(), MakeQuad(s.x, s.y, s.w, s.h, s.sx, s.sy, s.sw, s.sh, kPw, kPh)), DeviceResult::Ok);
            r.d().SetTexture(0, nullptr);
        };
        for (int frame = 0; frame < 400; ++frame) {
            const Shape& s = shapes[(frame / 25) % (sizeof(shapes) / sizeof(shapes[0]))];
            if (frame % 25 > 2) {
                // A few texels changed: near the part read (on its edges and one out), or anywhere.
                const int x0 = int(std::floor(std::min(s.sx, s.sx + s.sw))), x1 = int(std::ceil(std::max(s.sx, s.sx + s.sw)));
                const int y0 = int(std::floor(std::min(s.sy, s.sy + s.sh))), y1 = int(std::ceil(std::max(s.sy, s.sy + s.sh)));
                for (int n = int(rng() % 4); n > 0; --n) {
                    int x = int(rng() % kPw), y = int(rng() % kPh);
                    switch (rng() % 4) {
                        case 0: x = x0 - 1 + int(rng() % 3); break;
                        case 1: x = x1 - 2 + int(rng() % 3); break;
                        case 2: y = y0 - 1 + int(rng() % 3); break;
                        default: y = y1 - 2 + int(rng() % 3); break;
                    }
                    x = std::clamp(x, 0, kPw - 1);
                    y = std::clamp(y, 0, kPh - 1);
                    texels[size_t(y) * kPw + size_t(x)] = rng() | 0xFF000000u;
                }
            }
            if (frame % 37 == 36) tex = MakeTexture(rig.d(), kPw, kPh, texels);  // given up, made again
            Upload(tex.get(), texels);
            drawOn(rig, tex.get(), s);
            Rig fresh(kW, kH, DeviceFormat::X8R8G8B8);
            auto freshTex = MakeTexture(fresh.d(), kPw, kPh, texels);
            drawOn(fresh, freshTex.get(), s);
            ASSERT_EQ(rig.Pixels(), fresh.Pixels()) << "frame " << frame << ", address " << address;
            Present(rig);
            ASSERT_EQ(rig.target.Frame(), fresh.Pixels()) << "frame " << frame << " as shown, address " << address;
            kept += KeptBytes(rig) > 0 ? 1 : 0;
        }
        // Wrapped texels are drawn by the span, never kept.
        if (address == AddressClamp) {
            EXPECT_GT(kept, 200) << "frames drawn from a kept picture";
        }
    }
}

// A part of a row written by the scaler is the whole row's, and nothing else is written.
TEST(KeptPicture, PartOfARowIsTheWholeRowsColumns) {
    std::vector<uint32_t> src = Picture(3);
    for (bool wide : {true, false}) {
        const bool was = WideVectorSpans();
        UseWideVectorSpans(wide);
        for (const auto& range : {std::pair{0, 200}, std::pair{64, 128}, std::pair{4, 9}, std::pair{3, 150},
                                  std::pair{196, 200}, std::pair{128, 131}}) {
            FrameScaler whole, part;
            whole.SetColumns(-20000, 26214, 200, kPw);
            part.SetColumns(-20000, 26214, 200, kPw);
            std::vector<uint32_t> all(200, 0), some(200, 0xDEADBEEFu);
            whole.Row(src.data(), kPw, kPh, 5 << 16 | 0x4000, all.data());
            part.Row(src.data(), kPw, kPh, 5 << 16 | 0x4000, some.data(), 0, 0, nullptr, range.first, range.second);
            for (int k = 0; k < 200; ++k) {
                const bool inside = k >= range.first && k < range.second;
                ASSERT_EQ(some[size_t(k)], inside ? all[size_t(k)] : 0xDEADBEEFu)
                    << "column " << k << " of " << range.first << ".." << range.second << (wide ? " wide" : " narrow");
            }
        }
        UseWideVectorSpans(was);
    }
}

}  // namespace
}  // namespace devtest
