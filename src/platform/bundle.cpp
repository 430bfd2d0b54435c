/*
 * Answers where the running program and its code lie on disk, and opens plug-in folders through
 * the dynamic loader. Path questions go through one symlink-resolving helper, so an empty string
 * means the path could not be resolved. The test overrides sit in one mutex-guarded state that the
 * application bundle queries read first. A loadable bundle goes through create, load, look up and
 * release in that order; a lookup before a successful load yields null.
 */
#include "platform/bundle.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>
#include <new>

namespace zov::platform {
namespace {

struct BundleState {
    std::mutex lock; // guards both fields
    std::string path;
    std::string identifier = "com.ostrand.zov";
};

BundleState &state()
{
    // Built on first use, so a call from another file's static initialiser still finds it
    // constructed.
    static BundleState s;
    return s;
}

std::string realPath(const char *path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? std::string(resolved) : std::string();
}

} // namespace

std::string executablePath()
{
    return realPath("/proc/self/exe");
}

std::string bundlePath()
{
    {
        BundleState &s = state();
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.path.empty())
            return s.path;
    }
    std::string exe = executablePath();
    constexpr std::string_view kInside = ".app/Contents/Linux/";
    std::size_t at = exe.rfind(kInside);
    // A further slash after the match means the executable sits deeper and does not count. For
    // "/opt/Foo.app/Contents/Linux/Foo" the match is at 8, and adding the 4 characters of ".app"
    // keeps "/opt/Foo.app".
    if (at != std::string::npos && exe.find('/', at + kInside.size()) == std::string::npos)
        return exe.substr(0, at + 4);
    return exe;
}

std::string bundleIdentifier()
{
    BundleState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.identifier;
}

std::string codeModulePath(const void *address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !info.dli_fname[0])
        return {};
    std::string path = realPath(info.dli_fname);
    return path.empty() ? executablePath() : path;
}

std::string bundleFolderOfCode(const void *address)
{
    std::string path = codeModulePath(address);
    constexpr std::string_view kContents = "/Contents";
    // Searches from the right, passing over partial names such as "/Contents2". The test for 0
    // stops at - 1 from wrapping to npos, which would restart the search at the end and never
    // finish.
    for (std::size_t at = path.rfind(kContents); at != std::string::npos;
         at = at == 0 ? std::string::npos : path.rfind(kContents, at - 1)) {
        std::size_t end = at + kContents.size();
        if (end == path.size() || path[end] == '/')
            return at == 0 ? std::string("/") : path.substr(0, at);
    }
    return {};
}

struct Bundle {
    std::string folder;
    void *library = nullptr; // never closed
};

Bundle *bundleCreate(const std::string &folder)
{
    std::string real = realPath(folder.c_str());
    struct stat info{};
    if (real.empty() || stat(real.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;
    return new (std::nothrow) Bundle{real};
}

void bundleRelease(Bundle *bundle)
{
    delete bundle;
}

const std::string &bundleFolder(const Bundle *bundle)
{
    // The reference points into the record, so it must not be used after bundleRelease.
    return bundle->folder;
}

std::string bundleExecutablePath(const Bundle *bundle)
{
    std::string name = bundle->folder.substr(bundle->folder.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    // Only the last suffix goes: "Foo.bar.ext" gives "Foo.bar". A leading dot stays, so ".foo"
    // does not become empty.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return bundle->folder + "/Contents/Linux/" + name + ".so";
}

bool bundleLoadExecutable(Bundle *bundle, std::string &error)
{
    // A failed load leaves the handle null, so a later call tries again.
    if (bundle->library)
        return true;
    dlerror();
    bundle->library = dlopen(bundleExecutablePath(bundle).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!bundle->library) {
        const char *text = dlerror();
        error = text ? text : "";
    }
    return bundle->library != nullptr;
}

void *bundleFunction(Bundle *bundle, const char *name, std::string &error)
{
    if (!bundle->library)
        return nullptr;
    // Clears any older loader error, so the text read below belongs to this lookup.
    dlerror();
    void *found = dlsym(bundle->library, name);
    if (!found) {
        const char *text = dlerror();
        error = text ? text : "";
        return nullptr;
    }
    // A lookup by handle also searches the libraries the executable uses: keep only a
    // definition in the executable itself.
    Dl_info info{};
    void *owner = nullptr;
    struct link_map *own = nullptr;
    if (!dladdr1(found, &info, &owner, RTLD_DL_LINKMAP) || dlinfo(bundle->library, RTLD_DI_LINKMAP, &own) != 0 ||
        owner != own) {
        error = std::string(name) + ": defined outside " + bundleExecutablePath(bundle);
        return nullptr;
    }
    return found;
}

void setBundlePathForTests(std::string path)
{
    BundleState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    // An empty path ends the override, since bundlePath takes empty as unset.
    s.path = std::move(path);
}

void setBundleIdentifierForTests(std::string identifier)
{
    BundleState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.identifier = std::move(identifier);
}

} // namespace zov::platform
