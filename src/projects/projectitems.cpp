/* The items of a project: making and locating them, adding files and folders, deleting,
   the dependency graph read from patchers' "dependency_cache", watching and opening. */

#include <cstdio>
#include <cstring>

#include "collectives/bundleproperties.h"
#include "files/dictionaryfiles.h"
#include "files/fileformats.h"
#include "files/filekinds.h"
#include "files/fileoperations.h"
#include "files/patcherload.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "files/uistandins.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "projects/projectinternal.h"
#include "object/notify.h"

using namespace zov::projects;

namespace {

// Compares addresses and never looks inside the item, so it can be asked about a pointer whose
// item may already have been freed. project_iterate_specs relies on that.
bool listHolds(t_linklist *list, void *item)
{
    const long n = static_cast<long>(linklist_getsize(list));
    for (long i = 0; i < n; ++i)
        if (linklist_getindex(list, i) == item)
            return true;
    return false;
}

t_symbol *orFile(t_symbol *kind) { return kind ? kind : gensym("file"); }

// Sets the two spellings of the name together: the given one and the lower-case one that
// project_open_patcher compares with. The name index is not touched, so a listed item must be
// taken out before the call and added again afterwards, as renameItem does.
void setName(t_dataspec *item, t_symbol *name)
{
    item->name = name;
    std::snprintf(item->lowername, sizeof item->lowername, "%s", lowerCase(name->s_name).c_str());
}

/* Removes an item from its category's list and the name index (not freeing it). */
void takeOut(t_project *x, t_dataspec *item)
{
    // Tries the lists in turn instead of working out the category from the item's kind, because
    // relocate may already have changed the kind while the item still sits in its former list.
    for (t_linklist *list : x->items)
        if (linklist_chuckobject(list, item) >= 0)
            break;
    unindexItem(x, item);
}

// Strikes one item from the parent lists of all the others. With prune set, implicit items that
// lose their last parent this way are deleted too, and so are their own dependencies in turn.
// Without it they stay in the project with no parents, for the caller to deal with.
void removeFromParents(t_project *x, t_dataspec *gone, bool prune)
{
    // Orphans are gathered first and freed after the scan, since taking one out during the loops
    // would shift the indexes and make the count in n stale.
    std::vector<t_dataspec *> orphans;
    for (t_linklist *list : x->items) {
        const long n = static_cast<long>(linklist_getsize(list));
        for (long i = 0; i < n; ++i) {
            auto *item = static_cast<t_dataspec *>(linklist_getindex(list, i));
            if (!item->parents)
                continue;
            linklist_chuckobject(item->parents, gone);
            if (linklist_getsize(item->parents) == 0) {
                // An emptied list is freed and set to null, so a null parents field is the one
                // sign that nothing depends on the item. freeOrphans and project_delete_dataspec
                // test just that.
                object_free(item->parents);
                item->parents = nullptr;
                if (!item->isexplicit && item != gone)
                    orphans.push_back(item);
            }
        }
    }
    if (!prune)
        return;
    // If patcher A alone uses B and B alone uses C, removing A makes B an orphan here, and the
    // nested call for B then finds C. No item is collected twice: once its parents field is null
    // the scan skips it, so a nested call cannot free an entry still waiting in this vector.
    for (t_dataspec *orphan : orphans) {
        takeOut(x, orphan);
        removeFromParents(x, orphan, true);
        project_free_dataspec(x, orphan);
    }
}

// Answering 1 makes project_iterate_specs unlink and free the item. An item stays if the user
// added it or if at least one parent still lists it.
void freeOrphans(t_project *x)
{
    project_iterate_specs(
        x,
        [](t_project *, t_dataspec *item, t_projectcategory *, void *) -> long {
            return !item->isexplicit && !item->parents ? 1 : 0;
        },
        nullptr);
}

// Gives a dictionary that the caller must free with object_free, or null when the item cannot be
// located or its file cannot be read.
t_dictionary *patcherDictionaryOf(t_project *x, t_dataspec *item)
{
    // An in-memory patcher is asked to write itself into a new dictionary, so its present state is
    // used and no file is read.
    if (item->folder == PROJECT_MEMORY_FOLDER && item->memorypatcher) {
        t_dictionary *d = dictionary_new();
        if (d && object_method(item->memorypatcher, gensym("appendtodictionary"), d) != nullptr) {
            return d;
        }
        return d;
    }
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    if (project_locate_dataspec(x, item, name, &folder) != 0)
        return nullptr;
    t_dictionary *d = nullptr;
    if (dictionary_read(name, folder, &d) != 0)
        return nullptr;
    return d;
}

void addParent(t_dataspec *item, t_dataspec *parent)
{
    // The list is made when the first parent arrives, which keeps null meaning "no parents".
    if (!item->parents) {
        item->parents = linklist_new();
        // The entries are plain pointers to items that the project's own lists hold. The data flag
        // stops the linklist from freeing those parents when the list itself is freed.
        linklist_flags(item->parents, OBJ_FLAG_DATA);
    }
    linklist_append(item->parents, parent);
}

/* Relocates an item and takes the kind of the file found; the folder it was found in, 0 when
   missing. */
short relocate(t_project *x, t_dataspec *item)
{
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    if (project_locate_dataspec(x, item, name, &folder) == 0) {
        item->missing = 0;
        if (t_symbol *kind = kindOfFile(name, folder))
            item->kind = kind;
        return folder;
    }
    // The kind is left as it was, so an item whose file has gone stays in its category until the
    // file turns up again.
    item->missing = 1;
    return 0;
}

/* An item's file as the lookup finds it now; *reported (when given) is whether the copy found
   is the project-local one. */
long locateItem(t_project *x, t_dataspec *item, char *name, short *outpath, long *reported,
                CheckedFile *checked = nullptr)
{
    CheckedFile unused;
    if (!checked)
        checked = &unused;
    // Cleared at the start so that afterwards a filled record can only come from this lookup.
    // createDataspecFound tests it for emptiness to choose how to read the kind.
    checked->clear();
    long ignored = 0;
    if (!reported)
        reported = &ignored;
    *reported = item->local;
    std::snprintf(name, MAX_PATH_CHARS, "%s", item->name->s_name);
    *outpath = 0;
    // The places are tried in a fixed order: memory, the folder stored in the item, the project
    // itself for a local item, then the general search. The first hit wins, so a stored folder
    // beats a file of the same name elsewhere.
    if (item->folder == PROJECT_MEMORY_FOLDER) {
        if (!item->memorypatcher)
            return -1;
        *outpath = PROJECT_MEMORY_FOLDER;
        return 0;
    }
    if (item->folder && path_exists(item->folder, name)) {
        *outpath = item->folder;
        return 0;
    }
    // The generic kind "file" says nothing about the type, so the search then runs with no type
    // filter. Any type array obtained here is freed before returning.
    uint32_t *types = nullptr;
    long count = 0;
    char hastypes = 0;
    if (item->kind != gensym("file"))
        filekind_getfiletypes(item->kind, &count, &types, &hastypes);
    uint32_t type = 0;
    long result = -1;
    if (item->local) {
        if (resolveInProject(x, name, outpath, 1, *checked) == 0) {
            // A local file that the project can resolve by name needs no stored folder, so the
            // field is reset. This lookup therefore changes the item as well as reporting on it.
            item->folder = 0;
            *reported = 1;
            result = 0;
        } else {
            // The project did not have it, so the wider search decides. If that still reports a
            // local copy, its folder is stored and the next lookup can go straight there;
            // otherwise the stored folder becomes 0.
            long local = 1;
            result = project_locatefile_flags(x, name, outpath, &type, types, count, &local, 0);
            item->folder = result == 0 && local ? *outpath : 0;
            *reported = local;
        }
    } else {
        long local = 0;
        result = project_locatefile_flags(x, name, outpath, &type, types, count, &local, 0);
        *reported = local;
    }
    if (types)
        sysmem_freeptr(types);
    return result == 0 ? 0 : -1;
}

void addDependency(t_project *x, t_dataspec *parent, t_dictionary *entry, std::vector<t_dataspec *> &made);

void addFileMessage(t_project *x, const char *name, short folder, long *answer)
{
    long made = project_add_file(x, name, folder, -1, nullptr);
    if (answer)
        *answer = made ? 0 : -1;
}

long addMessage(t_project *x, const char *name, short folder)
{
    return project_add_file(x, name, folder, -1, nullptr) ? 0 : -1;
}

long addFolderMessage(t_project *x, short folder) { return addFolderTree(x, folder) < 0 ? -1 : 0; }

// project_add_file hands back no item when the file is already in the project, so the name is then
// looked up to find the existing one. The result is 0 if neither step yields an item, otherwise
// what opening it returns.
long addTopLevelMessage(t_project *x, const char *name, short folder)
{
    t_dataspec *item = nullptr;
    project_add_file(x, name, folder, -1, &item);
    if (!item)
        project_itemname_is_unique(x, name, &item);
    if (!item)
        return 0;
    item->toplevel = 1;
    return project_open_dataspec_vis(x, item, 1);
}

// The flag is the inverse of the item's local field: 1 stores local 0, and 0 stores local 1. A
// name that is not in the project is ignored.
void setFileWantsGlobal(t_project *x, const char *name, long flag)
{
    t_dataspec *item = nullptr;
    if (!project_itemname_is_unique(x, name, &item) && item)
        item->local = flag ? 0 : 1;
}

long fileWantsGlobal(t_project *x, const char *name)
{
    t_dataspec *item = nullptr;
    return !project_itemname_is_unique(x, name, &item) && item && !item->local;
}

void deleteItemMessage(t_project *x, t_projectcategory *category, long index)
{
    long c = project_category_index(category);
    if (c < 0 || index < 0 || index >= linklist_getsize(x->items[c]))
        return;
    auto *item = static_cast<t_dataspec *>(linklist_getindex(x->items[c], index));
    // An item is left alone while its open patcher names this project in its "project" attribute.
    if (item->patcher && object_attr_getobj(item->patcher, gensym("project")) == &x->ob)
        return;
    // Implicit items are present because some patcher depends on them, so they are not deleted by
    // request. For an explicit one the call below passes force 0, which keeps the item as a
    // dependency if a patcher still uses it.
    if (!item->isexplicit)
        return;
    project_delete_dataspec(x, item, 0);
    refreshView(x);
}

} // namespace

