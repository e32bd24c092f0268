/*
 * Implements the software rendering device. It checks the present parameters, owns a back buffer
 * surface, keeps render, texture-stage and transform state in fixed arrays, and rasterises
 * triangle lists, strips and line lists into the current render target while holding that
 * surface's mutex. Device loss and failed creations or resets come only from an optional
 * DeviceFaults object, whose cooperative level is read on each draw, clear, present and reset.
 * Reset is refused while default-pool textures are alive; they are counted through a shared atomic
 * that is passed to each such texture when it is created. Present hands the back buffer to a
 * PresentTarget, sending only the changed rectangles when the surface can report them since the
 * last version shown. A clear of a whole 32-bit target is deferred as an owed fill, which the
 * first quad drawn over it may settle row by row.
 */
#include "shell/render/SoftDevice.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "shell/foundation/Log.h"
#include "shell/render/PresentTarget.h"

namespace pf {

namespace {

// Largest back buffer width or height that ValidParams accepts, on each axis separately.
constexpr int kMaxBackBuffer = 16384;

// Only these two 32-bit formats can be drawn into; ValidParams also accepts R5G6B5 for a back
// buffer, but that back buffer is drawn at X8R8G8B8.
bool IsRenderTargetFormat(DeviceFormat f) {
    return f == DeviceFormat::A8R8G8B8 || f == DeviceFormat::X8R8G8B8;
}

}  // namespace

// The array is indexed by the enum value, so its order must match RenderStateId; a value outside
// 0..Count-1 gives "unknown" rather than reading past the array.
const char* RenderStateName(RenderStateId state) {
    static const char* const names[] = {"AlphaBlendEnable", "SrcBlend", "DestBlend",
                                        "AlphaTestEnable", "AlphaRef", "AlphaFunc",
                                        "TextureFactor", "CullMode", "Lighting", "ZEnable",
                                        "ZWriteEnable"};
    const int i = int(state);
    return i >= 0 && i < int(RenderStateId::Count) ? names[i] : "unknown";
}

// Same rule as RenderStateName: the order must match StageStateId.
const char* StageStateName(StageStateId state) {
    static const char* const names[] = {"ColorOp", "ColorArg1", "ColorArg2", "AlphaOp",
                                        "AlphaArg1", "AlphaArg2", "MagFilter", "MinFilter",
                                        "MipFilter", "AddressU", "AddressV"};
    const int i = int(state);
    return i >= 0 && i < int(StageStateId::Count) ? names[i] : "unknown";
}

// ---------------------------------------------------------------------------------------
// DeviceFaults

void DeviceFaults::FailCreations(int n) {
    // Replaces any pending count instead of adding to it; n of 0 or less turns injected creation
    // failures off.
    std::lock_guard<std::mutex> lock(mutex_);
    creationFailures_ = n;
}
void DeviceFaults::FailResets(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    resetFailures_ = n;
}
void DeviceFaults::LoseDevice() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Written under the mutex, even though level_ is atomic, so it cannot interleave with the
    // read-then-write in AllowReset.
    level_ = DeviceResult::DeviceLost;
}
void DeviceFaults::AllowReset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a lost device moves on to not reset; called while the level is Ok, it does nothing.
    if (level_ == DeviceResult::DeviceLost) level_ = DeviceResult::DeviceNotReset;
}
// A lock-free read, so every draw and clear can check for loss without taking the mutex.
DeviceResult DeviceFaults::CooperativeLevel() const { return level_.load(); }
bool DeviceFaults::TakeCreationFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each true answer uses up one of the failures set by FailCreations: after FailCreations(2),
    // the first two calls answer true and the third answers false.
    if (creationFailures_ <= 0) return false;
    --creationFailures_;
    return true;
}
bool DeviceFaults::TakeResetFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (resetFailures_ <= 0) return false;
    --resetFailures_;
    return true;
}
void DeviceFaults::ResetSucceeded() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns the level to Ok from either loss state; SoftDevice::Reset calls it only after it has
    // already refused a DeviceLost level.
    level_ = DeviceResult::Ok;
}

// ---------------------------------------------------------------------------------------
// SoftDevice: states and resources

