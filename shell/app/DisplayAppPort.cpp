/*
 * Forwards each request from the application to one DisplayDX held by reference, so the display
 * must outlive the port. Most calls pass straight through. Init always adds a fifth argument of
 * false, the game screen size comes from the free function pf::GetGameScreenSize rather than from
 * the display, and only an ImageLoaderDX is handed the display's device.
 */
#include "shell/app/DisplayAppPort.h"

#include "shell/display/DisplayDX.h"
#include "shell/images/ImageLoaderDX.h"

namespace pf {

bool DisplayAppPort::Init(int width, int height, bool fullScreen, bool wideScreen) {
    // The fifth argument to DisplayDX::Init is always false on this path.
    return display_.Init(width, height, fullScreen, wideScreen, false);
}

void DisplayAppPort::ShowOverlay(bool on) { display_.ShowOverlay(on); }

void DisplayAppPort::SetOverlayText(const std::wstring& text) { display_.SetOverlayText(text); }

bool DisplayAppPort::IsFullScreen() const { return display_.IsFullScreen(); }

bool DisplayAppPort::SetFullScreen(int width, int height, bool fullScreen) {
    return display_.SetFullScreen(width, height, fullScreen);
}

void DisplayAppPort::GetCurrentSize(int& width, int& height) const {
    width = display_.GetWidth();
    height = display_.GetHeight();
}

NativeWindow* DisplayAppPort::GetWindow() const { return display_.GetWindow(); }

void DisplayAppPort::ClientToGame(float out[2], const float client[2]) const { display_.ClientToGame(out, client); }

// Comes from the free function, not from display_, so it may differ from GetCurrentSize.
void DisplayAppPort::GetGameScreenSize(int& width, int& height) const { pf::GetGameScreenSize(width, height); }

void DisplayAppPort::ShowDeviceCursor(bool show) {
    // Shows or hides the cursor on the render device only when the display has one; with no device
    // the call does nothing.
    if (RenderDevice* device = display_.GetDevice()) device->ShowCursor(show);
}

void DisplayAppPort::AttachImageLoader(ImageLoader* loader) {
    // Loaders of any other type pass the cast as null and are left untouched.
    if (auto* dx = dynamic_cast<ImageLoaderDX*>(loader)) dx->SetDevice(display_.GetDevice());
}

}  // namespace pf
