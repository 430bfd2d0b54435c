/* Bundles, in place of the platform's bundle services. The application bundle: the running
   executable is read from /proc/self/exe; when it lies in "<name>.app/Contents/Linux/", that
   "<name>.app" folder is the bundle, else the executable itself stands for it. A loadable
   bundle is a folder "<name>.<suffix>" whose executable is "Contents/Linux/<name>.so" (the
   name as the folder spells it, with its case). */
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

/* The folder above the last component named exactly "Contents" of the file holding the code
   at the address; empty when there is none. */
std::string bundleFolderOfCode(const void *address);

/* A bundle record: its folder and, once loaded, its library handle. A loaded library is never
   unloaded, so functions found in it stay valid after the record is released. */
struct Bundle;

/* A record for an existing folder (made real); null when the path names no folder. */
Bundle *bundleCreate(const std::string &folder);
void bundleRelease(Bundle *bundle);
const std::string &bundleFolder(const Bundle *bundle);
/* "<folder>/Contents/Linux/<name>.so", the name being the folder's without its suffix. */
std::string bundleExecutablePath(const Bundle *bundle);
/* Opens the executable with every symbol bound now and none offered to later libraries.
   False with the loader's text in error when it cannot be loaded. */
bool bundleLoadExecutable(Bundle *bundle, std::string &error);
/* The function of that name defined in the bundle's own executable (not one of the libraries
   it uses); null, with the loader's text in error when it gives one, otherwise. */
void *bundleFunction(Bundle *bundle, const char *name, std::string &error);

void setBundlePathForTests(std::string path);
void setBundleIdentifierForTests(std::string identifier);

} // namespace zov::platform

#endif