bool SoftDevice::ValidParams(const PresentParams& p) {
    // Width and height must lie in 1..16384, and the format must be A8R8G8B8, X8R8G8B8 or R5G6B5;
    // for example, 0 x 600 or 20000 x 10 is rejected.
    return p.width > 0 && p.height > 0 && p.width <= kMaxBackBuffer && p.height <= kMaxBackBuffer &&
           (IsRenderTargetFormat(p.backBufferFormat) || p.backBufferFormat == DeviceFormat::R5G6B5);
}

std::unique_ptr<SoftDevice> CreateSoftDevice(const PresentParams& params, PresentTarget* target,
                                             DeviceFaults* faults) {
    // The parameters are checked before an injected failure is taken, so bad parameters leave the
    // FailCreations count untouched.
    if (!SoftDevice::ValidParams(params)) {
        DebugStream() << "CreateSoftDevice: unsupported back buffer " << params.width << " x "
                      << params.height << " " << DeviceFormatName(params.backBufferFormat);
        return nullptr;
    }
    if (faults && faults->TakeCreationFailure()) {
        DebugStream() << "CreateSoftDevice: creation failed (injected)";
        return nullptr;
    }
    return std::make_unique<SoftDevice>(params, target, faults);
}

// defaultPoolCount_ is made here, before any texture exists, because CreateTexture shares this one
// counter with every default-pool texture.
SoftDevice::SoftDevice(const PresentParams& params, PresentTarget* target, DeviceFaults* faults)
    : target_(target), faults_(faults), defaultPoolCount_(std::make_shared<std::atomic<int>>(0)) {
    PresentParams p = params;
    if (!ValidParams(p)) {  // constructed directly with bad parameters: a 1 x 1 buffer
        p.width = p.height = 1;
        p.backBufferFormat = DeviceFormat::X8R8G8B8;
    }
    // The back buffer must exist before SetDefaultStates, which sizes the viewport from
    // renderTarget_.
    CreateBackBuffer(p);
    SetDefaultStates();
}

SoftDevice::~SoftDevice() = default;

bool SoftDevice::CreateBackBuffer(const PresentParams& params) {
    // params_ keeps the format that was asked for, so GetPresentParams still reports R5G6B5 even
    // though the surface itself is 32-bit.
    params_ = params;
    // A 16-bit back buffer is drawn at 32 bits.
    const DeviceFormat f = params.backBufferFormat == DeviceFormat::A8R8G8B8 ? DeviceFormat::A8R8G8B8
                                                                             : DeviceFormat::X8R8G8B8;
    backBuffer_ = new DeviceSurface(params.width, params.height, f, UsageRenderTarget, MemoryPool::Default);
    // A new surface has no shown version, so the next Present sends the whole frame.
    presentedVersion_ = 0;
    {
        std::lock_guard<std::mutex> lock(backBuffer_->Guard());
        // Starts as opaque black, written under the surface's guard.
        backBuffer_->Fill(0xFF000000u);
    }
    // Any render target set earlier goes back to the new back buffer.
    renderTarget_ = backBuffer_;
    return true;
}