namespace zov::projects {

t_dataspec *categoryItem(t_project *x, t_projectcategory *category, long index)
{
    long c = project_category_index(category);
    if (c < 0 || index < 0 || index >= linklist_getsize(x->items[c]))
        return nullptr;
    return static_cast<t_dataspec *>(linklist_getindex(x->items[c], index));
}

// Returns how many files were really added, or -1 when the folder has no real path. Names starting
// with a dot are skipped, and files that project_add_file refuses or already has add 0 to the
// count.
long addFolderTree(t_project *x, short folder)
{
    if (realPathOf(folder).empty())
        return -1;
    long added = 0;
    auto addFiles = [&](short from) {
        for (const std::string &file : filesIn(from))
            if (file[0] != '.')
                added += project_add_file(x, file.c_str(), from, -1, nullptr);
    };
    addFiles(folder);
    walkSubfolders(folder, [&](short sub, const char *) {
        addFiles(sub);
        return true;
    });
    return added;
}

t_symbol *kindOfFile(const char *name, short folder)
{
    t_symbol *kind = nullptr;
    if (filekind_getname(name, folder, &kind) != 0 || !kind)
        return gensym("file");
    return kind;
}

// True means the item has no open patcher any more; false means the patcher survived the close
// request and is still attached and counted.
bool closeItemPatcher(t_project *x, t_dataspec *item)
{
    t_object *p = item->patcher;
    if (!p)
        return true;
    // Detached before the close so that the project does not receive the patcher's own closing
    // notifications. If the patcher is still alive afterwards, the attachment is put back and the
    // item's fields stay as they were.
    object_detach_byptr(x, p);
    object_method(p, gensym("wclose"));
    if (zov::live_object_contains(p)) {
        object_attach_byptr(x, p);
        return false;
    }
    item->patcher = nullptr;
    x->openpatchers--;
    return true;
}

// On false the item has been freed, so the caller must drop its pointer.
bool renameItem(t_project *x, t_dataspec *item, t_symbol *name)
{
    // The item has to leave the name index while it still carries its old name. Adding it again
    // files it under the new one, starts a watcher for the new name and sends an "add" notice.
    takeOut(x, item);
    setName(item, name);
    if (project_add_dataspec(x, item) == 0)
        return true;
    removeFromParents(x, item, false);
    project_free_dataspec(x, item);
    return false;
}

t_symbol *kindOfCheckedFile(const char *name, short folder, const CheckedFile &checked)
{
    t_symbol *kind = nullptr;
    if (zov::files::kindNameOfCheckedFile(name, folder, checked, &kind) != 0 || !kind)
        return gensym("file");
    return kind;
}

t_projectcategory *categoryForFile(const char *name, short folder)
{
    return project_category_forkind(kindOfFile(name, folder));
}

void registerItemMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&addMessage), "add", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&addFolderMessage), "addfolder", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&addTopLevelMessage), "addtoplevelpatcher", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&deleteItemMessage), "deleteitem", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&setFileWantsGlobal), "setfilewantsglobal", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&fileWantsGlobal), "filewantsglobal", ATOM_NOTCALLABLE, 0);
    (void)&addFileMessage;
}

