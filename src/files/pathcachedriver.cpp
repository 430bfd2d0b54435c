/* The path layer's side of the fast path cache: building it at start-up, rescanning a
   changed folder, and the single files added from outside the search path. */
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/fileentry.h"
#include "files/fileoperations.h"
#include "files/filedbservices.h"
#include "files/pathcache.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "files/searchpathinternal.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"

namespace zov::files {

// Hands out a reference to the pointer itself, so path_buildcache can replace the cache in place.
// It is null until a build succeeds, so callers test it first. Keep the lock held for as long as
// the cache is used, because a rebuild frees the old one.
t_pathcache_fast *&fastPathCache()
{
    static t_pathcache_fast *cache = nullptr; // guarded by searchPathLock()
    return cache;
}

} // namespace zov::files

using namespace zov::files;

namespace {

// The first character goes in the highest byte, which gives 0x7A50726A.
constexpr uint32_t kProjectType = uint32_t('z') << 24 | uint32_t('P') << 16 | uint32_t('r') << 8 | uint32_t('j');

// Asks the disk rather than the cache. An id without a real path, an unreadable entry and a plain
// file all give false.
bool folderExists(short path)
{
    auto real = folderRealPath(path_indexlookup(path));
    auto entry = real ? readEntry(*real, true) : std::nullopt;
    return entry && entry->isFolder();
}

// Changes ASCII letters only and leaves the bytes of multi-byte UTF-8 characters alone: "Kick.WAV"
// becomes "kick.wav", while an accented capital stays as it is.
std::string lowered(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/* The path-name symbols of an atom array. */
std::vector<t_symbol *> namesOf(t_atomarray *names)
{
    std::vector<t_symbol *> found;
    long count = 0;
    t_atom *atoms = nullptr;
    if (!names || atomarray_getatoms(names, &count, &atoms) != 0)
        return found;
    // Atoms that are not symbols are skipped without an error, so the result can be shorter than
    // the array. Order is kept.
    for (long i = 0; i < count; ++i)
        if (atom_gettype(atoms + i) == ATOM_SYMBOL)
            found.push_back(atom_getsym(atoms + i));
    return found;
}

/* Marks every search-path link found below the folder, through the parent field. */
void markBelow(short path)
{
    // The link list is flat, so it is scanned again for each parent taken from this stack. With A
    // below the folder and B below A, the first scan marks A and a later one, with A as parent,
    // marks B.
    std::vector<short> parents{path};
    // Starting with the folder itself keeps it from being marked here, and a loop in the parent
    // ids still ends.
    std::unordered_set<short> seen{path};
    while (!parents.empty()) {
        short parent = parents.back();
        parents.pop_back();
        for (t_pathlink *link = pathLists().search; link; link = link->pl_next)
            if (link->pl_parent == parent && seen.insert(link->pl_folder).second) {
                link->pl_mark = 1;
                parents.push_back(link->pl_folder);
            }
    }
}

} // namespace

extern "C" {

void path_buildcache(void)
{
    SearchHold hold(searchPathLock());
    t_pathcache_fast *&cache = fastPathCache();
    // The old cache is freed and the pointer cleared before the new one is made, so a failed
    // pathcache_fast_new leaves null and not a dangling pointer.
    if (cache) {
        error("error: s_pathcache_fast is already allocated!");
        pathcache_fast_free(cache);
        cache = nullptr;
    }
    t_pathcache_fast *made = pathcache_fast_new();
    if (!made)
        return;
    // Set before the folders are added, since adding starts the watching and a change needs a
    // handler from then on.
    pathcache_fast_setfolderchangedcallback(made, &path_pathcache_notifyfolderchanged, nullptr);
    for (t_pathlink *link = pathLists().search; link; link = link->pl_next)
        pathcache_fast_addfolder(made, link->pl_folder);
    // Published once it is filled; until here fastPathCache() gives null.
    cache = made;
}

void path_dumppathcache(void)
{
    SearchHold hold(searchPathLock());
    if (fastPathCache())
        pathcache_fast_dump(fastPathCache());
}

void path_settemp(short path)
{
    // path_settemp_children takes the same lock again while it is held here, so the lock must be
    // re-entrant.
    SearchHold hold(searchPathLock());
    for (t_pathlink *link = pathLists().search; link; link = link->pl_next)
        if (link->pl_folder == path)
            link->pl_mark = 1;
    path_settemp_children(path);
}

void path_settemp_children(short path)
{
    SearchHold hold(searchPathLock());
    markBelow(path);
}

// Called back for the subfolders found by a rescan, with arg as the address of the list head. A
// folder that already has a link loses its mark and so survives the sweep in
// path_pathcache_notifyfolderchanged; an unknown one gets a new link. It returns 0 only when an
// argument is missing.
long path_watch_updatefolder(void *arg, t_pathobject *folder, short root, short parent)
{
    auto *list = static_cast<t_pathlink **>(arg);
    if (!list || !folder)
        return 0;
    short id = folder->po_id ? folder->po_id : pathobject_genpath_dir(folder);
    for (t_pathlink *link = *list; link; link = link->pl_next)
        if (link->pl_folder == id) {
            link->pl_mark = 0;
            return 1;
        }
    pathlink_add(list, folder, root, parent);
    return 1;
}

void path_pathcache_notifyfolderchanged(void *, short path)
{
    SearchHold hold(searchPathLock());
    t_pathlink **search = &pathLists().search;
    if (!folderExists(path)) {
        path_remove(search, path, 1);
        return;
    }
    // Notifications stay off while the links change. The code up to the matching call has no early
    // return; keep it so, or they would stay off.
    fileDatabase().enableNotifications(0);
    t_pathlink *own = nullptr;
    for (t_pathlink *link = *search; link; link = link->pl_next)
        if (link->pl_folder == path)
            own = link;
    if (own && own->pl_recursive) {
        // Clears marks left from earlier, which would otherwise get unrelated folders removed by
        // the sweep below.
        for (t_pathlink *link = *search; link; link = link->pl_next)
            link->pl_mark = 0;
        path_settemp(path);
        // Mark and sweep: say the folder had A and B, and now B is gone from disk and C is new. A,
        // B and the folder start marked; the scan unmarks A and links C, so B keeps its mark and
        // is removed.
        path_getsubdirectories(path, &path_watch_updatefolder, search, own->pl_root);
        // path_settemp marked the changed folder too. It is known to exist, so it is unmarked by
        // hand and not left to the scan.
        own->pl_mark = 0;
        // The ids are collected first because path_remove changes the list being walked.
        std::vector<short> gone;
        for (t_pathlink *link = *search; link; link = link->pl_next)
            if (link->pl_mark)
                gone.push_back(link->pl_folder);
        for (short folder : gone)
            path_remove(search, folder, 0);
    }
    fileDatabase().enableNotifications(1);
    if (t_pathcache_fast *cache = fastPathCache()) {
        // Dropping the folder and adding it again makes the cache read it afresh, instead of
        // working out what changed.
        pathcache_fast_removefolder(cache, path);
        pathcache_fast_addfolder(cache, path);
    }
    fileDatabase().addFolder(path);
}

// True for the container itself and for a folder at any depth below it. Records are compared, not
// path texts, so spelling plays no part. An id of 0 or an unknown id gives 0.
long path_inpath(short path, short container)
{
    if (!path || !container)
        return 0;
    t_pathobject here{};
    t_pathobject *p = path_indexlookup(path);
    t_pathobject *c = path_indexlookup(container);
    if (!p || !c)
        return 0;
    // Works on a copy, so that climbing does not alter the indexed record.
    here = *p;
    // Walks up by records; a folder that is its own parent is the top.
    for (int depth = 0; depth < 4096; ++depth) {
        if (pathobject_equal(&here, c))
            return 1;
        t_pathobject up{};
        char name[MAX_PATH_CHARS];
        if (pathobject_getname(&here, name) != 0 || !name[0] || pathobject_getparent(&here, &up) != 0 ||
            pathobject_equal(&up, &here))
            return 0;
        here = up;
    }
    return 0;
}

// Looks at the folder's direct entries only and stops at the first project file. A folder that
// cannot be opened counts as holding none.
long path_inprojectfolder_test(short path)
{
    t_folderstate *listing = path_openfolder(path);
    if (!listing)
        return 0;
    char name[MAX_PATH_CHARS];
    uint32_t type = 0;
    long found = 0;
    while (!found && path_foldernextfile(listing, &type, name, 0))
        found = type == kProjectType;
    path_closefolder(listing);
    return found;
}

// The two default project folders cover everything below them, but a project file found on disk
// covers just its own folder and the direct subfolders. With a project file in /a, both /a and
// /a/b count, but /a/b/c does not.
long path_inprojectfolder(short path)
{
    for (long flag : {0L, 1L}) {
        short folder = project_getdefaultpotentialvol(flag);
        if (folder && path_inpath(path, folder))
            return 1;
    }
    if (path_inprojectfolder_test(path))
        return 1;
    char name[MAX_PATH_CHARS];
    short parent = 0;
    // The comparison with path keeps a top folder that is its own parent from being listed twice.
    return path_getname(path, name, &parent) == 0 && parent != path && path_inprojectfolder_test(parent);
}

long path_canaddpath(short path)
{
    SearchHold hold(searchPathLock());
    if (fastPathCache() && pathcache_fast_containsfolder(fastPathCache(), path))
        return 0;
    if (path_inpath(path, path_userzovfolder()) || path_inpath(path, path_systemzovfolder()))
        return 0;
    // This test may list folders on disk, so it runs last, after the lookups above have passed.
    return !path_inprojectfolder(path);
}

short path_doaddfile(const char *name, long user)
{
    char file[MAX_PATH_CHARS] = {};
    short path = 0;
    if (!name)
        return -1;
    // A name that no longer resolves is taken as a file that has gone: what is stored under it is
    // dropped, and the call still fails.
    if (path_frompathname(name, &path, file) != 0) {
        path_doremovefile(name, user);
        return -1;
    }
    SearchHold hold(searchPathLock());
    t_pathcache_fast *cache = fastPathCache();
    // An empty file name means the name stood for a folder, which is not accepted here.
    if (!cache || !file[0] || !path_canaddpath(path))
        return -1;
    if (pathcache_fast_addfile(cache, file, path, 0) != 0)
        return -1;
    char full[MAX_PATH_CHARS] = {};
    if (path_topotentialname(path, file, full, 0) == 0) {
        fileDatabase().addFile(full, 0);
        // Recording the file as a singleton lets path_doremovefile accept it later even if its
        // folder has joined the search path.
        if (user)
            fileDatabase().singletonAdd(full);
    }
    return 0;
}

short path_doremovefile(const char *name, long user)
{
    char full[MAX_PATH_CHARS] = {};
    if (!name || path_nameconform(name, full, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE) != 0)
        return -1;
    char file[MAX_PATH_CHARS] = {};
    short path = 0;
    std::string lower;
    // The file itself may be gone already, as long as its folder still resolves. Otherwise lower
    // stays empty, the cache is left alone and just the database is asked.
    if (path_frompotentialpathname(full, &path, file) == 0)
        lower = lowered(file);
    SearchHold hold(searchPathLock());
    t_pathcache_fast *cache = fastPathCache();
    // A file in a cached folder belongs to that folder's scan and cannot be taken out singly,
    // unless it was added as a singleton.
    if (cache && path && pathcache_fast_containsfolder(cache, path) && !fileDatabase().singletonExists(full))
        return -1;
    long fromCache = cache && !lower.empty() ? pathcache_fast_removefileinfolder(cache, lower.c_str(), path) : -1;
    long fromDatabase = fileDatabase().removeFile(full);
    if (user)
        fileDatabase().singletonRemove(full);
    // Success in either store is enough: a file missing from the cache but removed from the
    // database gives 0.
    return fromCache != 0 && fromDatabase != 0 ? -1 : 0;
}

short path_addfile(const char *name)
{
    return path_doaddfile(name, 1);
}

short path_removefile(const char *name)
{
    return path_doremovefile(name, 1);
}

// Returns how many names were added: three names with one failure give 2. The failure does not
// stop the rest.
long path_addfiles(t_atomarray *names)
{
    long added = 0;
    fileDatabase().transactionStart();
    for (t_symbol *name : namesOf(names))
        added += path_doaddfile(name->s_name, 1) == 0;
    fileDatabase().transactionEnd();
    return added;
}

// Returns 0 even when some names could not be removed.
long path_removefiles(t_atomarray *names)
{
    fileDatabase().transactionStart();
    for (t_symbol *name : namesOf(names))
        path_doremovefile(name->s_name, 1);
    fileDatabase().transactionEnd();
    return 0;
}

long path_addfolders(t_atomarray *names)
{
    if (!fastPathCache())
        return 0;
    long added = 0;
    for (t_symbol *name : namesOf(names)) {
        char file[MAX_PATH_CHARS] = {};
        short path = 0;
        // A non-empty file name means the name is not a folder, so it is skipped.
        if (path_frompathname(name->s_name, &path, file) != 0 || file[0] || !path_canaddpath(path))
            continue;
        const char *slash = std::strrchr(name->s_name, '/');
        t_atom args[2];
        long count = 1;
        atom_setsym(args, name);
        // The last component goes along as a second argument: "disk:/a/samples" also sends
        // "samples". A name without a slash, or ending in one, is sent alone.
        if (slash && slash[1]) {
            atom_setsym(args + 1, gensym(slash + 1));
            count = 2;
        }
        if (path_setsearchpath(nullptr, gensym("setsearchpath"), count, args) == 0)
            ++added;
    }
    return added;
}

} // extern "C"