void SoftDevice::SetDefaultStates() {
    // The transforms start as identity, and the combined matrix is rebuilt on the next draw.
    for (auto& m : transforms_) m.Identity();
    transformDirty_ = true;
    uint32_t* rs = renderStates_;
    rs[int(RenderStateId::AlphaBlendEnable)] = 0;
    rs[int(RenderStateId::SrcBlend)] = BlendOne;
    rs[int(RenderStateId::DestBlend)] = BlendZero;
    rs[int(RenderStateId::AlphaTestEnable)] = 0;
    rs[int(RenderStateId::AlphaRef)] = 0;
    rs[int(RenderStateId::AlphaFunc)] = CmpAlways;
    // Every channel at 0xFF.
    rs[int(RenderStateId::TextureFactor)] = 0xFFFFFFFFu;
    rs[int(RenderStateId::CullMode)] = CullCounterClockwise;
    rs[int(RenderStateId::Lighting)] = 1;
    rs[int(RenderStateId::ZEnable)] = 0;
    rs[int(RenderStateId::ZWriteEnable)] = 1;
    // Stage 0 modulates the texture colour with the current colour and selects the texture's
    // alpha; stages 1 to 7 are disabled.
    for (int s = 0; s < kStages; ++s) {
        uint32_t* ts = stageStates_[s];
        ts[int(StageStateId::ColorOp)] = s == 0 ? TopModulate : TopDisable;
        ts[int(StageStateId::ColorArg1)] = ArgTexture;
        ts[int(StageStateId::ColorArg2)] = ArgCurrent;
        ts[int(StageStateId::AlphaOp)] = s == 0 ? TopSelectArg1 : TopDisable;
        ts[int(StageStateId::AlphaArg1)] = ArgTexture;
        ts[int(StageStateId::AlphaArg2)] = ArgCurrent;
        ts[int(StageStateId::MagFilter)] = SamplePoint;
        ts[int(StageStateId::MinFilter)] = SamplePoint;
        ts[int(StageStateId::MipFilter)] = SampleNone;
        ts[int(StageStateId::AddressU)] = AddressWrap;
        ts[int(StageStateId::AddressV)] = AddressWrap;
        // Unbinds the texture of every stage, so after a reset the device holds no texture.
        textures_[s].reset();
    }
    // The viewport covers the whole render target, which after CreateBackBuffer is the back
    // buffer.
    viewport_ = Viewport();
    viewport_.width = renderTarget_->Width();
    viewport_.height = renderTarget_->Height();
    // Any open scene is closed, so BeginScene succeeds after a reset.
    inScene_ = false;
}

bool SoftDevice::IsLost() const {
    // Without a fault hook the device is never lost; DeviceNotReset also counts as lost, so
    // drawing stays skipped until Reset succeeds.
    return faults_ && faults_->CooperativeLevel() != DeviceResult::Ok;
}

DeviceResult SoftDevice::TestCooperativeLevel() {
    return faults_ ? faults_->CooperativeLevel() : DeviceResult::Ok;
}

DeviceResult SoftDevice::Reset(const PresentParams& params) {
    // The checks run in order: a still-lost device, then live default-pool textures, then the
    // parameters, then an injected failure. The injected failure is taken only by a call that
    // would otherwise succeed, and a failed reset leaves the level as it was.
    if (faults_ && faults_->CooperativeLevel() == DeviceResult::DeviceLost) return DeviceResult::DeviceLost;
    const int live = defaultPoolCount_->load();
    if (live > 0) {
        DebugStream() << "SoftDevice::Reset refused: " << live << " default-pool textures still exist";
        return DeviceResult::InvalidCall;
    }
    if (!ValidParams(params)) {
        DebugStream() << "SoftDevice::Reset: unsupported back buffer " << params.width << " x "
                      << params.height << " " << DeviceFormatName(params.backBufferFormat);
        return DeviceResult::InvalidCall;
    }
    if (faults_ && faults_->TakeResetFailure()) {
        DebugStream() << "SoftDevice::Reset failed (injected)";
        return DeviceResult::NotAvailable;
    }
    // The old back buffer and its picture are replaced, and every state returns to its default.
    CreateBackBuffer(params);
    SetDefaultStates();
    // The level goes back to Ok only here, so TestCooperativeLevel keeps answering DeviceNotReset
    // after a failed reset.
    if (faults_) faults_->ResetSucceeded();
    return DeviceResult::Ok;
}

