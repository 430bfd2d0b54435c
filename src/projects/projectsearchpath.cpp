/* A project's search path: its folders in search order, the private fast cache over them,
   the editing messages and slots, where the project folder is, and the two default folders. */

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "files/filedbservices.h"
#include "files/fileoperations.h"
#include "files/pathcache.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "object/classes.h"
#include "projects/projectinternal.h"

using namespace zov::projects;

namespace {

// The two fields are filled at different times. A path with folder 0 is a choice not yet resolved,
// which project_get_defaultpath turns into an id on first need. A folder with a path is a resolved
// default.
struct DefaultPair {
    short folder = 0;
    t_symbol *path = nullptr;
};
DefaultPair g_defaults[2]; // 0 projects, 1 devices; main thread

const char *wantedName(long device) { return device ? "Zov for Uvra Devices" : "Projects"; }

// Gives null for a missing list or an index outside it, so callers test the result instead of
// checking the range first. Indexes here count from 0; the slot functions pass slot - 1.
t_projectsearchentry *entryAt(t_project *x, long index)
{
    if (!x->searchpath || index < 0)
        return nullptr;
    return static_cast<t_projectsearchentry *>(linklist_getindex(x->searchpath, index));
}

long entryCount(t_project *x) { return x->searchpath ? static_cast<long>(linklist_getsize(x->searchpath)) : 0; }

/* Takes an entry out of the list without freeing it. */
void takeOut(t_project *x, t_projectsearchentry *e) { linklist_chuckobject(x->searchpath, e); }

// The entry leaves the list before its memory goes, so the list does not hold a dangling pointer.
// The memory comes from sysmem_newptrclear in project_searchpath_doadd, hence sysmem_freeptr. Read
// whatever is still needed from the entry before calling this.
void freeEntry(t_project *x, t_projectsearchentry *e)
{
    takeOut(x, e);
    sysmem_freeptr(e);
}

/* The search path's folders are the project's for as long as it lives (see walkSubfolders). */
std::set<short> *leasesOf(t_project *x) { return x->internals ? &x->internals->leasedFolders : nullptr; }

// Hands over the entry's own folder first and its sub-folders after it. project_searchpath_free
// depends on this order when it walks the recorded folders backwards. The enabled flag is not
// looked at here; callers that care test it themselves.
void eachFolderOf(const t_projectsearchentry *e, std::set<short> *leases, const std::function<void(short)> &fn)
{
    fn(e->folder);
    if (e->recursive)
        walkSubfolders(
            e->folder,
            [&](short sub, const char *) {
                fn(sub);
                return true;
            },
            leases);
}

// Project items are located again against the edited list before the view is redrawn, so the view
// shows their new places.
void relocateAndRefresh(t_project *x)
{
    project_relocate_items(x);
    refreshView(x);
}

// Only the path is required. The rest default to not recursive, appended at the end, enabled and
// unlabelled. For example, "addsearchpath /A/samples 1 2" adds a recursive, enabled entry at index
// 2.
long addSearchPathMessage(t_project *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return -1;
    long recursive = argc > 1 ? static_cast<long>(atom_getlong(argv + 1)) : 0;
    long index = argc > 2 ? static_cast<long>(atom_getlong(argv + 2)) : -1;
    long enabled = argc > 3 ? static_cast<long>(atom_getlong(argv + 3)) : 1;
    t_symbol *label = argc > 4 ? atom_getsym(argv + 4) : nullptr;
    long result = project_searchpath_doadd(x, atom_getsym(argv), recursive, index, enabled, label);
    if (result >= 0)
        relocateAndRefresh(x);
    return result;
}

void removeSearchPathMessage(t_project *x, t_atom_long index)
{
    // Index 0 is where the project's own folder is put, so it is refused here, and the self test
    // refuses that entry at other positions too.
    t_projectsearchentry *e = index >= 1 ? entryAt(x, static_cast<long>(index)) : nullptr;
    if (!e || e->self)
        return;
    freeEntry(x, e);
    relocateAndRefresh(x);
}

void listSearchPathMessage(t_project *x)
{
    const long n = entryCount(x);
    for (long i = 0; i < n; ++i) {
        t_projectsearchentry *e = entryAt(x, i);
        // The printed number counts from 0 and is the index the other search path messages take.
        // The editor's slot for the same entry is one higher: index 2 is slot 3.
        object_post(&x->ob, "%ld: %s (e: %d, r: %d)", i, e->path ? e->path->s_name : "", e->enabled, e->recursive);
    }
}

void reorderSearchPathMessage(t_project *x, t_atom_long from, t_atom_long to)
{
    t_projectsearchentry *e = from >= 1 ? entryAt(x, static_cast<long>(from)) : nullptr;
    if (!e)
        return;
    takeOut(x, e);
    // The entry is already out, so the count is one less than before. With four entries, moving 1
    // to 3 finds three left, and 3 >= 3 appends it, which makes it index 3 again. A target below 1
    // also appends, so nothing is moved in front of index 0.
    if (to < 1 || to >= entryCount(x))
        linklist_append(x->searchpath, e);
    else
        linklist_insertindex(x->searchpath, e, to);
    x->searchpathchanged = 1;
}

// Both flag messages share this. The project's own entry is left alone because
// project_searchpath_doadd keeps it recursive and enabled.
void setEntryFlag(t_project *x, t_atom_long index, t_atom_long flag, bool recursive)
{
    t_projectsearchentry *e = index >= 0 ? entryAt(x, static_cast<long>(index)) : nullptr;
    if (!e || e->self)
        return;
    (recursive ? e->recursive : e->enabled) = flag != 0;
}

void recursiveSearchPathMessage(t_project *x, t_atom_long index, t_atom_long flag) { setEntryFlag(x, index, flag, true); }
void enableSearchPathMessage(t_project *x, t_atom_long index, t_atom_long flag) { setEntryFlag(x, index, flag, false); }

// Collects each folder once, in order of first appearance: the folders of located items come
// first, then those of the enabled entries. The array handed out through paths is a fresh
// sysmem_newptr block that is not kept here, so it belongs to the caller. With no folders, or when
// the allocation fails, paths is null and count is 0.
long getSearchPathMessage(t_project *x, long *count, short **paths)
{
    std::vector<short> found;
    std::set<short> seen;
    // The set decides whether an id is new, while the vector keeps the order, which a set alone
    // would lose.
    auto add = [&](short id) {
        if (id && seen.insert(id).second)
            found.push_back(id);
    };
    for (long c = 0; c < PROJECT_NUM_CATEGORIES; ++c) {
        const long n = static_cast<long>(linklist_getsize(x->items[c]));
        for (long i = n - 1; i >= 0; --i) {
            auto *item = static_cast<t_dataspec *>(linklist_getindex(x->items[c], i));
            // Missing items and items held in memory have no folder on disk to contribute.
            if (item->missing || item->folder == PROJECT_MEMORY_FOLDER)
                continue;
            char name[MAX_PATH_CHARS] = {};
            short folder = 0;
            if (project_locate_dataspec(x, item, name, &folder) == 0)
                add(folder);
        }
    }
    const long n = entryCount(x);
    for (long i = 0; i < n; ++i) {
        t_projectsearchentry *e = entryAt(x, i);
        if (e->enabled && e->folder)
            eachFolderOf(e, leasesOf(x), add);
    }
    *count = static_cast<long>(found.size());
    *paths = nullptr;
    if (!found.empty()) {
        *paths = reinterpret_cast<short *>(sysmem_newptr(static_cast<t_ptr_uint>(found.size() * sizeof(short))));
        if (!*paths) {
            *count = 0;
            return 0;
        }
        std::memcpy(*paths, found.data(), found.size() * sizeof(short));
    }
    return *count;
}

/* The slots of the search-path editor count from 1. */
void slotGetName(t_project *x, long slot, t_symbol **out)
{
    if (!out)
        return;
    if (slot == 1) {
        *out = gensym("project default");
        return;
    }
    t_projectsearchentry *e = entryAt(x, slot - 1);
    if (e && e->label && *e->label->s_name) {
        *out = e->label;
        return;
    }
    // Unlabelled slots get a made-up name from the index counted from 0, so slot 3 becomes
    // "project_searchpath_2". The same text is given for a slot with no entry.
    char text[64];
    std::snprintf(text, sizeof text, "project_searchpath_%d", static_cast<int>(slot - 1));
    *out = gensym(text);
}

void slotSetName(t_project *x, long slot, t_symbol *name)
{
    if (t_projectsearchentry *e = entryAt(x, slot - 1))
        e->label = name ? name : gensym("");
}

void slotGetPath(t_project *x, long slot, t_symbol **out)
{
    if (!out)
        return;
    t_projectsearchentry *e = entryAt(x, slot - 1);
    *out = e && e->path ? e->path : gensym("");
}

void slotSetPath(t_project *x, long slot, t_symbol *path)
{
    // These defaults serve a slot that has no entry yet. For an existing one the settings are
    // copied out before freeEntry releases the memory they are read from.
    long recursive = 0, enabled = 1;
    t_symbol *label = nullptr;
    if (t_projectsearchentry *e = entryAt(x, slot - 1)) {
        recursive = e->recursive;
        enabled = e->enabled;
        label = e->label;
        freeEntry(x, e);
    }
    // With the old entry gone, slot - 1 is again the position it held. Of three entries, replacing
    // slot 2 inserts at index 1 between the two left; replacing slot 3 gives index 2, which is
    // past the end and appends.
    project_searchpath_doadd(x, path, recursive, slot - 1, enabled, label);
    x->searchpathchanged = 1;
}

// Bit 0 of the flags stands for recursive. The enabled state is not part of this value.
void slotGetFlags(t_project *x, long slot, t_atom_long *out)
{
    t_projectsearchentry *e = entryAt(x, slot - 1);
    if (out)
        *out = e && e->recursive ? 1 : 0;
}

void slotSetFlags(t_project *x, long slot, t_atom_long flags)
{
    if (t_projectsearchentry *e = entryAt(x, slot - 1)) {
        e->recursive = (flags & 1) != 0;
        x->searchpathchanged = 1;
    }
}

// Slot 1 is index 0, the place project_searchpath_doadd gives the project's own folder.
long slotIsReadonly(t_project *, long slot) { return slot == 1; }

long slotPrefSize(t_project *x) { return entryCount(x); }

// A new slot starts enabled, and bit 0 of flags makes it recursive. Slot - 1 is the index to
// insert at.
void slotAdd(t_project *x, long slot, t_symbol *path, t_atom_long flags, t_symbol *label)
{
    project_searchpath_doadd(x, path, flags & 1, slot - 1, 1, label);
    x->searchpathchanged = 1;
}

void slotRemove(t_project *x, long slot)
{
    t_projectsearchentry *e = entryAt(x, slot - 1);
    if (e && !e->self)
        freeEntry(x, e);
    x->searchpathchanged = 1;
}

// Builds one text with a folder path per line, each ended by a newline, such as "/A\n/A/B\n" for a
// recursive entry on /A. Disabled entries are listed too. The caller receives the new handle, or
// null when it could not be allocated.
t_handle slotListPaths(t_project *x)
{
    std::string text;
    const long n = entryCount(x);
    for (long i = 0; i < n; ++i) {
        t_projectsearchentry *e = entryAt(x, i);
        if (!e->folder || e->path == gensym("<none>"))
            continue;
        eachFolderOf(e, leasesOf(x), [&](short id) {
            char name[MAX_PATH_CHARS] = {};
            if (path_topathname(id, "", name) == 0) {
                text += name;
                text += '\n';
            }
        });
    }
    // The extra byte carries the closing zero, so an empty list still yields a valid empty string.
    t_handle h = sysmem_newhandle(static_cast<t_ptr_uint>(text.size() + 1));
    if (h)
        std::memcpy(*h, text.c_str(), text.size() + 1);
    return h;
}

// Succeeds only when the whole text is an existing folder. If a file name is left over after the
// folder part, as with "/A/notes.txt", the answer is 0.
short folderOfName(const char *text)
{
    short folder = 0;
    char file[MAX_PATH_CHARS] = {};
    if (path_frompathname(text, &folder, file) == 0 && folder && !*file)
        return folder;
    return 0;
}

/* The path name of a folder (without a final "/" unless it is a root). */
std::string nameOf(short folder)
{
    char name[MAX_PATH_CHARS] = {};
    if (path_topathname(folder, "", name) != 0)
        return {};
    return name;
}

} // namespace

