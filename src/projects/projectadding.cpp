/* Putting files into a project from its window: the new-file and existing-file commands,
   files and folders dropped from outside, and items dragged within or into the project view.

   Dropped paths and dragged names are outside data: an item name must be one component, and
   a new file is only ever made under a name the name helper accepts. */

#include <cstdio>
#include <string>
#include <utility>

#include "collectives/entrynames.h"
#include "files/filedialogs.h"
#include "files/filehandle.h"
#include "files/filekinds.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "object/commands.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/dragobject.h"
#include "patcher/patcher.h"
#include "projects/projectinternal.h"

using namespace zov::projects;

using zov::patcher::dragSeams;

namespace {

/* "New File.zovpat", else "New File 1.zovpat" ...: a name neither the folder nor the project
   holds yet. */
std::string freeNewFileName(t_project *x, short folder)
{
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n ? "New File " + std::to_string(n) + ".zovpat" : "New File.zovpat";
        if ((!folder || !path_exists(folder, name.c_str())) && project_itemname_is_unique(x, name.c_str(), nullptr))
            return name;
    }
    return "New File.zovpat";
}

/* A patcher or help file is a saved empty patcher; anything else an empty file. */
bool createFile(t_symbol *kind, const char *name, short folder)
{
    if (kind == gensym("patcher") || kind == gensym("helpfile")) {
        t_object *patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        if (!patcher)
            return false;
        const bool saved = jpatcher_saveto(reinterpret_cast<t_jpatcher *>(patcher), nullptr, name, folder, 0) == 0;
        object_free(patcher);
        return saved;
    }
    t_filehandle fh = nullptr;
    if (path_createsysfile(name, folder, 0, &fh) != 0 || !fh)
        return false;
    const bool emptied = sysfile_seteof(fh, 0) == 0;
    return sysfile_close(fh) == 0 && emptied;
}

void openUnlocked(t_project *x, t_dataspec *item)
{
    project_open_dataspec_vis(x, item, 1);
    if (item->patcher)
        if (t_object *view = jpatcher_get_firstview(item->patcher))
            object_attr_setlong(view, gensym("locked"), 0);
}

/* The kind a name's suffix gives, "file" when none does. */
t_symbol *kindOfName(const char *name)
{
    t_symbol *kind = nullptr;
    if (filekind_getname_fromfilename(name, 0, &kind) != 0 || !kind)
        kind = gensym("file");
    return kind;
}

/* A dropped path name as a folder and a file name (empty for a folder); false when nothing is
   there. */
bool resolveDropped(const char *pathname, short *folder, char *name)
{
    return path_frompathname(pathname, folder, name) == 0 && *folder && (!*name || path_exists(*folder, name));
}

/* Files of a folder tree, or one file, dropped from outside: true when an item was made. */
bool addDropped(t_project *x, const char *pathname, long index)
{
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    if (!resolveDropped(pathname, &folder, name))
        return false;
    if (!*name)
        return addFolderTree(x, folder) > 0;
    return project_add_file(x, name, folder, index, nullptr) == 1;
}

long canDropFiles(t_project *, t_projectcategory *category, long flag, long count, t_atom *atoms)
{
    if (!category)
        return flag != 0;
    if (count < 1)
        return 1;
    if (project_category_index(category) < 0 || !atoms)
        return 0;
    for (long i = 0; i < count; ++i) {
        char name[MAX_PATH_CHARS] = {};
        short folder = 0;
        t_symbol *kind = nullptr;
        if (atom_gettype(atoms + i) != ATOM_SYMBOL || !resolveDropped(atom_getsym(atoms + i)->s_name, &folder, name))
            return 0;
        // A folder's files each go to the category that takes them, as dropping it does.
        if (*name && (filekind_getname(name, folder, &kind) != 0 || !project_category_accepts(category, kind)))
            return 0;
    }
    return 1;
}

long dropFiles(t_project *x, t_projectcategory *category, long index, long count, t_atom *atoms)
{
    if (!category)
        index = -1;
    bool added = false;
    for (long i = 0; atoms && i < count; ++i)
        if (atom_gettype(atoms + i) == ATOM_SYMBOL && addDropped(x, atom_getsym(atoms + i)->s_name, index))
            added = true;
    if (added)
        refreshView(x);
    return added ? 1 : 0;
}

bool categoryTakesDrag(t_projectcategory *category, t_object *drag)
{
    auto anyRole = [drag](t_linklist *kinds) {
        const long n = static_cast<long>(linklist_getsize(kinds));
        for (long i = 0; i < n; ++i)
            if (dragSeams().matchDragRole(drag, static_cast<t_symbol *>(linklist_getindex(kinds, i))))
                return true;
        return false;
    };
    if (category->accepted && !anyRole(category->accepted))
        return false;
    return !(category->excluded && anyRole(category->excluded));
}

/* The given category, or the first that takes the drag. */
t_projectcategory *dragCategory(t_projectcategory *category, t_object *drag)
{
    if (!drag || !dragSeams().matchDragRole)
        return nullptr;
    if (category)
        return project_category_index(category) >= 0 && categoryTakesDrag(category, drag) ? category : nullptr;
    for (long c = 0; c < PROJECT_NUM_CATEGORIES; ++c)
        if (categoryTakesDrag(project_getcategory(c), drag))
            return project_getcategory(c);
    return nullptr;
}

long acceptsDrag(t_project *, t_projectcategory *category, long, t_object *drag)
{
    return dragCategory(category, drag) ? 1 : 0;
}

