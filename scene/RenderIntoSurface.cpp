/*
 * Draws an item off screen and copies one region of that drawing into a target surface. Sizes and
 * bounds are checked first. A power-of-two render target is then created and drawing is redirected
 * into it; it is cleared and the item is drawn with an identity world. Finally the source region
 * is copied to the destination point of the target, and a scope guard ends the redirection.
 */
#include "scene/RenderIntoSurface.h"

#include "scene/Item.h"
#include "shell/display/Display.h"
#include "shell/foundation/Log.h"
#include "shell/pixels/Surface.h"

// Gives the smallest power of two that is at least side, but never below 2 and never above 2^30.
// For example, 300 gives 512, and zero or a negative side gives 2.
int OffscreenSide(int side) {
    int n = 2;
    while (n < side && n < (1 << 30)) n *= 2;
    return n;
}

namespace {

// Ends the render into a surface however the drawing leaves.
class RenderTargetScope {
public:
    // Ending in the destructor means the redirection also ends when Draw throws. Copying is
    // deleted so that it ends only once.
    explicit RenderTargetScope(pf::Display& display) : display_(display) {}
    ~RenderTargetScope() { display_.EndRenderToSurface(); }
    RenderTargetScope(const RenderTargetScope&) = delete;
    RenderTargetScope& operator=(const RenderTargetScope&) = delete;

private:
    pf::Display& display_;
};

// The far edge is tested as x <= width - r.width, so x + width is never formed and cannot
// overflow. For example, r (10, 0, 20, 5) fits 32x8 because 10 <= 12.
bool Inside(const pf::Rect& r, int width, int height) {
    return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.width <= width && r.height <= height &&
           r.x <= width - r.width && r.y <= height - r.height;
}

}  // namespace

bool renderItemIntoSurface(pf::Display* display, Item* item, pf::Rect source, pf::Surface* target,
                           pf::Rect destination) {
    if (!display || !item || !target) {
        pf::DebugStream() << L"renderItemIntoSurface: no display, item or target surface";
        return false;
    }
    // Destination and target must match in size; Inside then forces destination.x and
    // destination.y to zero.
    if (source.width != destination.width || source.height != destination.height ||
        destination.width != target->GetWidth() || destination.height != target->GetHeight()) {
        pf::DebugStream() << L"renderItemIntoSurface: source " << source << L", destination " << destination
                          << L" and a target of " << target->GetWidth() << L"x" << target->GetHeight()
                          << L" differ in size";
        return false;
    }
    // The off-screen sides derive from the destination size, and the source must fit within them.
    const int width = OffscreenSide(destination.width);
    const int height = OffscreenSide(destination.height);
    if (!Inside(source, width, height) || !Inside(destination, target->GetWidth(), target->GetHeight())) {
        pf::DebugStream() << L"renderItemIntoSurface: source " << source << L" or destination " << destination
                          << L" lies outside its surface";
        return false;
    }
    // Holds a count on the item for the whole draw.
    my_intrusive_ptr<Item> hold = KeepAlive(item);
    my_intrusive_ptr<pf::Surface> offscreen =
        display->CreateNativeSurface(width, height, pf::PixelFormat::A8R8G8B8, 1, false, true);
    if (!offscreen) {
        pf::DebugStream() << L"renderItemIntoSurface: no " << width << L"x" << height << L" render target";
        return false;
    }
    if (!display->BeginRenderToSurface(offscreen, &source)) {
        pf::DebugStream() << L"renderItemIntoSurface: cannot draw into the off-screen surface";
        return false;
    }
    bool copied = false;
    {
        RenderTargetScope scope(*display);
        display->Clear(0, 0, 0, 0);
        RenderState state;
        state.display = display;
        state.drawChildren = true;
        state.alpha = 255;
        state.world = pf::MatrixT::MakeIdentity();
        // The whole off-screen picture, so actors that clip intersect with something.
        state.clipRect = pf::Rect(0, 0, width, height);
        item->Draw(state);
        // The copy runs while drawing is still redirected; the scope ends the redirection when the
        // block closes.
        copied = display->CopyBackBuffer(source, pf::Point(destination.x, destination.y), target);
    }
    if (!copied) pf::DebugStream() << L"renderItemIntoSurface: the copy into the target failed";
    return copied;
}