// Makes an item and settles its name, kind, localness and missing state from one lookup, without
// putting it in any list. The folder of the hit goes out through foundIn so that the watcher can
// start there without a second search; it stays 0 for a missing file.
t_dataspec *createDataspecFound(t_project *x, t_symbol *name, t_symbol *kind, long isexplicit, long local,
                                long toplevel, short folder, short *foundIn)
{
    *foundIn = 0;
    t_dataspec *item = project_init_dataspec(x, name, kind, isexplicit, local, toplevel, folder);
    if (!item)
        return nullptr;
    char found[MAX_PATH_CHARS] = {};
    short where = 0;
    long reported = item->local;
    CheckedFile checked;
    long result = locateItem(x, item, found, &where, &reported, &checked);
    // A file that cannot be found still gives a usable item, marked missing and keeping the
    // requested kind, or "file" if none was given.
    if (result != 0) {
        item->kind = orFile(kind);
        item->missing = 1;
        return item;
    }
    // Outside a device project, a hit in a folder with a positive number is turned down. The item
    // is in no list or index and has no watcher yet, so freeing its memory is enough.
    if (where > 0 && !project_is_device(x)) {
        sysmem_freeptr(item);
        return nullptr;
    }
    // A stored folder is kept only if the file really was there. With -5 stored and the hit in -9,
    // the field becomes 0 and later lookups go through the search again.
    if (where != item->folder)
        item->folder = 0;
    // The lookup works in a writable buffer and may leave another name there. The item takes that
    // name, so the index and the watcher use the name of the file actually found.
    if (std::strcmp(found, name->s_name) != 0)
        setName(item, gensym(found));
    item->kind = checked.empty() ? kindOfFile(item->name->s_name, where)
                                 : kindOfCheckedFile(item->name->s_name, where, checked);
    if (reported != item->local) {
        item->changed = 1;
        item->local = reported != 0;
    }
    item->missing = 0;
    *foundIn = where;
    return item;
}


