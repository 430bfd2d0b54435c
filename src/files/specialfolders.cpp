/* The folders the program needs: the application's, its support folder, the user's folders
   (XDG), the shared "Zov 7" folders and the temporary folder.

   The shared folder is $XDG_DATA_HOME, so it is per user. The temporary folder is emptied only
   when an exclusive flock on "<folder>.lock" succeeds (every live process keeps a shared one),
   and links in it are removed, never followed. */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "files/charset.h"
#include "files/fileerrors.h"
#include "files/fsref.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "platform/bundle.h"
#include "platform/unicode.h"
#include "platform/userfolders.h"
#include "platform/volumes.h"

namespace zov::files {
namespace {

short recordFromRealPath(const std::string &real, t_pathobject *p)
{
    t_fsref ref;
    if (real.empty() || !fsrefFromRealPath(real, true, &ref))
        return -1;
    return pathobject_fromfsref(p, &ref);
}

short registerRealFolder(const std::string &real)
{
    t_pathobject p{};
    if (recordFromRealPath(real, &p) != 0)
        return 0;
    return pathobject_genpath_dir(&p);
}

/* Makes the folder (and its parents) when missing; 0 or the file layer's code. */
short makeFolder(const std::string &real)
{
    std::error_code ec;
    std::filesystem::create_directories(real, ec);
    if (ec)
        return fileErrorFromErrno(ec.value());
    struct stat info;
    if (stat(real.c_str(), &info) != 0)
        return fileErrorFromErrno(errno);
    return S_ISDIR(info.st_mode) ? 0 : kFileIoError;
}

/* "Zov 7" in the folder, made when missing; 0 after posting the failure. */
short zovFolderIn(const std::string &folder, const char *where)
{
    const std::string real = folder.empty() ? std::string() : joinRealPath(folder, "Zov 7");
    short err = real.empty() ? static_cast<short>(kFileMissing) : makeFolder(real);
    if (err) {
        error("could not create '%s' folder in the %s folder (%i)", "Zov 7", where, static_cast<int>(err));
        return 0;
    }
    return registerRealFolder(real);
}

struct TempFolder {
    std::mutex lock; // guards both fields
    std::string real;
    int lockFile = -1;
};

TempFolder &tempFolder()
{
    static TempFolder t;
    return t;
}

} // namespace

/* Every process keeps a shared lock on a file beside the folder, so an exclusive lock says
   nobody else is using it. Links inside are removed, never followed. */
bool prepareTempFolder(const std::string &real, int &lockFile)
{
    std::string parent = real.substr(0, real.find_last_of('/'));
    if (makeFolder(parent) != 0)
        return false;
    lockFile = open((real + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFile >= 0 && flock(lockFile, LOCK_EX | LOCK_NB) == 0) {
        std::error_code ec;
        std::filesystem::remove_all(real, ec);
    }
    if (lockFile >= 0)
        flock(lockFile, LOCK_SH);
    return makeFolder(real) == 0;
}

std::string tempFolderTag(const std::string &identifier)
{
    if (identifier.empty())
        return "Tressimo";
    std::string composed = platform::composeUtf8(identifier).value_or(identifier);
    std::string tag = composed.substr(composed.find_last_of('.') == std::string::npos ? 0 : composed.find_last_of('.') + 1);
    if (charset_utf8_count(tag.c_str(), nullptr) >= 21) {
        long bytes = 0;
        charset_utf8_offset(tag.data(), 19, &bytes);
        tag.resize(static_cast<std::size_t>(bytes));
    }
    return tag;
}

} // namespace zov::files

using namespace zov::files;
namespace platform = zov::platform;

extern "C" {

short path_getapppath(void)
{
    t_pathobject copy = pathState().application;
    return pathState().initialised ? pathobject_genpath_dir(&copy) : 0;
}

short path_resourcespath(void)
{
    t_pathobject copy = pathState().resources;
    return copy.po_ref.fs_path ? pathobject_genpath_dir(&copy) : 0;
}

short path_getsupportpath(void)
{
    short id = pathState().supportId;
    return id < 0 ? id : 0;
}

short pathobject_userfolder(t_pathobject *p)
{
    return p ? recordFromRealPath(platform::homeFolder(), p) : -1;
}

short path_userfolder(void)
{
    return registerRealFolder(platform::homeFolder());
}

short pathobject_desktopfolder(t_pathobject *p)
{
    return p ? recordFromRealPath(platform::desktopFolder(), p) : -1;
}

short path_desktopfolder(void)
{
    return registerRealFolder(platform::desktopFolder());
}

short path_userdocfolder(void)
{
    return registerRealFolder(platform::documentsFolder());
}

short pathobject_tempfolder(t_pathobject *p)
{
    if (!p)
        return -1;
    TempFolder &t = tempFolder();
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.real.empty()) {
        std::string cache = platform::cacheHome();
        if (cache.empty())
            return -1;
        std::string real = cache + "/Ostrand/Zov 7/temp64-" + tempFolderTag(platform::bundleIdentifier());
        if (!prepareTempFolder(real, t.lockFile))
            return -1;
        t.real = real;
    }
    return recordFromRealPath(t.real, p);
}

short path_tempfolder(void)
{
    t_pathobject p{};
    return pathobject_tempfolder(&p) == 0 ? pathobject_genpath_dir(&p) : 0;
}

short path_userzovfolder(void)
{
    return zovFolderIn(platform::documentsFolder(), "documents");
}

short path_systemzovfolder(void)
{
    PathState &s = pathState();
    if (!s.systemZovFolder)
        s.systemZovFolder = zovFolderIn(platform::dataHome(), "shared");
    return s.systemZovFolder;
}

void cocoa_utils_appsupportfolderpath(short *path)
{
    short id = registerRealFolder(platform::configHome());
    if (path && id)
        *path = id;
}

void cocoa_utils_usersharedfolderpath(short *path)
{
    if (path)
        *path = registerRealFolder(platform::dataHome());
}

short path_zfu_getapppath(char *name)
{
    if (!name)
        return -1;
    name[0] = '\0';
    // The running code's file; when it is the application itself, that is the answer.
    std::string module = platform::codeModulePath(reinterpret_cast<const void *>(&path_zfu_getapppath));
    std::string bundle = platform::bundlePath();
    if (module.empty()) {
        error("Could not locate the Zov executable. The Zov installation is probably broken.\n");
        return -1;
    }
    if (module != platform::executablePath() && module.compare(0, bundle.size() + 1, bundle + "/") != 0) {
        // A plug-in: walk up from its folder to the first application bundle.
        std::string folder = module.substr(0, module.find_last_of('/'));
        bundle.clear();
        while (folder.size() > 1 && bundle.empty()) {
            std::error_code ec;
            for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
                std::string stem = entry.path().stem().string();
                if (entry.path().extension() == ".app" &&
                    std::filesystem::exists(entry.path() / "Contents" / "Linux" / stem, ec)) {
                    bundle = entry.path().string();
                    break;
                }
            }
            folder = folder.substr(0, std::max<std::size_t>(1, folder.find_last_of('/')));
        }
        if (bundle.empty()) {
            error("Could not locate the Zov executable. The Zov installation is probably broken.\n");
            return -1;
        }
    }
    std::string form = platform::fromPlatformPath(bundle);
    return path_nameconform(form.c_str(), name, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE) == 0 ? 0 : -1;
}

} // extern "C"
