/* The application's identity: its file name and its name, read once from the running
   executable, and the name bound to the symbol "__#appname#__" for outside code; and the
   running system's version. */
#ifndef ZOV_KERNEL_SYSINFO_H
#define ZOV_KERNEL_SYSINFO_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SYSINFO_APPFILENAME_MAX = 512, /* bytes of the file name, with its NUL */
    SYSINFO_APPNAME_MAX = 256,     /* bytes of the name, with its NUL */
    SYSINFO_OSVERSION_MAX = 256    /* bytes of the system version text, with its NUL */
};

void sysinfo_acquire(void);
void sysinfo_copyappname(void);
void sysinfo_getappname(void);

/* "<system> Version <major>.<minor>.<fix> <machine>" of the running system, e.g.
   "Linux Version 6.1.0 x86_64", missing numbers 0; made once, a static text. */
const char *sysinfo_getosversion(void);

#ifdef __cplusplus
}

#include <string>

namespace zov {

struct ApplicationNames {
    std::string fileName; /* the last component of the executable's path */
    std::string name;     /* "Zov" when the executable cannot be read */
};

/* The names for an executable path as the system reports it (null when it could not be
   read), each cut to its room without splitting a UTF-8 character. */
ApplicationNames applicationNamesFromPath(const char *executablePath);

/* The text of sysinfo_getosversion for the fields uname reports. */
std::string osVersionText(const char *system, const char *release, const char *machine);

/* The names read by sysinfo_acquire (which these call first). */
const char *applicationFileName();
const char *applicationName();

} // namespace zov
#endif

#endif