DeviceResult SoftDevice::CreateTexture(int width, int height, int levels, uint32_t usage,
                                       DeviceFormat format, MemoryPool pool,
                                       my_intrusive_ptr<DeviceTexture>& out) {
    // out is cleared first, so it is null on every failure.
    out.reset();
    const DeviceCaps caps = GetCaps();
    // levels 0 asks for the whole chain, a format whose byte size is 0 is refused, and
    // render-target usage needs a 32-bit format; for example, 256 x 256 R5G6B5 with
    // UsageRenderTarget gives InvalidCall.
    if (width < 1 || height < 1 || width > caps.maxTextureWidth || height > caps.maxTextureHeight ||
        levels < 0 || DeviceFormatBytes(format) == 0 ||
        ((usage & UsageRenderTarget) && !IsRenderTargetFormat(format))) {
        DebugStream() << "SoftDevice::CreateTexture: unsupported texture " << width << " x " << height
                      << " " << DeviceFormatName(format) << " levels " << levels << " usage " << usage;
        return DeviceResult::InvalidCall;
    }
    try {
        // Default-pool textures get the shared counter that Reset checks; textures in other pools
        // get null and are not counted.
        out = new DeviceTexture(width, height, levels, usage, format, pool,
                                pool == MemoryPool::Default ? defaultPoolCount_ : nullptr);
    } catch (const std::bad_alloc&) {
        DebugStream() << "SoftDevice::CreateTexture: out of memory for " << width << " x " << height;
        return DeviceResult::OutOfMemory;
    }
    return DeviceResult::Ok;
}

DeviceResult SoftDevice::SetRenderTarget(DeviceSurface* target) {
    // The surface must have been made with render-target usage and be 32-bit, so R5G6B5 surfaces
    // are refused.
    if (!target || !(target->Desc().usage & UsageRenderTarget) || !IsRenderTargetFormat(target->Format())) {
        DebugStream() << "SoftDevice::SetRenderTarget: not a render target";
        return DeviceResult::InvalidCall;
    }
    renderTarget_ = target;
    // The viewport is reset to the whole new target, replacing any earlier SetViewport.
    viewport_ = Viewport();
    viewport_.width = target->Width();
    viewport_.height = target->Height();
    return DeviceResult::Ok;
}

DeviceResult SoftDevice::SetViewport(const Viewport& vp) {
    // An empty viewport is kept: nothing is drawn or cleared until the next one.
    if (vp.width < 0 || vp.height < 0) {
        DebugStream() << "SoftDevice::SetViewport: negative viewport " << vp.width << " x " << vp.height;
        return DeviceResult::InvalidCall;
    }
    // There is no bound check against the render target here; Scissor clips at draw and clear
    // time.
    viewport_ = vp;
    return DeviceResult::Ok;
}

DeviceResult SoftDevice::SetTransform(TransformId which, const MatrixT& m) {
    const int i = int(which);
    // An out-of-range id is refused without touching the stored matrices.
    if (i < 0 || i >= int(TransformId::Count)) return DeviceResult::InvalidCall;
    transforms_[i] = m;
    // Marks the World * View * Projection product as stale; DrawPrimitiveUP rebuilds it once after
    // any number of changes.
    transformDirty_ = true;
    return DeviceResult::Ok;
}

MatrixT SoftDevice::GetTransform(TransformId which) const {
    const int i = int(which);
    // An out-of-range id reads as identity.
    return i >= 0 && i < int(TransformId::Count) ? transforms_[i] : MatrixT::MakeIdentity();
}

DeviceResult SoftDevice::SetRenderState(RenderStateId state, uint32_t value) {
    const int i = int(state);
    if (i < 0 || i >= int(RenderStateId::Count)) return DeviceResult::InvalidCall;
    renderStates_[i] = value;
    return DeviceResult::Ok;
}

uint32_t SoftDevice::GetRenderState(RenderStateId state) const {
    const int i = int(state);
    // An unknown state reads as 0.
    return i >= 0 && i < int(RenderStateId::Count) ? renderStates_[i] : 0;
}

DeviceResult SoftDevice::SetTextureStageState(int stage, StageStateId state, uint32_t value) {
    const int i = int(state);
    // All 8 stages are stored, though DrawPrimitiveUP reads only stages 0 and 1.
    if (stage < 0 || stage >= kStages || i < 0 || i >= int(StageStateId::Count)) return DeviceResult::InvalidCall;
    stageStates_[stage][i] = value;
    return DeviceResult::Ok;
}

uint32_t SoftDevice::GetTextureStageState(int stage, StageStateId state) const {
    const int i = int(state);
    if (stage < 0 || stage >= kStages || i < 0 || i >= int(StageStateId::Count)) return 0;
    return stageStates_[stage][i];
}

