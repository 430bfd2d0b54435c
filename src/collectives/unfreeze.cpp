/* Carrying out the merge actions ("merge") and unfreezing a device: each entry's winning copy
   is written to disk and the losing one kept in a dated "discarded" folder, so nothing is lost.
   One run keeps one context, so every copy it discards lands in the same dated folder. Every
   failure is posted and the run goes on with the next entry. */

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "collectives/collectiveinternal.h"
#include "collectives/entrynames.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/registration.h"

namespace zov::collectives {
namespace {

void (*&patcherReloader())(const char *)
{
    static void (*reload)(const char *) = nullptr;
    return reload;
}

constexpr t_atom_long kMergeMain = 1;         // the main-patcher entry takes part
constexpr t_atom_long kMergeInsideDevice = 2; // write over a disk copy only inside the device folder

struct MergeContext {
    t_xpcoll *x;
    t_object *patcher;
    t_atom_long flags;
    short parent;
    std::string folderName;
    short deviceFolder = 0;
    short discardedFolder = 0;
};

std::string fullPath(short folder, const char *name)
{
    char text[4096];
    if (!folder || path_toabsolutesystempath(folder, name ? name : "", text))
        return name ? name : "";
    return text;
}

short deviceFolder(MergeContext &c)
{
    if (!c.deviceFolder && !c.folderName.empty() && c.parent)
        path_createfolder(c.parent, c.folderName.c_str(), &c.deviceFolder);
    return c.deviceFolder;
}

short discardedFolder(MergeContext &c)
{
    if (c.discardedFolder || !deviceFolder(c))
        return c.discardedFolder;
    short discarded = 0;
    if (path_createfolder(c.deviceFolder, "discarded", &discarded))
        return 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "discarded_%.4d-%.2d-%.2d_%.2d-%.2d-%.2d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    path_createfolder(discarded, name, &c.discardedFolder);
    return c.discardedFolder;
}

bool isFolderOfThePathTable(short folder) { return folder && path_indexlookup(folder); }

bool isExternal(const t_xpcentry *e) { return e->e_type == fourcc("iLaX"); }

/* Writes the open entry's bytes as its stored name in the folder, through the name helper, and
   dates the file; 0 or -1. */
long writeEntryFile(t_xpcoll *x, t_xpcentry *e, t_filehandle fh, short folder)
{
    const std::string real = realFolder(folder);
    const int fd = real.empty() ? -1 : openFolder(real);
    if (fd < 0)
        return -1;
    sysfile_setpos(fh, SYSFILE_FROMSTART, 0);
    const long result = writeFileAtFrom(fd, e->e_filename->s_name, &readEntryBytes, fh, x->c_name->s_name);
    ::close(fd);
    if (result == 0 && e->e_moddate)
        path_setfilemoddate(e->e_filename->s_name, folder, static_cast<uint64_t>(e->e_moddate));
    return result;
}

long writeExternal(t_xpcoll *x, t_xpcentry *e, short folder)
{
    return xpcoll_writemachoextern(x, e, e->e_lookupname->s_name, e->e_filename->s_name, folder, 1);
}

/* The disk copy (or, for an external, its bundle folder) copied into the discarded folder;
   true when the copy is there. */
bool discardDiskCopy(MergeContext &c, t_xpcentry *e)
{
    const short discarded = discardedFolder(c);
    if (!discarded)
        return false;
    const char *name = e->e_filename->s_name;
    const std::string from = fullPath(e->e_diskpath, name);
    const std::string to = fullPath(discarded, name);
    short copied = 0;
    short bundle = 0;
    const bool ok = isExternal(e) ? path_getpath(e->e_diskpath, name, &bundle) == 0 &&
                                        path_copyfolder(bundle, discarded, name, 1, &copied) == 0
                                  : path_copyfile(e->e_diskpath, name, discarded, name) == 0;
    post(ok ? "copied original disk file from %s to %s\n" : "error copying original disk file from %s to %s\n",
         from.c_str(), to.c_str());
    return ok;
}

/* The collective's external written over its bundle on disk, whose copy is already in the
   discarded folder: the old bundle is moved aside under a hidden name, the new one written in
   its place, and the old one removed only once the new one is there (put back otherwise). */
long replaceExternal(t_xpcoll *x, t_xpcentry *e, short folder)
{
    const std::string name = e->e_filename->s_name;
    const std::string where = realFolder(folder);
    if (where.empty() || !isSafeComponent(name))
        return -1;
    const std::string bundle = where + "/" + name;
    const std::string aside = where + "/." + name + "." + symbol_unique()->s_name;
    std::error_code ec;
    std::filesystem::rename(bundle, aside, ec);
    if (ec)
        return writeExternal(x, e, folder);
    const long result = writeExternal(x, e, folder);
    if (result == 0 && std::filesystem::is_directory(bundle, ec)) {
        std::filesystem::remove_all(aside, ec);
        return 0;
    }
    std::filesystem::remove_all(bundle, ec);
    std::filesystem::rename(aside, bundle, ec);
    return -1;
}

bool liesInside(short folder, short container)
{
    const std::string inner = realFolder(folder), outer = realFolder(container);
    return !inner.empty() && !outer.empty() &&
           (inner == outer || inner.compare(0, outer.size() + 1, outer + "/") == 0);
}

void useCollective(MergeContext &c, t_xpcentry *e, t_filehandle fh)
{
    const bool hasDiskCopy = isFolderOfThePathTable(e->e_diskpath);
    const bool discarded = hasDiskCopy && discardDiskCopy(c, e);
    const short device = deviceFolder(c);
    short destination = device;
    if (hasDiskCopy && (!(c.flags & kMergeInsideDevice) || (device && liesInside(e->e_diskpath, device))))
        destination = e->e_diskpath;
    const std::string target = fullPath(destination, e->e_filename->s_name);
    // The collective's copy wins: an external replaces its bundle on disk once that is kept
    // in the discarded folder (else it goes beside it under a free name, and nothing is lost).
    long result = -1;
    if (destination && isExternal(e))
        result = discarded && destination == e->e_diskpath ? replaceExternal(c.x, e, destination)
                                                           : writeExternal(c.x, e, destination);
    else if (destination)
        result = writeEntryFile(c.x, e, fh, destination);
    post(result == 0 ? "file written to %s\n" : "error writing file to %s\n", target.c_str());
    if (result == 0 && e->e_type == fourcc("JSON") && patcherReloader())
        patcherReloader()(e->e_filename->s_name);
    if (t_object *project = event_getproject())
        object_method(project, gensym("setfilewantsglobal"), e->e_filename, nullptr);
}

void useDisk(MergeContext &c, t_xpcentry *e, t_filehandle fh)
{
    if (e->e_type == fourcc("JSON") && c.patcher) {
        // Hidden from searches by name, so abstractions of that name reload from the disk copy.
        const t_atom_long kept = c.x->c_searchflags;
        c.x->c_searchflags |= 1;
        object_method(c.patcher, gensym("classupdate"), e->e_filename);
        c.x->c_searchflags = kept;
    }
    const short discarded = discardedFolder(c);
    if (!discarded)
        return;
    const std::string target = fullPath(discarded, e->e_filename->s_name);
    post("backing up file: %s\n", target.c_str());
    const long result = isExternal(e) ? writeExternal(c.x, e, discarded) : writeEntryFile(c.x, e, fh, discarded);
    if (result != 0)
        error("unable to open file for writing: %s\n", target.c_str());
}

void mergeEntry(MergeContext &c, t_xpcentry *e)
{
    if (((e->e_flags & XPCENTRY_FLAG_MAIN) && !(c.flags & kMergeMain)) || xpcentry_ismachosubfile(e) ||
        !e->e_filename)
        return;
    t_filehandle fh = nullptr;
    if (xpcoll_openentry(c.x, e, &fh)) {
        error("xpcentry_merge: can't open entry %s\n", e->e_filename->s_name);
        return;
    }
    switch (e->e_mergeaction) {
    case MERGEACTION_UNKNOWN:
        error("xpcentry_merge: mergeaction is unknown\n");
        break;
    case MERGEACTION_USECOLLECTIVE:
        useCollective(c, e, fh);
        break;
    case MERGEACTION_USEDISK:
        useDisk(c, e, fh);
        break;
    default:
        break;
    }
    sysfile_close(fh);
}

} // namespace

void setPatcherReloader(void (*reload)(const char *file)) { patcherReloader() = reload; }

t_atom_long merge(t_xpcoll *x, t_object *patcher, t_atom_long parent, const char *folderName, t_atom_long flags)
{
    if (!x)
        return 0;
    MergeContext c{x, patcher, flags, static_cast<short>(parent), folderName ? folderName : ""};
    forEachEntry(x, [&](t_xpcentry *e) { mergeEntry(c, e); });
    return 0;
}

long unfreezeDevice(t_xpcoll *x, t_object *patcher, t_object *project)
{
    if (!x)
        return -1;
    reference(x);
    post("unfreezing device...");
    initMerge(x, 0);
    if (numUnresolvedConflicts(x) > 0) {
        t_symbol *name = patcher ? object_attr_getsym(patcher, gensym("name")) : nullptr;
        dereference(x);
        error("%s has new unresolved conflicts and cannot be unfrozen", name ? name->s_name : "");
        return -1;
    }
    if (patcher)
        object_method(patcher, gensym("setcoll"), nullptr);
    short folder = project ? static_cast<short>(reinterpret_cast<t_atom_long>(object_method(project, gensym("getprojectpath"))))
                           : 0;
    char folderName[4096] = {};
    short parent = 0;
    if (!folder || path_getname(folder, folderName, &parent))
        folderName[0] = 0;
    merge(x, patcher, parent, folderName, kMergeInsideDevice);
    dereference(x);
    post("unfreeze complete");
    return 0;
}

void addUnfreezeMethods(t_class *c)
{
    class_addmethod(c, zov::asMethod(&merge), "merge", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::collectives