// Puts a finished item into the project: list, name index, watcher, then the "add" notice, so that
// listeners find it already in place. On -1 nothing has been done and the caller still owns the
// item. A found value of 0 makes the watcher look the file up itself.
long addDataspecFound(t_project *x, t_dataspec *item, short found)
{
    long c = project_category_index(project_category_forkind(item->kind));
    if (c < 0)
        return -1;
    linklist_append(x->items[c], item);
    indexItem(x, item);
    if (found)
        project_watch_dataspec_forfile(x, item, found);
    else
        project_watch_dataspec(x, item);
    notifyItem(x, gensym("add"), item);
    return 0;
}

} // namespace zov::projects

namespace {

/* A dependency several patchers share is met once per patcher: its watcher is restarted only
   when the file was found somewhere else. `folder` is where it was just found. */
void keepWatching(t_project *x, t_dataspec *item, short folder)
{
    if (!folder) {
        project_watch_dataspec(x, item);
        return;
    }
    const t_filewatcher *w = item->watcher;
    if (w && w->w_started && w->w_path == folder && std::strcmp(w->w_name, item->name->s_name) == 0)
        return;
    project_watch_dataspec_forfile(x, item, folder);
}

// Turns one entry of a patcher's dependency cache into a project item, or reuses the item that
// already has that name, and records the patcher as its parent. New items are appended to made so
// that the caller can read their dependencies later.
void addDependency(t_project *x, t_dataspec *parent, t_dictionary *entry, std::vector<t_dataspec *> &made)
{
    // Entries are matched by bare file name, so an empty name or one holding a slash is ignored.
    t_symbol *name = project_dictionary_getconformedsym(entry, gensym("name"));
    if (!name || !*name->s_name || std::strchr(name->s_name, '/'))
        return;
    t_symbol *typeSym = nullptr;
    dictionary_getsym(entry, gensym("type"), &typeSym);
    uint32_t type = 0;
    if (typeSym)
        fileformat_symtofiletype(typeSym, &type);
    // The suffix is tried first, together with the stored type. The file name and the numeric type
    // are used only when that gives no kind.
    t_symbol *kind = nullptr;
    char suffix[256] = {};
    fileformat_suffix(name->s_name, suffix);
    if (*suffix)
        filekind_suffixtokindname(gensym(suffix), typeSym ? typeSym : gensym(""), &kind);
    if (!kind)
        filekind_getname_fromfilename(name->s_name, type, &kind);
    short hint = 0;
    if (char *boot = project_dictionary_getconformedstring(entry, gensym("bootpath"))) {
        char file[MAX_PATH_CHARS] = {};
        short folder = 0;
        // The boot path counts only if it resolves to a folder with no file name left over.
        // Otherwise the parent's own folder serves as the hint, except for an in-memory parent,
        // which has none to offer.
        if (path_frompathname(boot, &folder, file) == 0 && folder && !*file)
            hint = folder;
        sysmem_freeptr(boot);
    }
    if (!hint)
        hint = parent->folder == PROJECT_MEMORY_FOLDER ? 0 : parent->folder;
    t_dataspec *item = nullptr;
    bool isNew = project_itemname_is_unique(x, name->s_name, &item) != 0;
    // Adding an item starts its watcher: only an item kept in place needs its watcher moved.
    bool added = isNew;
    // Where the item was last found: its watcher starts there without looking it up again.
    short found = 0;
    if (isNew) {
        item = createDataspecFound(x, name, kind && kind == gensym("patcher") ? kind : kind, 0, parent->local, 0, 0,
                                   &found);
        if (!item)
            return;
        // The ordinary lookup comes first and the hint is a second chance: setting the folder
        // makes locateItem look there before anywhere else. If that fails too, the hint is removed
        // so that it does not linger as a stored location.
        if (item->missing && hint) {
            item->folder = hint;
            found = relocate(x, item);
            if (item->missing)
                item->folder = 0;
        }
        // createDataspecFound sets this when the localness it found differs from the parent's. An
        // item derived from a cache starts with the mark cleared.
        item->changed = 0;
    } else {
        const int32_t wasMissing = item->missing;
        t_symbol *oldKind = item->kind;
        found = relocate(x, item);
        if (item->missing && hint) {
            item->folder = hint;
            found = relocate(x, item);
            if (item->missing)
                item->folder = 0;
        }
        // The kind decides the category, so a changed kind means moving to another list. A changed
        // missing state takes the same path, because adding again renews the watcher and sends a
        // new notice.
        if (wasMissing != item->missing || oldKind != item->kind) {
            takeOut(x, item);
            if (addDataspecFound(x, item, found) != 0) {
                // The item has already left its list and cannot go back in, so links to it must be
                // removed before it is freed.
                removeFromParents(x, item, false);
                project_free_dataspec(x, item);
                return;
            }
            added = true;
        }
    }
    // A patcher that lists itself gets no link. As its own parent it would never count as unused.
    if (item == parent)
        return;
    // The parent is recorded before a new item is added, so anyone reacting to the "add" notice
    // already sees it as a dependency.
    addParent(item, parent);
    if (isNew) {
        if (addDataspecFound(x, item, found) != 0) {
            error("project: error adding dataspec for %s (invalid data type)", name->s_name);
            removeFromParents(x, item, false);
            sysmem_freeptr(item);
            return;
        }
        made.push_back(item);
    }
    if (!added && !item->missing)
        keepWatching(x, item, found);
}

} // namespace

