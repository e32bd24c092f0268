/*
 * Gives widgets shared services: playing sounds, re-sending a mouse-motion event, locating the
 * file system and the display. The file system is chosen from an explicit override, then the
 * resource manager's, then the application's.
 */
#include "widgets/WidgetServices.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "content/ResourceManager.h"
#include "scene/Actor.h"
#include "scene/RootItem.h"
#include "shell/app/Application.h"
#include "shell/app/EventSystem.h"
#include "sound/SoundPlayer.h"

namespace {
pf::FileSystem* g_widgetFileSystem = nullptr;
}  // namespace

void PlayWidgetSound(const std::wstring& id) {
    if (id.empty()) return;
    // Does nothing when there is no sound player.
    if (SoundPlayer* player = SoundPlayer::Instance()) player->playSharedSound(id);
}

void RefreshHoverAtMouse() {
    pf::ApplicationWin32& app = pf::Application2::GetInstance();
    // Calls from any thread other than the main one are ignored.
    if (std::this_thread::get_id() != app.GetMainThreadId()) return;
    if (pf::EventSystem* events = app.GetEventSystem()) events->PostMotionAtMouse();
}

pf::FileSystem* GetWidgetFileSystem() {
    // An override set through SetWidgetFileSystem wins, and setting nullptr restores the
    // fallbacks.
    if (g_widgetFileSystem) return g_widgetFileSystem;
    if (ResourceManager* manager = GetResourceManager())
        if (manager->GetFileSystem()) return manager->GetFileSystem();
    return pf::Application2::GetInstance().GetFileSystem();
}

void SetWidgetFileSystem(pf::FileSystem* fs) { g_widgetFileSystem = fs; }

pf::Display* GetWidgetDisplay() { return pf::Application2::GetInstance().GetDisplay(); }
