/*
 * Stores the scene's thread id in an atomic that other threads read, and checks callers against
 * it; until RecordSceneThread runs, the stored id is the default one, so every thread passes.
 */
#include "script/bindings/SceneThread.h"

#include <boost/python.hpp>

#include <atomic>
#include <string>
#include <thread>

#include "script/bindings/Bindings.h"

namespace ruv3module {

namespace {
std::atomic<std::thread::id> g_sceneThread{};
}  // namespace

void RecordSceneThread() { g_sceneThread.store(std::this_thread::get_id()); }

bool IsSceneThread() {
    const std::thread::id scene = g_sceneThread.load();
    // A default id means no thread is recorded yet, so any caller is accepted.
    return scene == std::thread::id() || scene == std::this_thread::get_id();
}

void RequireSceneThread(const char* what) {
    if (IsSceneThread()) return;
    const std::string message = std::string(what) +
                                ": the scene is changed and walked on the main thread only; "
                                "this call came from another thread";
    RaiseScriptError(PyExc_RuntimeError, message.c_str());
}

}  // namespace ruv3module