extern "C" {

long project_spec_ispatcher(const t_dataspec *item)
{
    return item && (item->kind == gensym("patcher") || item->kind == gensym("helpfile"));
}

// Fills in a zeroed item without checking that the file exists. It belongs to the caller until it
// is put in a list. A null kind is guessed from the file name and ends as "file" if that fails; a
// null name gives null.
t_dataspec *project_init_dataspec(t_project *, t_symbol *name, t_symbol *kind, long isexplicit, long local,
                                  long toplevel, short folder)
{
    if (!name)
        return nullptr;
    auto *item = reinterpret_cast<t_dataspec *>(sysmem_newptrclear(sizeof(t_dataspec)));
    if (!item)
        return nullptr;
    if (!kind && filekind_getname_fromfilename(name->s_name, 0, &kind) != 0)
        kind = nullptr;
    item->kind = orFile(kind);
    setName(item, name);
    item->isexplicit = isexplicit != 0;
    item->local = local != 0;
    item->toplevel = toplevel != 0;
    item->folder = folder;
    return item;
}

t_dataspec *project_create_dataspec(t_project *x, t_symbol *name, t_symbol *kind, long isexplicit, long local,
                                    long toplevel, short folder)
{
    short found = 0;
    return zov::projects::createDataspecFound(x, name, kind, isexplicit, local, toplevel, folder, &found);
}

// Here the caller already knows the folder, so one existence check replaces the search. A folder
// of 0 means it is unknown and goes through the full lookup, and positive numbers other than the
// in-memory marker are refused.
t_dataspec *project_create_dataspec_forfile(t_project *x, t_symbol *name, short folder, long isexplicit, long local,
                                            long toplevel, short storedfolder)
{
    if (folder > 0 && folder != PROJECT_MEMORY_FOLDER)
        return nullptr;
    if (folder == 0)
        return project_create_dataspec(x, name, nullptr, isexplicit, local, toplevel, storedfolder);
    if (!path_exists(folder, name->s_name))
        return nullptr;
    t_dataspec *item = project_init_dataspec(x, name, kindOfFile(name->s_name, folder), isexplicit, local, toplevel,
                                             storedfolder);
    return item;
}

// The same patcher is stored both as the item's content and as its open window.
// project_free_dataspec compares the two fields and does not close a patcher that is in both.
t_dataspec *project_create_dataspec_forjpatcher(t_project *x, t_object *patcher)
{
    t_dataspec *item = project_init_dataspec(x, x->name, gensym("patcher"), 1, 1, 1, PROJECT_MEMORY_FOLDER);
    if (!item)
        return nullptr;
    item->memorypatcher = patcher;
    item->patcher = patcher;
    x->openpatchers++;
    return item;
}

long project_add_dataspec(t_project *x, t_dataspec *item) { return zov::projects::addDataspecFound(x, item, 0); }

// Returns 1 only when a new item was made. A refused file, a failed copy and a file already
// present all give 0, and out then stays null.
long project_add_file(t_project *x, const char *name, short folder, long index, t_dataspec **out)
{
    if (out)
        *out = nullptr;
    if (!x || !name || !*name || (folder > 0 && folder != PROJECT_MEMORY_FOLDER))
        return 0;
    t_symbol *kind = kindOfFile(name, folder);
    t_projectcategory *category = project_category_forkind(kind);
    if (!category)
        return 0;
    if (category->name == gensym("externals")) {
        t_symbol *yes = gensym("yes");
        if (classfilename_getproperty_forfile(name, folder, gensym("ostfactoryexternal")) == yes) {
            object_warn(&x->ob, "%s: cannot add OST factory externals to projects", name);
            return 0;
        }
        if (classfilename_getproperty_forfile(name, folder, gensym("ostexcludefromcollectives")) == yes) {
            object_warn(&x->ob, "%s: cannot add external to project since it has ostexcludefromcollectives property", name);
            return 0;
        }
    }
    t_dataspec *existing = nullptr;
    if (!project_itemname_is_unique(x, name, &existing) && existing) {
        // Adding a file that is present as a mere dependency makes it explicit, so it will outlive
        // the patchers that use it. A missing item of that name is deleted by force to make room
        // for the real file.
        if (!existing->missing) {
            if (!existing->isexplicit) {
                existing->isexplicit = 1;
                refreshView(x);
            }
            return 0;
        }
        project_delete_dataspec(x, existing, 1);
    }
    long local = 0;
    short stored = 0;
    short own = project_getprojectfolder(x);
    // Without a project folder or automatic localizing the file stays where it is, and the item
    // must record how to find it again. If the global search leads to the same folder, neither
    // flag nor folder is needed. If it leads elsewhere, say to -3 for a file in -7, the item is
    // local, and -7 is stored unless the project's own lookup arrives there.
    if (!own || !x->autolocalize) {
        char probe[MAX_PATH_CHARS] = {};
        std::snprintf(probe, sizeof probe, "%s", name);
        short found = 0;
        uint32_t type = 0;
        if (globalLookup(probe, &found, &type, nullptr, 0, LOCATEFILE_SKIP_DEFAULT) == 0 && found == folder) {
            local = 0;
        } else {
            local = 1;
            short resolved = 0;
            stored = project_doresolvefile(x, name, &resolved, 1) == 0 && resolved == folder ? 0 : folder;
        }
    } else {
        short inside = 0;
        // A name not found beneath the project folder is copied in, and from then on the copy's
        // folder is used. No folder is stored, because a local item is resolved within the
        // project.
        if (path_resolvefile_recursive(name, own, &inside) != 0) {
            short copied = 0;
            if (project_copylocalfile(x, category, name, folder, &copied) != 0)
                return 0;
            folder = copied;
        }
        local = 1;
        stored = 0;
    }
    const long c = project_category_index(category);
    // The first item to enter an empty first category becomes the top-level one.
    const long toplevel = c == 0 && linklist_getsize(x->items[0]) == 0;
    t_dataspec *item = project_create_dataspec_forfile(x, gensym(name), folder, 1, local, toplevel, stored);
    if (!item)
        return 0;
    // The new item goes after the given index. In a list of three, index 0 inserts at position 1,
    // while index 2 or -1 appends.
    if (index < 0 || index + 1 >= linklist_getsize(x->items[c]))
        linklist_append(x->items[c], item);
    else
        linklist_insertindex(x->items[c], item, index + 1);
    // Indexing must come before the dependencies are read: a dependency that refers back to this
    // file then finds it by name instead of creating a second item.
    indexItem(x, item);
    notifyItem(x, gensym("add"), item);
    project_add_dependencies_forspec(x, item);
    project_watch_dataspec(x, item);
    if (out)
        *out = item;
    return 1;
}

long project_delete_dataspec(t_project *x, t_dataspec *item, long force)
{
    if (!x || !item)
        return -1;
    // An item that patchers still use is only demoted to implicit and stays in the project, yet
    // the result is 0 as for a real deletion. Success therefore does not mean that the pointer is
    // dead.
    if (!force && item->parents) {
        item->isexplicit = 0;
        removeFromParents(x, item, true);
        return 0;
    }
    takeOut(x, item);
    removeFromParents(x, item, true);
    project_free_dataspec(x, item);
    return 0;
}

// Releases the watcher, the parent list, an open patcher and the item itself. It does not unlink
// anything, so the caller must first take the item out of its list, the index and other items'
// parent lists.
void project_free_dataspec(t_project *x, t_dataspec *item)
{
    if (!item)
        return;
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    // The name and folder are worked out now because the "delete" notice goes out after the item's
    // memory is gone. While the whole project is being freed, both the lookup and the notice are
    // skipped.
    if (!x->freeing)
        project_dataspec_topath(x, item, name, &folder);
    if (item->watcher)
        object_free(item->watcher);
    if (item->parents)
        object_free(item->parents);
    if (item->patcher && item->patcher != item->memorypatcher) {
        t_object *p = item->patcher;
        // Cleared before the close, so code that runs during it no longer reaches the patcher
        // through this item.
        item->patcher = nullptr;
        object_detach_byptr(x, p);
        object_method(p, gensym("wclose"));
        x->openpatchers--;
        if (x->autoorganize && !x->freeing)
            project_organize(x, 0);
    }
    sysmem_freeptr(item);
    if (!x->freeing) {
        t_atom ref[2];
        atom_setsym(ref, gensym(name));
        atom_setlong(ref + 1, folder);
        object_notify(x, gensym("delete"), ref);
    }
}

// The callback's answer steers the walk: 1 unlinks and frees the item, 2 stops and returns -1, and
// other values go on. The callback must not free the item itself and then answer 1.
long project_iterate_specs(t_project *x, t_project_iterfn fn, void *arg)
{
    if (!x || !fn)
        return 0;
    for (long c = 0; c < PROJECT_NUM_CATEGORIES; ++c) {
        // Each category is walked from back to front over a snapshot of its list. Callbacks may
        // thus add or remove items: additions to the category being walked are not visited, and
        // removed ones are caught by the check below before they are touched.
        std::vector<t_dataspec *> pass;
        const long n = static_cast<long>(linklist_getsize(x->items[c]));
        for (long i = n - 1; i >= 0; --i)
            pass.push_back(static_cast<t_dataspec *>(linklist_getindex(x->items[c], i)));
        for (t_dataspec *item : pass) {
            if (!listHolds(x->items[c], item))
                continue; // freed by an earlier step of this pass
            long answer = fn(x, item, project_getcategory(c), arg);
            if (answer == 1) {
                takeOut(x, item);
                removeFromParents(x, item, false);
                project_free_dataspec(x, item);
            } else if (answer == 2) {
                return -1;
            }
        }
    }
    return 0;
}

long project_locate_dataspec(t_project *x, t_dataspec *item, char *name, short *outpath)
{
    return locateItem(x, item, name, outpath, nullptr);
}

// Gives a printable result in every case: when the file cannot be found, the item's plain name
// with folder 0.
void project_dataspec_topath(t_project *x, t_dataspec *item, char *name, short *outpath)
{
    if (project_locate_dataspec(x, item, name, outpath) != 0) {
        std::snprintf(name, MAX_PATH_CHARS, "%s", item->name->s_name);
        *outpath = 0;
    }
}

// Searches again for each item by name alone, with no type filter and without consulting its
// stored folder. In-memory items have no file to search for and are passed over.
void project_relocate_items(t_project *x)
{
    for (t_linklist *list : x->items) {
        const long n = static_cast<long>(linklist_getsize(list));
        for (long i = 0; i < n; ++i) {
            auto *item = static_cast<t_dataspec *>(linklist_getindex(list, i));
            if (item->folder == PROJECT_MEMORY_FOLDER)
                continue;
            char name[MAX_PATH_CHARS] = {};
            std::snprintf(name, sizeof name, "%s", item->name->s_name);
            short folder = 0;
            uint32_t type = 0;
            long local = item->local;
            if (project_locatefile_flags(x, name, &folder, &type, nullptr, 0, &local, 0) == 0) {
                // Compared before the next line overwrites the old value, so the mark tells
                // whether the file moved between local and global.
                item->changed = local != item->local;
                item->local = local != 0;
                item->missing = 0;
            } else {
                item->missing = 1;
            }
        }
    }
}

void project_add_dependencies_forspec(t_project *x, t_dataspec *item)
{
    // Only patchers and help files are read for dependencies, and only while the project shows
    // them.
    if (!x || !item || !x->showdependencies || !project_spec_ispatcher(item))
        return;
    t_dictionary *d = patcherDictionaryOf(x, item);
    if (!d)
        return;
    t_object *patcher = nullptr;
    t_object *cache = nullptr;
    long count = 0;
    t_atom *atoms = nullptr;
    std::vector<t_dataspec *> made;
    if (dictionary_getdictionary(d, gensym("patcher"), &patcher) == 0 && patcher &&
        dictionary_getatomarray(reinterpret_cast<t_dictionary *>(patcher), gensym("dependency_cache"), &cache) == 0 &&
        cache) {
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(cache), &count, &atoms);
        for (long i = 0; i < count; ++i) {
            auto *o = static_cast<t_object *>(atom_getobj(atoms + i));
            if (o && object_classname(o) == gensym("dictionary"))
                addDependency(x, item, reinterpret_cast<t_dictionary *>(o), made);
        }
    }
    // The atoms point into this dictionary, so it is freed only once the loop is done. Freeing it
    // before the recursion means that nested patchers do not pile up open dictionaries.
    object_free(d);
    // Only items created in this call are followed, which ends cycles: if A lists B and B lists A,
    // reading B finds A already in the project and adds just the parent link.
    for (t_dataspec *dep : made)
        project_add_dependencies_forspec(x, dep);
}

