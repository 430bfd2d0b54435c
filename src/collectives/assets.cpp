/* The temporary folders of collectives, the assets copied out when a collective opens, and the
   loading of its top-level files.

   "zvt" lives in the file layer's own per-user temporary folder (mode 0700), never in a
   folder every user can write; each collective gets its folder "<name>_coll_<unique>" in it,
   deleted with the collective. Files are written there only under names of one component
   (entrynames.h). Resource entries are skipped: resource files do not exist here.

   A process that ends without its quit tasks (killed, crashed, or a program that never runs
   them) leaves its "zvt" behind, and after a thousand of them no name is free: every later
   start could open no collective. So each process holds a lock on an owner file in its own
   "zvt" while it lives, and a start removes the folders whose owner file nobody holds. */

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "collectives/collectiveinternal.h"
#include "collectives/entrynames.h"
#include "files/fileoperations.h"
#include "files/filekinds.h"
#include "files/patcherload.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/startupfolders.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/registration.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zov::collectives {
namespace {

/* Loads one top-level file and hands it to the client or tells it its collective. */
void loadEntry(t_xpcoll *x, t_xpcentry *e)
{
    if (!e->e_filename)
        return;
    void *result = fileload_type(e->e_filename->s_name, x->c_vol, e->e_type);
    if (x->c_client && x->c_callback) {
        x->c_callback(x->c_client, x, result);
        return;
    }
    if (result && x->c_loading) {
        // A program that is its own document keeps its top-level windows open when the
        // application asks for it; the option is a one-byte flag.
        const bool noClose =
            g_zov_singleplay && static_cast<char>(zov::app::applicationOption(gensym("cantclosetoplevelpatchers")));
        object_method(result, gensym("frontcoll"), x, static_cast<t_atom_long>(noClose ? 1 : 0));
    }
}

constexpr const char *kOwnerFile = ".owner";

/* The descriptor whose lock says this process's "zvt" is in use; -1 when it has none. */
int g_ownerLock = -1;

bool isTempFolderName(const std::string &name)
{
    if (name == "zvt")
        return true;
    if (name.size() <= 4 || name.compare(0, 4, "zvt ") != 0)
        return false;
    return name.find_first_not_of("0123456789", 4) == std::string::npos;
}

bool abandoned(const std::filesystem::path &folder)
{
    const int fd = ::open((folder / kOwnerFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        // Closing the descriptor gives the lock back: the folder is gone by then if it was free.
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }
    if (errno != ENOENT)
        return false;
    std::error_code error;
    const auto written = std::filesystem::last_write_time(folder, error);
    return !error && std::filesystem::file_time_type::clock::now() - written > std::chrono::hours(1);
}

} // namespace

void removeAbandonedTempFolders(const std::string &where)
{
    std::error_code error;
    std::filesystem::directory_iterator it(where, error);
    if (error)
        return;
    for (const std::filesystem::directory_entry &entry : it) {
        std::error_code entryError;
        if (!isTempFolderName(entry.path().filename().string()) ||
            !std::filesystem::is_directory(entry.symlink_status(entryError)))
            continue;
        if (abandoned(entry.path()))
            std::filesystem::remove_all(entry.path(), entryError);
    }
}

std::string realFolder(short folder)
{
    char text[4096];
    if (!folder || path_toabsolutesystempath(folder, "", text))
        return {};
    return text;
}

long readEntryBytes(void *handle, char *buffer, std::size_t capacity)
{
    t_ptr_uint count = capacity;
    if (sysfile_read(static_cast<t_filehandle>(handle), &count, buffer) && count == 0)
        return 0; // the end of the window reads as an error code with nothing read
    return static_cast<long>(count);
}

short makeUniqueFolder(short parent, const std::string &name)
{
    const std::string where = realFolder(parent);
    if (where.empty() || !isSafeComponent(name))
        return 0;
    const std::size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string suffix = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (int n = 0; n < 1000; ++n) {
        const std::string candidate = n ? base + " " + std::to_string(n) + suffix : name;
        if (!isSafeComponent(candidate))
            return 0;
        if (::mkdir((where + "/" + candidate).c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return 0;
        }
        short made = 0;
        return path_createfolder(parent, candidate.c_str(), &made) ? 0 : made;
    }
    return 0;
}

long createTempFolder()
{
    const short system = path_tempfolder();
    if (!system) {
        post("error locating temporary folder\n");
        return -1;
    }
    removeAbandonedTempFolders(realFolder(system));
    const short made = makeUniqueFolder(system, "zvt");
    if (!made) {
        post("error %d creating folder '%s' in '%s'\n", errno, "zvt", realFolder(system).c_str());
        return -1;
    }
    state().tempFolder = made;
    /* The lock is taken on a file of another name, then renamed into place (a lock follows its
       file): a program starting at the same moment looks only at the owner file, and finds it
       either absent (a folder made within the hour is kept) or locked, never free between its
       making and its locking, when it would take this folder for abandoned and delete it. */
    const std::string owner = realFolder(made) + "/" + kOwnerFile;
    const std::string claiming = owner + ".new";
    g_ownerLock = ::open(claiming.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (g_ownerLock < 0 || ::flock(g_ownerLock, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(claiming.c_str(), owner.c_str()) != 0)
        post("could not take the owner lock of temporary folder '%s'\n", realFolder(made).c_str());
    const int fd = openFolder(realFolder(made));
    const char zero = 0;
    if (writeFileAt(fd, "oobo", &zero, 1, "zvt") != 0)
        post("could not write file in temporary folder '%s'\n", realFolder(made).c_str());
    if (fd >= 0)
        ::close(fd);
    return 0;
}

void removeTempFolder()
{
    if (state().tempFolder)
        path_deletefolder(state().tempFolder, "");
    state().tempFolder = 0;
    if (g_ownerLock >= 0)
        ::close(g_ownerLock);
    g_ownerLock = -1;
}

short makeInstanceTempFolder(t_symbol *name)
{
    if (!state().tempFolder)
        return 0;
    std::string base = name ? std::string(name->s_name).substr(0, kMaxNameLength) : std::string();
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot != 0)
        base.erase(dot);
    if (!isSafeComponent(base) || base.size() > 200)
        base = "collective"; // a name that is no single component never shapes a folder name
    const std::string folderName = base + "_coll_" + symbol_unique()->s_name;
    short made = 0;
    return path_createfolder(state().tempFolder, folderName.c_str(), &made) ? 0 : made;
}

void deleteInstanceTempFolder(short folder)
{
    if (folder)
        path_deletefolder(folder, "");
}

void load(t_xpcoll *x, long argc, t_atom *argv)
{
    if (!x)
        return;
    xpcoll_copyassets(x);
    holdUser(x);
    x->c_loadargc = static_cast<short>(argc);
    x->c_loadargv = argv;
    x->c_loading = 1;
    forEachEntry(x, [&](t_xpcentry *e) {
        if (e->e_type == fourcc("TEXT") && e->e_lookupname && std::strncmp(e->e_lookupname->s_name, "init*", 5) == 0)
            loadEntry(x, e);
    });
    forEachEntry(x, [&](t_xpcentry *e) {
        if ((e->e_flags & XPCENTRY_FLAG_LOAD) &&
            (e->e_type == fourcc("JSON") || e->e_type == fourcc("TEXT") || e->e_type == fourcc("zovb")))
            loadEntry(x, e);
    });
    x->c_loading = 0;
    dropUser(x);
}

} // namespace zov::collectives

using namespace zov::collectives;

extern "C" {

long xpcoll_findrsrc(t_xpcoll *, t_xpcentry *entry) { return entry && entry->e_type == fourcc("rsrc"); }

long xpcoll_findassets_java(t_xpcoll *, t_xpcentry *entry)
{
    t_symbol *kind = nullptr;
    if (!entry || !entry->e_filename ||
        filekind_getname_fromfilename(entry->e_filename->s_name, entry->e_type, &kind) || !kind)
        return 0;
    return kind == gensym("java");
}

long xpcoll_findassets_tempfolder(t_xpcoll *, t_xpcentry *entry)
{
    return entry && (entry->e_flags & XPCENTRY_FLAG_EXTRACT) ? 1 : 0;
}

long xpcoll_extracttotempfolder(t_xpcoll *x, t_xpcentry *entry)
{
    if (!x || !entry || !entry->e_filename || !x->c_temppath)
        return -1;
    const std::string folder = realFolder(x->c_temppath);
    const int fd = folder.empty() ? -1 : openFolder(folder);
    if (fd < 0)
        return -1;
    t_filehandle fh = nullptr;
    long result = -1;
    if (isSafeComponent(entry->e_filename->s_name, std::strlen(entry->e_filename->s_name))) {
        if (xpcoll_openentry(x, entry, &fh) == 0) {
            result = writeFileAtFrom(fd, entry->e_filename->s_name, &readEntryBytes, fh, x->c_name->s_name);
            sysfile_close(fh);
        }
    } else {
        error("%s: refusing unsafe file name in collective", x->c_name->s_name);
    }
    ::close(fd);
    return result;
}

void xpcoll_copyassets(t_xpcoll *x)
{
    if (!x)
        return;
    holdUser(x);
    // 'rsrc' entries would go to a resource file; there are none here, so they are skipped.
    forEachEntry(x, [&](t_xpcentry *e) {
        if (xpcoll_findassets_java(x, e))
            xpcoll_extracttotempfolder(x, e);
    });
    forEachEntry(x, [&](t_xpcentry *e) {
        if (xpcoll_findassets_tempfolder(x, e))
            xpcoll_extracttotempfolder(x, e);
    });
    dropUser(x);
}

} // extern "C"