namespace zov::projects {

// Reports the stored id without resolving a pending path, so it is 0 until project_get_defaultpath
// or project_setdefaultpath has filled it in.
short defaultPotentialVol(long device) { return g_defaults[device ? 1 : 0].folder; }

// The first six messages take typed atoms and can be sent from a patch. Those marked
// ATOM_NOTCALLABLE are for calls from C code, where the caller must pass exactly the arguments of
// the function, since no types are checked.
void registerSearchPathMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&addSearchPathMessage), "addsearchpath", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&removeSearchPathMessage), "removesearchpath", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&listSearchPathMessage), "listsearchpath", 0);
    class_addmethod(c, zov::asMethod(&reorderSearchPathMessage), "reordersearchpath", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&recursiveSearchPathMessage), "recursivesearchpath", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&enableSearchPathMessage), "enablesearchpath", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&getSearchPathMessage), "getsearchpath", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotGetName), "pathslot_getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotSetName), "pathslot_setname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotGetPath), "pathslot_getpath", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotSetPath), "pathslot_setpath", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotGetFlags), "pathslot_getflags", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotSetFlags), "pathslot_setflags", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotIsReadonly), "pathslot_isreadonly", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotPrefSize), "pathslot_getprefsize", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotAdd), "pathslot_addslot", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotRemove), "pathslot_removeslot", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&slotListPaths), "pathslot_listpaths", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::projects