void project_update_dependencies_forspec(t_project *x, t_dataspec *item)
{
    // The old links go first without pruning, so a dependency that is still in the cache keeps its
    // item and simply gets its parent back. Only then are the items left without a parent freed.
    // Pruning at once would destroy and recreate them.
    removeFromParents(x, item, false);
    project_add_dependencies_forspec(x, item);
    freeOrphans(x);
}

void project_watch_dataspec_forfile(t_project *x, t_dataspec *item, short folder)
{
    if (!x || !item || x->freeing)
        return;
    if (!folder) {
        project_watch_dataspec(x, item);
        return;
    }
    // The running watcher is released even if no new one follows, so a missing or in-memory item
    // ends up with none.
    if (item->watcher) {
        object_free(item->watcher);
        item->watcher = nullptr;
    }
    if (item->missing || item->folder == PROJECT_MEMORY_FOLDER || folder == PROJECT_MEMORY_FOLDER)
        return;
    item->watcher = static_cast<t_filewatcher *>(filewatcher_new(&x->ob, folder, item->name->s_name));
    if (item->watcher)
        filewatcher_start(item->watcher);
}

// Finds the file's present folder and passes it to project_watch_dataspec_forfile. When there is
// no file to watch, an existing watcher is freed.
void project_watch_dataspec(t_project *x, t_dataspec *item)
{
    if (!x || !item || x->freeing)
        return;
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    if (item->missing || item->folder == PROJECT_MEMORY_FOLDER || project_locate_dataspec(x, item, name, &folder) != 0) {
        if (item->watcher) {
            object_free(item->watcher);
            item->watcher = nullptr;
        }
        return;
    }
    project_watch_dataspec_forfile(x, item, folder);
}

