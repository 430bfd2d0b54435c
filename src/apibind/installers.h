/* The installed names: one entry per name of installers.def, with the address of the program's
   function of that name, or null while that function is not built yet. */
#ifndef ZOV_APIBIND_INSTALLERS_H
#define ZOV_APIBIND_INSTALLERS_H

#include <cstddef>

namespace zov::apibind {

struct InstalledName {
    int installer;       /* 0 for machoglue_link1_basic ... 31 for machoglue_link32_eventcontext */
    const char *name;
    void *address;
};

inline constexpr int installerCount = 32;

/* Every installed name, installers in the order they run, each list in its own order. */
const InstalledName *installedNames(std::size_t *count);
/* The installer's name ("machoglue_link7_path"), null outside 0 ... 31. */
const char *installerName(int installer);

/* Hands over every name of one installer's list (gluebinding.cpp). */
void runInstaller(int installer);

} // namespace zov::apibind

extern "C" {
#define ZOV_INSTALLER(installer) void installer(void);
#include "apibind/installers.def"
}

#endif