/* The position of the item of that name (letter case ignored) in a category's list, or -1. */
long positionOf(t_project *x, long c, const char *name)
{
    const std::string lower = lowerCase(name);
    const long n = static_cast<long>(linklist_getsize(x->items[c]));
    for (long i = 0; i < n; ++i)
        if (lower == static_cast<t_dataspec *>(linklist_getindex(x->items[c], i))->lowername)
            return i;
    return -1;
}

long dragDrop(t_project *x, t_projectcategory *given, long index, t_object *drag)
{
    t_projectcategory *category = dragCategory(given, drag);
    if (!category || !dragSeams().sourceObject || !dragSeams().itemName)
        return 0;
    if (!given)
        index = -1;
    t_object *source = dragSeams().sourceObject(drag, 0);
    const char *name = dragSeams().itemName(drag, 0);
    if (!name || !zov::collectives::isSafeComponent(name))
        return 0;
    const long c = project_category_index(category);
    const long at = positionOf(x, c, name);
    t_dataspec *item = nullptr;
    if (source && source == x->projectview) {
        // A move inside the view: the same item, taken out and put back at the drop.
        if (at < 0)
            return 1;
        item = static_cast<t_dataspec *>(linklist_getindex(x->items[c], at));
        linklist_chuckindex(x->items[c], at);
    } else {
        // A drop from elsewhere replaces the item of that name rather than listing it twice.
        if (at >= 0)
            project_delete_dataspec(x, static_cast<t_dataspec *>(linklist_getindex(x->items[c], at)), 1);
        t_symbol *role = source ? object_attr_getsym(source, gensym("dragrole")) : nullptr;
        const long toplevel = c == 0 && linklist_getsize(x->items[0]) == 0;
        item = project_create_dataspec(x, gensym(name), role, 1, 0, toplevel, 0);
        if (!item)
            return 0;
        indexItem(x, item);
        project_watch_dataspec(x, item);
        notifyItem(x, gensym("add"), item);
        if (index >= 0)
            ++index;
    }
    if (index < 0 || index >= linklist_getsize(x->items[c]))
        linklist_append(x->items[c], item);
    else
        linklist_insertindex(x->items[c], item, index);
    refreshView(x);
    return 1;
}

long dragDescription(t_project *x, t_projectcategory *category, long index, t_symbol **name, t_symbol **kind)
{
    t_dataspec *item = categoryItem(x, category, index);
    if (!item)
        return 0;
    if (name)
        *name = item->name;
    if (kind)
        *kind = item->kind;
    return 1;
}

t_zov_err newFileCommand(t_project *x, t_symbol *, long, t_atom *, t_atom *)
{
    addNewFile(x, nullptr);
    return ZOV_ERR_NONE;
}

t_zov_err existingFileCommand(t_project *x, t_symbol *, long, t_atom *, t_atom *)
{
    addExistingFile(x);
    return ZOV_ERR_NONE;
}

long always(t_project *) { return 1; }

} // namespace

namespace zov::projects {

long addNewFile(t_project *x, t_projectcategory *category)
{
    short start = category ? project_getpathforcategory(x, category) : project_getprojectfolder(x);
    char name[MAX_PATH_CHARS] = {};
    std::snprintf(name, sizeof name, "%s", freeNewFileName(x, start).c_str());
    uint32_t types[] = {fourcc("JSON"), fourcc("TEXT")};
    uint32_t type = 0;
    short folder = 0;
    dialog_setkey(fourcc("pspj"));
    if (start)
        saveasdialog_pathset(start, 1);
    if (saveasdialog_extended(name, &folder, &type, types, 2) != 0)
        return 0;
    t_symbol *kind = kindOfName(name);
    const bool safe = zov::collectives::isSafeComponent(name);
    if (safe && folder && folder == project_getprojectfolder(x))
        if (short target = project_getpathforcategory(x, project_category_forkind(kind)))
            folder = target;
    if (!safe || !folder || !createFile(kind, name, folder)) {
        object_error(&x->ob, "could not create file %s", name);
        return 0;
    }
    project_searchpath_rebuild(x);
    t_dataspec *item = nullptr;
    if (project_add_file(x, name, folder, -1, &item) != 1 || !item)
        return 0;
    project_organize_setup(x, 0);
    openUnlocked(x, item);
    refreshView(x);
    return 1;
}

long addExistingFile(t_project *x)
{
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    uint32_t type = 0;
    if (open_dialog(name, &folder, &type, nullptr, 0) != 0)
        return 0;
    const long added = project_add_file(x, name, folder, -1, nullptr);
    refreshView(x);
    return added;
}

void registerAddingMessages(t_class *c)
{
    const std::pair<const char *, method> direct[] = {
        {"candropfiles", zov::asMethod(&canDropFiles)},
        {"dropfiles", zov::asMethod(&dropFiles)},
        {"item_acceptsdrag", zov::asMethod(&acceptsDrag)},
        {"item_dragdrop", zov::asMethod(&dragDrop)},
        {"getdragdescription", zov::asMethod(&dragDescription)},
    };
    for (const auto &[name, fn] : direct)
        class_addmethod(c, fn, name, ATOM_NOTCALLABLE, 0);
    class_addcommand(c, zov::asMethod(&newFileCommand), zov::asMethod(&always), nullptr, "addnewfile");
    class_addcommand(c, zov::asMethod(&existingFileCommand), zov::asMethod(&always), nullptr, "addexistingfile");
}

} // namespace zov::projects
