/* A look at a plug-in's shared libraries before the toolkit loads them: the system loader maps
   a library's segments as its headers describe them, so a library cut short (a broken copy, a
   full disk) ends the process with a bus error inside the loader. A library whose loadable
   segments do not all lie inside the file is refused instead. */
#ifndef ZOV_AUDIOHOST_MODULECHECK_H
#define ZOV_AUDIOHOST_MODULECHECK_H

#include <string>

namespace zov::audiohost {

/* False when a shared library of the plug-in at `path` is cut short: `path` itself when it is
   a file, else every "*.so" in the bundle's "Contents/<machine>-linux" folders. Files that
   are not ELF at all are left to the loader, which refuses them cleanly. */
bool pluginLibrariesAreWhole(const std::string &path);
/* The same for one file. */
bool sharedLibraryIsWhole(const std::string &file);

} // namespace zov::audiohost

#endif