DeviceResult SoftDevice::SetTexture(int stage, DeviceTexture* texture) {
    if (stage < 0 || stage >= kStages) return DeviceResult::InvalidCall;
    if (textures_[stage].get() != texture) textures_[stage] = texture;  // spares two counted updates
    return DeviceResult::Ok;
}

DeviceTexture* SoftDevice::GetTexture(int stage) const {
    return stage >= 0 && stage < kStages ? textures_[stage].get() : nullptr;
}

DeviceResult SoftDevice::BeginScene() {
    // Nested scenes are refused; a reset also clears inScene_.
    if (inScene_) {
        DebugStream() << "SoftDevice::BeginScene: a scene is already begun";
        return DeviceResult::InvalidCall;
    }
    inScene_ = true;
    return DeviceResult::Ok;
}

DeviceResult SoftDevice::EndScene() {
    if (!inScene_) {
        DebugStream() << "SoftDevice::EndScene: no scene is begun";
        return DeviceResult::InvalidCall;
    }
    inScene_ = false;
    return DeviceResult::Ok;
}

// ---------------------------------------------------------------------------------------
// SoftDevice: drawing

bool SoftDevice::Scissor(int& x0, int& y0, int& x1, int& y1) const {
    // Clamps the viewport to the render target, summing the right and bottom edges in 64 bits so
    // that a huge x + width cannot overflow. For example, a viewport at x -10 with width 100 on a
    // 64-wide target gives x0 0 and x1 64; an empty result answers false.
    x0 = std::max(viewport_.x, 0);
    y0 = std::max(viewport_.y, 0);
    x1 = int(std::min<int64_t>(int64_t(viewport_.x) + viewport_.width, renderTarget_->Width()));
    y1 = int(std::min<int64_t>(int64_t(viewport_.y) + viewport_.height, renderTarget_->Height()));
    return x0 < x1 && y0 < y1;
}

DeviceResult SoftDevice::Clear(uint32_t argb) {
    // A lost device drops the clear and still answers Ok.
    if (IsLost()) return DeviceResult::Ok;
    DeviceSurface* rt = renderTarget_.get();
    // Refused when this thread already holds the target's guard, because taking a std::mutex again
    // below on the same thread is not allowed.
    if (rt->HeldByThisThread()) {
        DebugStream() << "SoftDevice::Clear refused: the render target is locked by this thread";
        return DeviceResult::InvalidCall;
    }
    int x0, y0, x1, y1;
    if (!Scissor(x0, y0, x1, y1)) return DeviceResult::Ok;
    // X8 targets always store alpha 0xFF; for example, 0x00336699 is stored as 0xFF336699.
    if (rt->Format() == DeviceFormat::X8R8G8B8) argb |= 0xFF000000u;
    std::lock_guard<std::mutex> lock(rt->Guard());
    // Only a viewport covering the whole target of 4-byte pixels is deferred; a partial clear is
    // written at once.
    if (x0 == 0 && y0 == 0 && x1 == rt->Width() && y1 == rt->Height() && DeviceFormatBytes(rt->Format()) == 4) {
        // The whole target: written when its pixels are next reached, or row by row
        // under a rectangle drawn first (a full-screen picture drawn over the clear).
        rt->OweFill(argb);
        return DeviceResult::Ok;
    }
    // Pixels are filled as 32-bit wide characters: the C library's wmemset is as fast as
    // its memset, whatever the colour. Whole rows are one block.
    static_assert(sizeof(wchar_t) == sizeof(uint32_t), "wmemset fills 32-bit pixels");
    const size_t rowPixels = size_t(x1 - x0);
    const wchar_t fill = wchar_t(argb);
    // When one clipped row equals the pitch, the rows are contiguous and the whole rectangle is
    // one call; for example, 640 pixels at a pitch of 2560 bytes.
    if (rowPixels * 4 == size_t(rt->Pitch())) {
        std::wmemset(reinterpret_cast<wchar_t*>(rt->Bits() + size_t(y0) * rt->Pitch()), fill, rowPixels * size_t(y1 - y0));
    } else {
        // Otherwise each row starts at its pitch offset plus x0 pixels.
        for (int y = y0; y < y1; ++y)
            std::wmemset(reinterpret_cast<wchar_t*>(rt->Bits() + size_t(y) * rt->Pitch()) + x0, fill, rowPixels);
    }
    rt->Touch();
    return DeviceResult::Ok;
}

