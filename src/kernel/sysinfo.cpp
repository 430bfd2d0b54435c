/* Application identity on Linux: the running executable (/proc/self/exe) stands in for
   the application bundle and its executable name. */
#include "kernel/sysinfo.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/procfs.h"
#include "kernel/symbols.h"

namespace {

constexpr const char *kDefaultName = "Zov";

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

} // namespace

namespace zov {

ApplicationNames applicationNamesFromPath(const char *executablePath)
{
    std::string path = procfs::withoutDeletedMark(executablePath ? executablePath : "");

    std::size_t slash = path.find_last_of('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);

    ApplicationNames names;
    names.fileName = cutToRoom(last, SYSINFO_APPFILENAME_MAX);
    names.name = last.empty() ? kDefaultName : cutToRoom(last, SYSINFO_APPNAME_MAX);
    return names;
}

std::string osVersionText(const char *system, const char *release, const char *machine)
{
    int numbers[3] = {0, 0, 0};
    // A release such as "6.1.0-18-amd64": its leading numbers, the missing ones 0.
    std::sscanf(release, "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
    char text[SYSINFO_OSVERSION_MAX];
    std::snprintf(text, sizeof text, "%s Version %d.%d.%d %s", system, numbers[0], numbers[1], numbers[2],
                  machine);
    return text;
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
    std::call_once(acquireOnce, [] {
        sysinfo_getosversion();
        sysinfo_copyappname();
    });
}

void sysinfo_copyappname(void)
{
    std::string path = zov::procfs::executablePath("self");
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

const char *sysinfo_getosversion(void)
{
    static char version[SYSINFO_OSVERSION_MAX];
    static std::once_flag versionOnce;
    std::call_once(versionOnce, [] {
        struct utsname names {};
        std::string text = uname(&names) == 0
                               ? zov::osVersionText(names.sysname, names.release, names.machine)
                               : zov::osVersionText("Linux", "", "");
        copyInto(version, sizeof version, text);
    });
    return version;
}