// Returns 1 when the item was dealt with, which includes opening a file as text and a patcher load
// that yields nothing. A caller who needs the patcher must check the item's patcher field.
long project_open_dataspec_vis(t_project *x, t_dataspec *item, long visible)
{
    if (!x || !item)
        return 0;
    ProjectContext context(x);
    // An item that is already open is brought to the front, whatever visible says, so it never
    // gets a second window.
    if (item->patcher) {
        object_method(item->patcher, gensym("front"));
        return 1;
    }
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    if (project_locate_dataspec(x, item, name, &folder) != 0)
        return 0;
    t_object *patcher = nullptr;
    if (folder == PROJECT_MEMORY_FOLDER) {
        patcher = item->memorypatcher;
        if (!patcher)
            return 0;
    } else {
        t_fileinfo info{};
        uint32_t types[64];
        short count = 0;
        typelist_make(types, 1 | 8 | 64, &count);
        if (path_extendedfileinfo(name, folder, &info, nullptr, 0, 1) != 0)
            info.type = 0;
        // A file whose type is not in the list is shown as text. It gets no patcher, so it is
        // neither attached to nor counted as open.
        if (!typelist_included(info.type, types, count))
        {
            zov::files::openFileAsText(name, folder);
            return 1;
        }
        patcher = static_cast<t_object *>(fileload_type(name, folder, info.type));
        if (!patcher)
            return 1;
        if (info.type != fourcc("azvd"))
            object_attr_setobj(patcher, gensym("project"), &x->ob);
    }
    if (visible)
        object_method(patcher, gensym("vis"));
    // Attaching works on registered objects, so the patcher is first registered under a unique
    // name. The attachment lets the project hear of its changes, and the count matches the
    // decrement made when the patcher is closed.
    object_register(gensym("nobox"), symbol_unique(), patcher);
    object_attach_byptr(x, patcher);
    item->patcher = patcher;
    x->openpatchers++;
    return 1;
}

long project_open_dataspec(t_project *x, t_dataspec *item) { return project_open_dataspec_vis(x, item, 1); }

// Looks only in the patcher category and ignores case by comparing lower-case names. The result is
// null if the name is not there or if opening it produced no patcher; visible matters only when it
// is not open yet.
t_object *project_open_patcher(t_project *x, const char *name, long visible)
{
    if (!x || !name)
        return nullptr;
    t_projectcategory *patchers = project_category_forkind(gensym("patcher"));
    long c = project_category_index(patchers);
    if (c < 0)
        return nullptr;
    std::string lower = lowerCase(name);
    const long n = static_cast<long>(linklist_getsize(x->items[c]));
    for (long i = 0; i < n; ++i) {
        auto *item = static_cast<t_dataspec *>(linklist_getindex(x->items[c], i));
        if (lower == item->lowername) {
            if (!item->patcher)
                project_open_dataspec_vis(x, item, visible);
            return item->patcher;
        }
    }
    return nullptr;
}

} // extern "C"