DeviceResult SoftDevice::DrawPrimitiveUP(PrimitiveKind kind, int primitiveCount,
                                         const DeviceVertex* vertices) {
    // Checked before the counts, so a draw outside a scene is refused even when it is empty.
    if (!inScene_) {
        DebugStream() << "SoftDevice::DrawPrimitiveUP outside BeginScene/EndScene";
        return DeviceResult::InvalidCall;
    }
    if (primitiveCount <= 0 || !vertices) {
        DebugStream() << "SoftDevice::DrawPrimitiveUP: no primitives";
        return DeviceResult::InvalidCall;
    }
    // Vertices read per kind: 10 triangles in a list read 30 vertices, 10 in a strip read 12, and
    // 10 lines read 20.
    int vertexCount = 0;
    switch (kind) {
        case PrimitiveKind::TriangleList: vertexCount = primitiveCount * 3; break;
        case PrimitiveKind::TriangleStrip: vertexCount = primitiveCount + 2; break;
        case PrimitiveKind::LineList: vertexCount = primitiveCount * 2; break;
        default:
            DebugStream() << "SoftDevice::DrawPrimitiveUP: unknown primitive kind";
            return DeviceResult::InvalidCall;
    }
    // Loss is checked after validation, so bad calls are still refused while lost, and valid ones
    // do nothing.
    if (IsLost()) return DeviceResult::Ok;

    // A snapshot of the states the rasteriser uses: the colour and alpha ops of stages 0 and 1,
    // the sampling of stage 0, the alpha test and the blend.
    PixelPipeline p;
    const uint32_t* rs = renderStates_;
    const uint32_t(*ts)[int(StageStateId::Count)] = stageStates_;
    for (int s = 0; s < 2; ++s) {
        p.op[s][0] = ts[s][int(StageStateId::ColorOp)];
        p.arg1[s][0] = ts[s][int(StageStateId::ColorArg1)];
        p.arg2[s][0] = ts[s][int(StageStateId::ColorArg2)];
        p.op[s][1] = ts[s][int(StageStateId::AlphaOp)];
        p.arg1[s][1] = ts[s][int(StageStateId::AlphaArg1)];
        p.arg2[s][1] = ts[s][int(StageStateId::AlphaArg2)];
    }
    p.magFilter = ts[0][int(StageStateId::MagFilter)];
    p.minFilter = ts[0][int(StageStateId::MinFilter)];
    p.addressU = ts[0][int(StageStateId::AddressU)];
    p.addressV = ts[0][int(StageStateId::AddressV)];
    p.textureFactor = rs[int(RenderStateId::TextureFactor)];
    p.alphaTest = rs[int(RenderStateId::AlphaTestEnable)] != 0;
    p.alphaFunc = rs[int(RenderStateId::AlphaFunc)];
    p.alphaRef = rs[int(RenderStateId::AlphaRef)];
    p.blend = rs[int(RenderStateId::AlphaBlendEnable)] != 0;
    p.srcBlend = rs[int(RenderStateId::SrcBlend)];
    p.destBlend = rs[int(RenderStateId::DestBlend)];
    p.forceGeneric = forceGeneric_;
    DeviceSurface* rt = renderTarget_.get();
    // On X8 targets, written alpha is forced to 0xFF.
    p.dstAlphaOr = rt->Format() == DeviceFormat::X8R8G8B8 ? 0xFF000000u : 0u;

    // The texture is read under its guard, the target written under its own.
    DeviceSurface* tex = textures_[0] ? textures_[0]->GetSurfaceLevel(0) : nullptr;
    // Only level 0 of the stage 0 texture is sampled; sampling from the surface being written is
    // refused.
    if (tex == rt) {
        DebugStream() << "SoftDevice::DrawPrimitiveUP refused: the texture is the render target";
        return DeviceResult::InvalidCall;
    }
    // Either guard already held by this thread would deadlock the locks below.
    if (rt->HeldByThisThread() || (tex && tex->HeldByThisThread())) {
        DebugStream() << "SoftDevice::DrawPrimitiveUP refused: a surface it uses is locked by this thread";
        return DeviceResult::InvalidCall;
    }
    std::unique_lock<std::mutex> targetLock(rt->Guard(), std::defer_lock);
    std::unique_lock<std::mutex> textureLock;
    if (tex) {
        textureLock = std::unique_lock<std::mutex>(tex->Guard(), std::defer_lock);
        // std::lock takes both guards without deadlocking against another thread that locks them
        // in the other order.
        std::lock(targetLock, textureLock);
        p.tex = tex->SampleView();
    } else {
        targetLock.lock();
    }
    p.Resolve();
    if (p.drawsNothing) return DeviceResult::Ok;

    RasterTarget t;
    // A quad drawn first after a clear of the whole target settles the clear row by row.
    const bool owed = rt->FillOwed() && kind == PrimitiveKind::TriangleStrip && primitiveCount == 2;
    // With a fill owed, RawBits is taken so that the owed clear is left for the quad path below to
    // settle.
    t.pixels = reinterpret_cast<uint32_t*>(owed ? rt->RawBits() : rt->Bits());
    t.pitch = rt->Pitch() / 4;
    // An empty scissor returns Ok with nothing written, and any owed fill stays owed.
    if (!Scissor(t.x0, t.y0, t.x1, t.y1)) return DeviceResult::Ok;

    if (transformDirty_) {
        // The product is taken in the order World, View, Projection, and is rebuilt only after
        // SetTransform or a reset.
        combined_ = transforms_[int(TransformId::World)] * transforms_[int(TransformId::View)] *
                    transforms_[int(TransformId::Projection)];
        transformDirty_ = false;
    }
    // screen_ is reused across draws, so its capacity only grows.
    screen_.resize(size_t(vertexCount));
    TransformVertices(combined_, viewport_, vertices, vertexCount, screen_.data());
    const ScreenVertex* v = screen_.data();
    const uint32_t cull = rs[int(RenderStateId::CullMode)];
    bool keptDrawn = false, keptWhole = false;
    switch (kind) {
        case PrimitiveKind::TriangleList:
            // Triangle i uses vertices 3i to 3i+2.
            for (int i = 0; i < primitiveCount; ++i) RasterTriangle(p, t, v[3 * i], v[3 * i + 1], v[3 * i + 2], cull);
            break;
        case PrimitiveKind::TriangleStrip:
            if (owed) {
                RasterTarget::OwedFill fill;
                fill.colour = rt->OwedFill();
                // The back buffer keeps a picture drawn scaled over it (the letterbox), so
                // that the next frame draws and shows only what changed.
                if (rt == backBuffer_.get() && keepPictures_) {
                    fill.kept = &rt->Kept();
                    fill.keptHeld = rt->KeptHeld();
                }
                t.owed = &fill;
                // RasterQuad answers false when the four vertices are not a quad it can fill; then
                // the clear is settled whole and the strip is drawn as triangles below.
                const bool drawn = RasterQuad(p, t, v[0], v[1], v[2], v[3], cull);
                t.owed = nullptr;
                if (drawn) {
                    keptDrawn = fill.keptDrawn;
                    keptWhole = keptDrawn && fill.kept->WroteWhole();
                    // Nothing written leaves the clear owed still; around a picture drawn
                    // again in part the pixels hold the clear's colour already.
                    if (keptDrawn && !keptWhole) rt->DropOwedFill();
                    else if (fill.written) rt->SettleFillExcept(fill.x0, fill.y0, fill.x1, fill.y1);
                    break;
                }
                rt->SettleFill();
            }
            // Every second triangle is flipped back to the strip's winding.
            for (int i = 0; i < primitiveCount; ++i) {
                // A pair of triangles forming a parallelogram (a quad) is filled row by row whole.
                if (i % 2 == 0 && i + 1 < primitiveCount && RasterQuad(p, t, v[i], v[i + 1], v[i + 2], v[i + 3], cull)) {
                    // Skips the second triangle of the pair, which RasterQuad already filled.
                    ++i;
                    continue;
                }
                if (i % 2 == 0) RasterTriangle(p, t, v[i], v[i + 1], v[i + 2], cull);
                else RasterTriangle(p, t, v[i + 1], v[i], v[i + 2], cull);
            }
            break;
        case PrimitiveKind::LineList:
            // Line i uses vertices 2i and 2i+1, and lines are not culled.
            for (int i = 0; i < primitiveCount; ++i) RasterLine(p, t, v[2 * i], v[2 * i + 1]);
            break;
    }
    rt->Touch();
    // The kept picture is noted only when the quad wrote into it; keptWhole says whether all of it
    // was written.
    if (keptDrawn) rt->NoteKeptDraw(keptWhole);
    return DeviceResult::Ok;
}

