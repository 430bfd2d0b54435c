#include "platform/bundle.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <mutex>

namespace zov::platform {
namespace {

struct BundleState {
    std::mutex lock; // guards both fields
    std::string path;
    std::string identifier = "com.ostrand.zov";
};

BundleState &state()
{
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

void setBundlePathForTests(std::string path)
{
    BundleState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.path = std::move(path);
}

void setBundleIdentifierForTests(std::string identifier)
{
    BundleState &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.identifier = std::move(identifier);
}

} // namespace zov::platform
