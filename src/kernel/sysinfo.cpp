/* Application identity on Linux: the running executable (/proc/self/exe) stands in for
   the application bundle and its executable name. */
#include "kernel/sysinfo.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "kernel/symbols.h"

namespace {

constexpr const char *kDefaultName = "Zov";
constexpr const char *kDeletedSuffix = " (deleted)";

/* Written by sysinfo_copyappname under namesLock; the texts stay at these addresses, so
   the pointer bound to "__#appname#__" never dangles. */
std::mutex namesLock;
char appFileName[SYSINFO_APPFILENAME_MAX];
char appName[SYSINFO_APPNAME_MAX];
std::once_flag acquireOnce;

/* Cuts text to fit room bytes with its NUL, backing off to a character boundary. */
std::string cutToRoom(std::string text, std::size_t room)
{
    if (text.size() < room)
        return text;
    std::size_t length = room - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    text.resize(length);
    return text;
}

void copyInto(char *buffer, std::size_t room, const std::string &text)
{
    std::size_t length = std::min(text.size(), room - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

/* The link's target, or an empty text when it cannot be read. */
std::string executablePath()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return std::string(path, static_cast<std::size_t>(length));
}

} // namespace

namespace zov {

ApplicationNames applicationNamesFromPath(const char *executablePath)
{
    std::string path = executablePath ? executablePath : "";
    // The kernel marks the link of an executable replaced on disk while it runs.
    std::size_t suffix = std::strlen(kDeletedSuffix);
    if (path.size() > suffix && path.compare(path.size() - suffix, suffix, kDeletedSuffix) == 0)
        path.resize(path.size() - suffix);

    std::size_t slash = path.find_last_of('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);

    ApplicationNames names;
    names.fileName = cutToRoom(last, SYSINFO_APPFILENAME_MAX);
    names.name = last.empty() ? kDefaultName : cutToRoom(last, SYSINFO_APPNAME_MAX);
    return names;
}

const char *applicationFileName()
{
    sysinfo_acquire();
    return appFileName;
}

const char *applicationName()
{
    sysinfo_acquire();
    return appName;
}

} // namespace zov

void sysinfo_acquire(void)
{
    std::call_once(acquireOnce, sysinfo_copyappname);
}

void sysinfo_copyappname(void)
{
    std::string path = executablePath();
    zov::ApplicationNames names =
        zov::applicationNamesFromPath(path.empty() ? nullptr : path.c_str());
    std::lock_guard<std::mutex> guard(namesLock);
    copyInto(appFileName, sizeof appFileName, names.fileName);
    copyInto(appName, sizeof appName, names.name);
}

void sysinfo_getappname(void)
{
    sysinfo_acquire();
    if (t_symbol *binding = gensym("__#appname#__"))
        binding->s_thing = appName;
}