DeviceResult SoftDevice::CopyRects(DeviceSurface* src, const Rect* rects, int count,
                                   DeviceSurface* dst, const Point* points) {
    return CopySurfaceRects(src, rects, count, dst, points);
}

DeviceResult SoftDevice::Present() {
    // Present is the only call here that answers DeviceLost; Clear and DrawPrimitiveUP answer Ok
    // while lost.
    if (IsLost()) return DeviceResult::DeviceLost;
    // Without a present target the frame is dropped and Ok is returned, leaving presentedVersion_
    // as it is.
    if (!target_) return DeviceResult::Ok;
    DeviceSurface* bb = backBuffer_.get();
    if (bb->HeldByThisThread()) {
        DebugStream() << "SoftDevice::Present refused: the back buffer is locked by this thread";
        return DeviceResult::InvalidCall;
    }
    std::lock_guard<std::mutex> lock(bb->Guard());
    // Only what changed since the last frame shown, when the back buffer knows; the
    // target logs why it could not show the frame.
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(bb->Bits());
    // The rectangle path is taken only after a successful earlier present (a nonzero version) and
    // when ChangedSince fills changed_; otherwise the whole frame is sent.
    const bool ok = presentedVersion_ != 0 && bb->ChangedSince(presentedVersion_, changed_)
                        ? target_->PresentFrameRects(pixels, bb->Width(), bb->Height(), bb->Pitch() / 4,
                                                     changed_.data(), int(changed_.size()))
                        : target_->PresentFrame(pixels, bb->Width(), bb->Height(), bb->Pitch() / 4);
    // A failed present stores 0, so the next one sends the whole frame again.
    presentedVersion_ = ok ? bb->Version() : 0;
    return ok ? DeviceResult::Ok : DeviceResult::NotAvailable;
}

