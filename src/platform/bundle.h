/* The application bundle, in place of the platform's bundle services: the running
   executable is read from /proc/self/exe; when it lies in "<name>.app/Contents/Linux/", that
   "<name>.app" folder is the bundle, else the executable itself stands for it. */
#ifndef ZOV_PLATFORM_BUNDLE_H
#define ZOV_PLATFORM_BUNDLE_H

#include <string>

namespace zov::platform {

/* The real path of the running executable; empty when it cannot be read. */
std::string executablePath();
/* The bundle's real path (see above), or the test's choice. */
std::string bundlePath();
/* The application's bundle identifier, compiled in unless a test sets another. */
std::string bundleIdentifier();
/* The file (executable or shared library) that holds the code at the address; empty when
   none is known. */
std::string codeModulePath(const void *address);

void setBundlePathForTests(std::string path);
void setBundleIdentifierForTests(std::string identifier);

} // namespace zov::platform

#endif
