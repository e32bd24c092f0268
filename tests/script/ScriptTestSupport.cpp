/*
 * Helpers for the script tests: compiling Python source to bytecode, one host world built on first
 * use with a temporary resource folder and log file, and reading back only the log text written
 * since the previous read. World sets up the folder, opens the log and initializes the leak
 * detector before the host is initialized. TakeLog keeps a file offset, so each call returns only
 * the new text.
 */
#include "ScriptTestSupport.h"

#include <boost/python.hpp>

#include <fstream>

#include "scene/ItemLeakDetector.h"
#include "shell/foundation/Log.h"
#include "shell/files/LogFile.h"
#include "shell/foundation/TextHelpers.h"

namespace scripttest {

std::string CompileModule(const std::string& source, const std::string& name) {
    std::string bytes = testkit::CompilePython(source, name);
    EXPECT_FALSE(bytes.empty()) << "python3.11 could not compile " << name;
    return bytes;
}

namespace {
// Byte offset into the log up to which TakeLog has already returned text.
size_t g_logRead = 0;
}

HostWorld& World() {
    // Built once on first call and never freed, so the host and the open log persist across tests.
    static HostWorld* world = [] {
        auto* w = new HostWorld();
        std::filesystem::create_directories(w->dir.Path() / "res" / "pyc");
        w->fs.SetResourcePath(pf::FromUtf8((w->dir.Path() / "res").string() + "/"));
        w->logPath = w->dir.Path() / "log.txt";
        pf::OpenLog(pf::FromUtf8(w->logPath.string()));
        ItemLeakDetector::Initialize();
        w->host.Init(&w->fs);
        return w;
    }();
    return *world;
}

std::string TakeLog() {
    const std::string all = testkit::ReadFile(World().logPath);
    // std::min covers a log shorter than the stored offset; an empty string then comes back and
    // the offset moves to the new size.
    const std::string fresh = all.substr(std::min(g_logRead, all.size()));
    g_logRead = all.size();
    return fresh;
}

}  // namespace scripttest