DeviceResult SoftDevice::SetCursorProperties(int hotX, int hotY, DeviceSurface* image) {
    // The image must be exactly 32 x 32, with the hot spot in 0..31 on both axes; for example,
    // (32, 0) is refused.
    if (!image || image->Width() != 32 || image->Height() != 32 || hotX < 0 || hotY < 0 ||
        hotX >= 32 || hotY >= 32) {
        DebugStream() << "SoftDevice::SetCursorProperties: the cursor image must be 32 x 32 with the hot spot inside";
        return DeviceResult::InvalidCall;
    }
    // Refused without a log line when this thread already holds the image's guard.
    if (image->HeldByThisThread()) return DeviceResult::InvalidCall;
    std::vector<uint32_t> pixels(32 * 32);
    {
        std::lock_guard<std::mutex> lock(image->Guard());
        const int bpp = DeviceFormatBytes(image->Format());
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                pixels[size_t(y) * 32 + x] = DecodeTexel(image->Bits() + size_t(y) * image->Pitch() + x * bpp, image->Format());
    }
    // The pixels are copied under the guard and passed on after it is released; with no target the
    // call still succeeds.
    if (target_) target_->SetCursorImage(pixels.data(), 32, 32, hotX, hotY);
    return DeviceResult::Ok;
}

void SoftDevice::ShowCursor(bool show) {
    // With no present target, the call does nothing.
    if (target_) target_->ShowCursor(show);
}

}  // namespace pf
