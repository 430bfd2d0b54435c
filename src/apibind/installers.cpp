/* The installers and the addresses they hand over, from installers.def.
   Addresses are taken at link time, never looked up by name: the program exports other symbols
   of the same names (the C library's clock_gettime beside the program's overload). This unit
   includes none of the program's headers, so that each name can be declared here as a weak
   reference of one plain type: a function not built yet links as null and is skipped like an
   entry point the glue framework lacks. The declared type is never used to call. */
#include "apibind/installers.h"

#define ZOV_INSTALL(installer, name) extern "C" void name(void) __attribute__((weak));
#define ZOV_INSTALL_CXX(installer, name) double name() __attribute__((weak));
#define ZOV_INSTALL_DATA(installer, name) extern "C" char name[] __attribute__((weak));
#include "apibind/installers.def"

namespace zov::apibind {

namespace {

enum InstallerIndex {
#define ZOV_INSTALLER(installer) installer##_index,
#include "apibind/installers.def"
};

const char *const installerNames[] = {
#define ZOV_INSTALLER(installer) #installer,
#include "apibind/installers.def"
};
static_assert(sizeof installerNames / sizeof installerNames[0] == installerCount);

const InstalledName names[] = {
#define ZOV_INSTALL(installer, name) {installer##_index, #name, reinterpret_cast<void *>(&::name)},
#define ZOV_INSTALL_CXX(installer, name)                                                           \
    {installer##_index, #name, reinterpret_cast<void *>(static_cast<double (*)()>(&::name))},
#define ZOV_INSTALL_DATA(installer, name) {installer##_index, #name, static_cast<void *>(::name)},
#include "apibind/installers.def"
};

} // namespace

const InstalledName *installedNames(std::size_t *count)
{
    *count = sizeof names / sizeof names[0];
    return names;
}

const char *installerName(int installer)
{
    return installer >= 0 && installer < installerCount ? installerNames[installer] : nullptr;
}

} // namespace zov::apibind

extern "C" {
#define ZOV_INSTALLER(installer)                                                                   \
    void installer(void) { zov::apibind::runInstaller(zov::apibind::installer##_index); }
#include "apibind/installers.def"
}
