/* preferences_path, preferences_subpath and zov::files::preferences_dopath make the folder on
   demand (the application-support folder too, on a fresh account). The default name is compiled
   in ("Zov 7 Preferences", string list 4013) and read once per process. */

#include "files/preferencesfolder.h"

#include <filesystem>
#include <mutex>
#include <string>

#include "files/fileoperations.h"
#include "files/pathtable.h"
#include "platform/userfolders.h"

namespace zov::files {

namespace {

constexpr const char *companyFolder = "Ostrand";
constexpr const char *versionFolder = "Zov 7";
constexpr const char *legacyDefaultName = "Zov 7 Preferences";

/* The program's string lists are compiled in: only the preferences name list has an entry. */
std::string stringListFirst(short resid)
{
    return resid == preferencesNameList ? legacyDefaultName : "";
}

/* Read once per process, like the resource it stands for; guarded by its once flag. */
const std::string &defaultName(short resid)
{
    static std::once_flag once;
    static std::string name;
    std::call_once(once, [resid] { name = stringListFirst(resid).substr(0, 255); });
    return name;
}

/* The application-support folder's path id; with create, the folder is made when missing
   (a fresh account has no ~/.config yet). 0 when there is none. */
short supportFolder(bool create)
{
    short base = 0;
    cocoa_utils_appsupportfolderpath(&base);
    if (base || !create)
        return base;
    std::error_code ec;
    std::filesystem::create_directories(zov::platform::configHome(), ec);
    cocoa_utils_appsupportfolderpath(&base);
    return base;
}

short findOrMake(short parent, const char *name, bool create, short *found)
{
    short err = path_getpath(parent, name, found);
    if (err && create)
        err = path_createfolder(parent, name, found);
    return err;
}

} // namespace

short preferences_dopath(const char *name, short create, short *path, short resid)
{
    short base = supportFolder(create != 0);
    if (!base)
        return -1;
    std::string folder = name && *name ? name : defaultName(resid);
    if (folder == legacyDefaultName)
        folder = companyFolder;
    short found = 0;
    short err = path_getpath(base, folder.c_str(), &found);
    if (err) {
        if (!create)
            return err;
        err = path_createfolder(base, folder.c_str(), &found);
        if (err && folder != companyFolder) {
            folder = companyFolder;
            err = findOrMake(base, companyFolder, true, &found);
        }
        if (err)
            return err;
    }
    if (folder == companyFolder) {
        short inner = 0;
        if ((err = findOrMake(found, versionFolder, create != 0, &inner)))
            return err;
        found = inner;
    }
    if (path)
        *path = found;
    return 0;
}

} // namespace zov::files

extern "C" {

short preferences_path(const char *name, short create, short *path)
{
    return zov::files::preferences_dopath(name, create, path, zov::files::preferencesNameList);
}

short preferences_subpath(const char *name, short path, short create, short *subpath)
{
    short found = 0;
    if (path_getpath(path, name, &found) == 0) {
        if (subpath)
            *subpath = found;
        return 0;
    }
    if (!create)
        return -1;
    short err = path_createfolder(path, name, &found);
    if (!err && subpath)
        *subpath = found;
    return err;
}

} // extern "C"
