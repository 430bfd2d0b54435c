/* The engine is opened only by its full path beside the executable (/proc/self/exe). */

#include "app/audioengine.h"

#include <dlfcn.h>
#include <limits.h>

#include <optional>
#include <string>

#include "kernel/console.h"
#include "platform/bundle.h"

namespace zov::app {

namespace {

constexpr const char *enginePath = "Frameworks/ZovAudioAPI.framework/ZovAudioAPI.so";

/* Main thread: start-up and shut-down. */
void *g_engine = nullptr;
std::optional<std::string> g_folderForTests;

std::string executableFolder()
{
    if (g_folderForTests)
        return *g_folderForTests;
    std::string exe = zov::platform::executablePath();
    std::string::size_type slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

} // namespace

void ad_unload()
{
    if (!g_engine)
        return;
    dlclose(g_engine);
    g_engine = nullptr;
}

bool audioEngineLoaded() { return g_engine != nullptr; }

void setExecutableFolderForTests(const std::string *folder)
{
    if (folder)
        g_folderForTests = *folder;
    else
        g_folderForTests.reset();
}

} // namespace zov::app

using namespace zov::app;

/* The engine is opened only by its full path beside the executable, never by a bare name that
   the loader would look for elsewhere. */
extern "C" void ad_load(void)
{
    if (g_engine)
        return;
    std::string folder = executableFolder();
    if (folder.empty() || folder.front() != '/') {
        post("%s", noFrameworksFolderText);
        return;
    }
    std::string path = folder + "/" + enginePath;
    if (path.size() >= PATH_MAX) {
        post("%s", engineURLText);
        return;
    }
    void *engine = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!engine) {
        const char *why = dlerror();
        cpost("%s\n", why ? why : path.c_str());
        post("%s", engineBundleText);
        return;
    }
    g_engine = engine;
    auto init = reinterpret_cast<void (*)(long)>(dlsym(engine, "z_sysinit"));
    if (!init) {
        post("%s", engineInitText);
        return;
    }
    init(0);
}