extern "C" {

long project_searchpath_doadd(t_project *x, t_symbol *path, long recursive, long index, long enabled, t_symbol *label)
{
    if (!x || !x->searchpath)
        return -1;
    short folder = 0;
    if (path && *path->s_name && path != gensym("<none>")) {
        // The lookup works on a writable buffer, so it gets a copy; the text of a symbol is shared
        // and must not be altered.
        char name[MAX_PATH_CHARS] = {};
        std::snprintf(name, sizeof name, "%s", path->s_name);
        uint32_t type = 0;
        if (globalLookup(name, &folder, &type, nullptr, 0, LOCATEFILE_SKIP_DEFAULT) != 0 || !folder ||
            type != fourcc("fold")) {
            // A folder given by its path name is named directly.
            folder = folderOfName(path->s_name);
            if (!folder)
                return -1;
        } else {
            // The lookup reports the folder that contains the match, with the match's name in the
            // buffer. This step turns the pair into the id of the matched folder itself.
            short inside = 0;
            if (path_getpath(folder, name, &inside) == 0 && inside)
                folder = inside;
        }
    } else {
        path = gensym("<none>");
    }
    t_projectsearchentry *e = nullptr;
    // Placeholders have folder 0 and skip this search, so several of them can stand side by side.
    if (folder) {
        const long n = entryCount(x);
        for (long i = 0; i < n; ++i)
            if (entryAt(x, i)->folder == folder) {
                e = entryAt(x, i);
                takeOut(x, e);
                break;
            }
    }
    if (!e) {
        e = reinterpret_cast<t_projectsearchentry *>(sysmem_newptrclear(sizeof(t_projectsearchentry)));
        if (!e)
            return -1;
    }
    // Every field is written again because the entry may be a reused one that still carries its
    // earlier settings.
    e->owner = &x->ob;
    e->path = path;
    e->folder = folder;
    e->recursive = recursive != 0;
    e->enabled = enabled != 0;
    e->label = label ? label : gensym("");
    // The project's own folder goes to index 0, recursive and enabled, whatever the caller asked
    // for. Later code recognises it by self. For a placeholder own is not asked for, as folder 0
    // must not match a project without a folder.
    const short own = folder ? project_getprojectfolder(x) : 0;
    if (folder && folder == own) {
        e->recursive = e->enabled = e->self = 1;
        linklist_insertindex(x->searchpath, e, 0);
        return 0;
    }
    e->self = 0;
    // The count is taken after a duplicate was removed, so the index refers to the list without
    // it. A negative or too large index appends.
    if (index < 0 || index >= entryCount(x))
        linklist_append(x->searchpath, e);
    else
        linklist_insertindex(x->searchpath, e, index);
    return 0;
}

void project_searchpath_removeself(t_project *x)
{
    // Walking from the end keeps the indexes still to be visited valid while entries are freed.
    for (long i = entryCount(x) - 1; i >= 0; --i)
        if (t_projectsearchentry *e = entryAt(x, i); e->self)
            freeEntry(x, e);
}

// Replaces the self entry after the project folder may have changed. The folder and its name are
// found first, so if either fails the earlier self entry stays. project_searchpath_doadd then
// recognises the folder as the project's own and ignores the index -1.
void project_searchpath_addself(t_project *x)
{
    if (!x || !x->searchpath)
        return;
    const short own = project_getprojectfolder(x);
    if (!own)
        return;
    std::string name = nameOf(own);
    if (name.empty())
        return;
    project_searchpath_removeself(x);
    project_searchpath_doadd(x, gensym(name.c_str()), 1, -1, 1, nullptr);
}

/* The database forgets exactly the folders the last rebuild gave it, each sub-folder before its
   parent (the rebuild gave them parents first). Walking the entries again would cost a second
   walk per rebuild and miss the folders deleted since. */
void project_searchpath_free(t_project *x)
{
    if (!x || !x->cache)
        return;
    if (x->internals) {
        std::vector<short> &given = x->internals->databaseFolders;
        // One removal is made for each recorded addition, repeats included. If /A is recursive
        // with sub-folder /A/B, and /A/B is also an entry, the record is A, B, B and the removals
        // run B, B, A.
        for (auto it = given.rbegin(); it != given.rend(); ++it)
            zov::files::fileDatabase().removeFolder(*it);
        given.clear();
    }
    pathcache_fast_free(x->cache);
    x->cache = nullptr;
}

void project_searchpath_rebuild(t_project *x)
{
    if (!x)
        return;
    project_searchpath_free(x);
    // The folders still searched are leased again before the last rebuild's leases go back.
    std::set<short> previous;
    // Swapping leaves leasedFolders empty for the walk below to fill, while the old leases stay in
    // previous.
    if (x->internals)
        previous.swap(x->internals->leasedFolders);
    x->cache = pathcache_fast_new();
    // If the cache could not be made, n is 0 and no folder is walked, yet the old leases are still
    // released at the end.
    const long n = x->cache ? entryCount(x) : 0;
    for (long i = 0; i < n; ++i) {
        t_projectsearchentry *e = entryAt(x, i);
        if (!e || !e->enabled || !e->folder)
            continue;
        eachFolderOf(e, leasesOf(x), [&](short id) {
            pathcache_fast_addfolder(x->cache, id);
            // The private cache gets the folder in any case; the database gets it only when the
            // project allows it. The id is recorded right after addFolder so that
            // project_searchpath_free can undo exactly these additions.
            if (!x->nodatabase) {
                ProjectContext context(x);
                zov::files::fileDatabase().addFolder(id);
                if (x->internals)
                    x->internals->databaseFolders.push_back(id);
            }
        });
    }
    for (short id : previous)
        zov::files::releaseFolderLease(id);
}

// Uses the stored folder if there is one on disk. Otherwise it looks for a folder with the
// project's folder name inside the development path or, failing that, the default path. If the
// name is missing there or belongs to a file, the answer is 0. Finding the default path may itself
// create a folder.
short project_getprojectfolder(t_project *x)
{
    if (!x)
        return 0;
    if (!x->name || !*x->name->s_name) {
        warn("project has invalid name (project_getprojectfolder()): what went wrong?");
        return 0;
    }
    short answer = 0;
    if (x->folder != 0 && x->folder != PROJECT_MEMORY_FOLDER) {
        answer = x->folder;
    } else {
        short start = project_get_devpath(x);
        if (!start)
            start = project_get_defaultpath(x);
        char folderName[MAX_PATH_CHARS] = {};
        project_getprojectfoldername(x, folderName);
        if (!*folderName) {
            answer = start;
        } else if (start) {
            t_fileinfo info{};
            short sub = 0;
            if (path_fileinfo(folderName, start, &info) == 0 && (info.flags & PATH_FILEINFO_FOLDER) &&
                path_getpath(start, folderName, &sub) == 0)
                answer = sub;
        }
    }
    // A project lying directly in the default folder counts as having no folder of its own.
    // Otherwise that whole folder, with the other projects in it, would become its recursive self
    // entry.
    if (answer && answer == project_get_defaultpath(x))
        return 0;
    return answer;
}

// Tries the stored id, then the stored path, then the user's Zov folder, and caches the outcome
// through project_setdefaultpath. If the path does not exist, its last part is created, provided
// the parent does. A null project gets the default for projects, not devices.
short project_get_defaultpath(t_project *x)
{
    const long device = x && project_is_device(x);
    DefaultPair &pair = g_defaults[device ? 1 : 0];
    if (pair.folder)
        return pair.folder;
    if (pair.path) {
        short folder = folderOfName(pair.path->s_name);
        if (!folder) {
            char last[MAX_PATH_CHARS] = {};
            short parent = 0;
            if (path_frompotentialpathname(pair.path->s_name, &parent, last) == 0 && parent && *last) {
                short made = 0;
                if (path_createfolder(parent, last, &made) == 0)
                    folder = made;
            }
        }
        if (folder)
            return project_setdefaultpath(folder, device);
    }
    short user = path_userzovfolder();
    return user ? project_setdefaultpath(user, device) : 0;
}

// Makes the default a folder with the wanted name inside the given one and returns its id. If that
// folder cannot be had, the given one is returned and the stored pair stays unchanged.
short project_setdefaultpath(short folder, long device)
{
    char own[MAX_PATH_CHARS] = {};
    short parent = 0;
    short base = folder;
    const char *wanted = wantedName(device);
    // A folder that already has the wanted name is replaced by its parent as base, so /A/Projects
    // stays /A/Projects instead of becoming /A/Projects/Projects. From /A/Music the result is
    // /A/Music/Projects. For projects, "Zov 6 Projects" is accepted as a name too.
    if (path_getname(folder, own, &parent) == 0) {
        if (!device && !std::strcmp(own, "Zov 6 Projects")) {
            base = parent;
            wanted = "Zov 6 Projects";
        } else if (!std::strcmp(own, wanted)) {
            base = parent;
        }
    }
    short made = 0;
    if (path_createfolder(base, wanted, &made) != 0 || !made)
        return folder;
    DefaultPair &pair = g_defaults[device ? 1 : 0];
    pair.folder = made;
    std::string name = nameOf(made);
    pair.path = name.empty() ? nullptr : gensym(name.c_str());
    return made;
}

// Stores a default path that need not exist yet and writes the adjusted path back into text, which
// therefore needs room for MAX_PATH_CHARS characters. Text that cannot be parsed is emptied, and
// the stored pair is left alone.
void project_setdefaultpotentialpath(char *text, long device)
{
    if (!text || !*text)
        return;
    short folder = 0;
    char last[MAX_PATH_CHARS] = {};
    if (path_frompotentialpathname(text, &folder, last) != 0) {
        *text = 0;
        return;
    }
    const char *wanted = wantedName(device);
    char formed[MAX_PATH_CHARS] = {};
    auto form = [&](short in, const char *name) { return path_topotentialname(in, name, formed, 0) == 0; };
    bool keep = false;
    bool ok = true;
    // An empty last means the whole text is an existing folder. It is kept if its name fits,
    // otherwise the wanted name is added below it: /A becomes /A/Projects.
    if (folder && !*last) {
        char own[MAX_PATH_CHARS] = {};
        short parent = 0;
        path_getname(folder, own, &parent);
        if (!std::strcmp(own, wanted) || (!device && !std::strcmp(own, "Zov 6 Projects")))
            keep = true;
        else
            ok = form(folder, wanted);
    } else if (!std::strcmp(last, "Zov 6 Projects")) {
        ok = form(path_userzovfolder(), wanted);
    } else if (device && !std::strcmp(last, "Zov for Uvra Devices") && folder == path_userdocfolder()) {
        ok = form(path_userzovfolder(), wanted);
    } else if (!std::strcmp(last, wanted)) {
        keep = true;
    } else {
        // Here the last part does not fit, so the wanted name takes its place: /A/New becomes
        // /A/Projects.
        ok = form(folder, wanted);
    }
    if (!ok)
        return;
    if (!keep)
        std::strcpy(text, formed);
    // This must come before folder is set to 0, because the cleaning finds the old default through
    // that id.
    project_clean_defaultpath(device);
    DefaultPair &pair = g_defaults[device ? 1 : 0];
    // Folder 0 with a path set makes project_get_defaultpath resolve or create the new choice when
    // it is next asked.
    pair.folder = 0;
    pair.path = gensym(text);
}

// Text must hold MAX_PATH_CHARS characters. A stored path is returned even if its folder does not
// exist yet. Without one, the path is derived from the stored id or from the user's Zov folder,
// which can create the default folder. If nothing is found, text becomes empty.
void project_getdefaultpotentialpath(char *text, long device)
{
    if (!text)
        return;
    DefaultPair &pair = g_defaults[device ? 1 : 0];
    if (!pair.path) {
        short folder = pair.folder;
        if (!folder && path_userzovfolder())
            folder = project_setdefaultpath(path_userzovfolder(), device);
        std::string name = folder ? nameOf(folder) : std::string();
        pair.path = name.empty() ? nullptr : gensym(name.c_str());
    }
    std::snprintf(text, MAX_PATH_CHARS, "%s", pair.path ? pair.path->s_name : "");
}


// Removes the default folder from disk if it is empty. The id is cleared only after a successful
// removal, and path is kept, so project_get_defaultpath can create the folder again from its name.
void project_clean_defaultpath(long device)
{
    DefaultPair &pair = g_defaults[device ? 1 : 0];
    if (!pair.folder)
        return;
    char own[MAX_PATH_CHARS] = {};
    short parent = 0;
    if (path_getname(pair.folder, own, &parent) != 0)
        return;
    // rmdir refuses a folder that is not empty, hidden files included: nothing is deleted.
    std::string real = realPathOf(pair.folder);
    if (!real.empty() && rmdir(real.c_str()) == 0) {
        pair.folder = 0;
    }
}

} // extern "C"
