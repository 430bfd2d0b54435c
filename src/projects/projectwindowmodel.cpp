/* The model side of the project window: categories, items and their state flags, menus,
   details and commands, as the project view, the window and the inspector ask for them by
   message. The window itself is not made here. */

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "collectives/entrynames.h"
#include "files/filedialogs.h"
#include "files/filekinds.h"
#include "files/fileoperations.h"
#include "files/patcherload.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/objects.h"
#include "object/notify.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "projects/projectinternal.h"

using namespace zov::projects;

namespace {

// Finds an item by address, going through the category lists in order, and answers its position
// within the list that holds it. The category number is written only on a hit. On -1 it keeps what
// the caller put there, which is why restoreSelection presets it to -1.
long indexOf(t_project *x, t_dataspec *item, long *category)
{
    for (long c = 0; c < PROJECT_NUM_CATEGORIES; ++c) {
        const long n = static_cast<long>(linklist_getsize(x->items[c]));
        for (long i = 0; i < n; ++i)
            if (linklist_getindex(x->items[c], i) == item) {
                *category = c;
                return i;
            }
    }
    return -1;
}

long numCategories(t_project *) { return PROJECT_NUM_CATEGORIES; }

t_projectcategory *categoryReference(t_project *, long index) { return project_getcategory(index); }

// A category pointer the project does not know has a negative index and counts as empty, so no
// list is read for it.
long numItems(t_project *x, t_projectcategory *category)
{
    long c = project_category_index(category);
    return c < 0 ? 0 : static_cast<long>(linklist_getsize(x->items[c]));
}

// Packs the state fields into one number for the view, one bit per field. An explicit,
// project-local item that is marked as a parent gives 2 + 4 + 32 = 38. The receiver tests these
// bits, so a field's bit must not move.
long flagsOf(const t_dataspec *item)
{
    return (item->toplevel ? 1 : 0) | (item->isexplicit ? 2 : 0) | (item->local ? 4 : 0) | (item->missing ? 8 : 0) |
           (item->changed ? 16 : 0) | (item->marked ? 32 : 0);
}

// Each out pointer may be null and is then skipped. When the category has no item at that index,
// nothing is written at all, so the caller has to preset its variables.
void itemInCategory(t_project *x, t_projectcategory *category, long index, t_symbol **name, t_symbol **kind,
                    long *flags)
{
    t_dataspec *item = categoryItem(x, category, index);
    if (!item)
        return;
    if (name)
        *name = item->name;
    if (kind)
        *kind = item->kind;
    if (flags)
        *flags = flagsOf(item);
}

void headerName(t_project *, t_projectcategory *category, char *text)
{
    if (text)
        *text = 0;
    if (project_category_index(category) >= 0)
        string_firstupper(category->name->s_name, text);
}

// Categories have no icon here: the answer is the empty string, whatever the category.
void headerIcon(t_project *, t_projectcategory *, char *text)
{
    if (text)
        *text = 0;
}

// Opens the item and passes on the answer of the opening; an index without an item answers 0.
long itemDoubleClicked(t_project *x, t_projectcategory *category, long index)
{
    t_dataspec *item = categoryItem(x, category, index);
    return item ? project_open_dataspec_vis(x, item, 1) : 0;
}

// Stands behind both single-click messages, so that they are answered without any effect;
// selection arrives by its own messages.
void nothing(t_project *) {}

/* The location text stays valid until the next call (one shared buffer, main thread). */
const char *itemPathName(t_project *x, t_projectcategory *category, long index, const char **out)
{
    static char text[MAX_PATH_CHARS];
    *text = 0;
    // The buffer was emptied just before, so an index without an item answers "" rather than the
    // text of the previous call.
    t_dataspec *item = categoryItem(x, category, index);
    if (item) {
        char name[MAX_PATH_CHARS] = {}, absolute[MAX_PATH_CHARS] = {};
        short folder = 0;
        // A missing item and one held in memory have no disk path to look for, so the bare name is
        // shown. For the others the locating step must come first, since it fills the name and
        // folder that the path is built from; if either step fails, the text says the item could
        // not be located.
        if (item->missing || item->folder == PROJECT_MEMORY_FOLDER)
            std::snprintf(text, sizeof text, "%s", item->name->s_name);
        else if (project_locate_dataspec(x, item, name, &folder) == 0 && path_topathname(folder, name, absolute) == 0)
            path_nameconform(absolute, text, PATH_STYLE_SLASH, PATH_TYPE_BOOT);
        else
            std::snprintf(text, sizeof text, str_tr("unable to locate %s"), item->name->s_name);
    }
    // The same pointer goes out both ways, so callers may use the argument or the return value.
    if (out)
        *out = text;
    return text;
}

// Tells whether a file of the item's name turns up in the global lookup. The lookup works on a
// local copy of the name, and the folder and type it finds are dropped, since the menu needs just
// yes or no.
bool globallyFound(t_dataspec *item)
{
    char name[MAX_PATH_CHARS] = {};
    std::snprintf(name, sizeof name, "%s", item->name->s_name);
    short folder = 0;
    uint32_t type = 0;
    return globalLookup(name, &folder, &type, nullptr, 0, LOCATEFILE_SKIP_DEFAULT) == 0;
}

bool insideProjectTree(t_project *x, t_dataspec *item)
{
    // A folder of 0 means the project has none; the answer is then false without any search.
    short own = project_getprojectfolder(x);
    short found = 0;
    return own && path_resolvefile_recursive(item->name->s_name, own, &found) == 0;
}

// Builds the item's menu. The order is a contract with menuResult, which acts on the position
// alone: 0 open, 1 reveal, 2 separator, 3 include or remove, 4 open on load, 5 and 6 the choice of
// version, 7 dependencies. An entry whose condition fails is put in with a leading "(" instead of
// being left out, so the positions after it stay put.
std::vector<std::string> menuFor(t_project *x, t_dataspec *item)
{
    const bool device = project_is_device(x);
    if (item->folder == PROJECT_MEMORY_FOLDER && device)
        return {"Open"};
    // This shorter menu stops at position 3, so the later commands cannot be chosen from it, yet
    // "Remove From Project" keeps the position it has in the full menu.
    if (!project_has_path(x) || item->missing || item->folder == PROJECT_MEMORY_FOLDER)
        return {"(Open", "(Reveal in Finder", "-", "Remove From Project"};
    std::vector<std::string> menu{"Open", "Reveal in Finder", "-",
                                  item->isexplicit ? "Remove From Project" : "Include in Project"};
    if (item->isexplicit && project_spec_ispatcher(item))
        menu.push_back(item->toplevel ? "Don't Open on Project Load" : "Open on Project Load");
    else
        menu.push_back("(Open on Project Load");
    // Positions 5 and 6 depend on which version is in use. A project-local item may switch to the
    // global file at 5, and 6 offers a copy when its file lies outside the project's own folder
    // tree. For a global item the project is searched first, and the three outcomes (nothing
    // found, found outside the tree, found inside it) give the three pairs of texts below.
    if (item->local) {
        menu.push_back(globallyFound(item) ? "Use Global Version" : "(Use Global Version");
        menu.push_back(insideProjectTree(x, item) ? "(Overwrite Project-Local Version" : "Create Project-Local Version");
    } else {
        short folder = 0;
        // A nonzero answer means the project's own search finds no such file, so there is nothing
        // to overwrite and 5 becomes the entry that creates the copy.
        if (project_doresolvefile(x, item->name->s_name, &folder, 1) != 0) {
            menu.push_back("Create Project-Local Version");
            menu.push_back("(Overwrite Project-Local Version");
        } else if (!insideProjectTree(x, item)) {
            menu.push_back("Use Project-Searchpath Version");
            menu.push_back("Create Project-Local Version");
        } else {
            menu.push_back("Use Project-Local Version");
            menu.push_back("Overwrite Project-Local Version");
        }
    }
    menu.push_back(project_spec_ispatcher(item) ? "Update Dependencies" : "(Update Dependencies");
    return menu;
}

// Turns the texts into an array of symbols for the asker. The array comes from sysmem_newptr and
// is not freed here, so it passes to the receiver.
void handOut(const std::vector<std::string> &texts, long *count, t_symbol ***out)
{
    *count = static_cast<long>(texts.size());
    *out = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(texts.size() * sizeof(t_symbol *))));
    // A failed allocation leaves a null array with a count of 0, so a receiver that loops over the
    // count touches nothing.
    if (!*out) {
        *count = 0;
        return;
    }
    // The whole text is looked up for translation, including a leading "(", so "(Open" and "Open"
    // are two separate entries to translate.
    for (std::size_t i = 0; i < texts.size(); ++i)
        (*out)[i] = gensym(str_tr(texts[i].c_str()));
}

// Both outputs are reset first, so an index without an item gives an empty menu and not leftover
// values.
void contextualMenu(t_project *x, t_projectcategory *category, long index, long *count, t_symbol ***texts)
{
    *count = 0;
    *texts = nullptr;
    if (t_dataspec *item = categoryItem(x, category, index))
        handOut(menuFor(x, item), count, texts);
}

// The two positions are the values 0 and 1 that headerMenuResult tests; change them together.
void headerMenu(t_project *, t_projectcategory *, long *count, t_symbol ***texts)
{
    handOut({"Add Existing File...", "Add New File..."}, count, texts);
}

/* Positions 5 and 6 share this ending. */
void switchedCopy(t_project *x, t_dataspec *item, short folder)
{
    // Tells listeners which file the item now stands for, as its name and folder, and then moves
    // the file watching to that folder. Callers set the item's local flag before coming here, so
    // the redrawn view shows the new state.
    t_atom ref[2];
    atom_setsym(ref, item->name);
    atom_setlong(ref + 1, folder);
    object_notify(x, gensym("modified"), ref);
    project_watch_dataspec_forfile(x, item, folder);
    refreshView(x);
    updatePathIds(x);
}

/* "song.zovpat" -> "song.bak.zovpat"; a name without a suffix gets ".bak" appended. */
std::string backupName(const std::string &name)
{
    // Only the last dot counts, and a dot in first place is part of the name: "a.b.zovpat" becomes
    // "a.b.bak.zovpat", while ".setup" becomes ".setup.bak".
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return name + ".bak";
    return name.substr(0, dot) + ".bak" + name.substr(dot);
}

/* The name a patcher is saved again under: its suffix becomes ".zovhelp" for a help file, else
   ".zovpat" (appended to a name without one). */
std::string resavedName(const std::string &name)
{
    // The same suffix rule as in backupName. "reverb.help" becomes "reverb.zovhelp",
    // "reverb.zovpat" stays as it is, and "reverb" becomes "reverb.zovpat".
    const std::size_t dot = name.find_last_of('.');
    const bool hasSuffix = dot != std::string::npos && dot != 0;
    const std::string suffix = hasSuffix ? name.substr(dot) : std::string();
    const bool help = suffix.find(".help") != std::string::npos || suffix.find(".zovhelp") != std::string::npos;
    return (hasSuffix ? name.substr(0, dot) : name) + (help ? ".zovhelp" : ".zovpat");
}

/* Re-saves a patcher item's file so that its saved dependency list is made anew, keeping the
   file as it was in a ".bak" copy beside it; nothing is written when that copy fails. */
void updateDependencies(t_project *x, t_dataspec *item)
{
    if (!project_spec_ispatcher(item))
        return;
    // Read before the patcher is closed, because the item's patcher pointer is what tells that it
    // was open; the last step uses this to open it again.
    const bool wasOpen = item->patcher != nullptr;
    // When the patcher does not close, everything stops here, with the file and the item as they
    // were.
    if (!closeItemPatcher(x, item))
        return;
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    if (project_locate_dataspec(x, item, name, &folder) == 0 && folder < 0) {
        // The watcher goes before any writing, so the writes below do not come back through it as
        // changes to the file. The pointer is cleared so that nothing reaches the freed object.
        if (item->watcher) {
            object_free(item->watcher);
            item->watcher = nullptr;
        }
        const std::string backup = backupName(name), saved = resavedName(name);
        // Both names are checked before the disk is touched, and the copy runs only when both
        // pass. The original is therefore loaded and saved again only once its backup exists.
        if (!zov::collectives::isSafeComponent(backup) || !zov::collectives::isSafeComponent(saved) ||
            path_copyfile(folder, name, folder, backup.c_str()) != 0) {
            object_error(&x->ob, "%s: could not back up %s", x->name->s_name, name);
        } else {
            t_object *p = nullptr;
            {
                // Lasts to the end of this block, so both the load and the save run within the
                // project's context, and it ends before the loaded patcher is freed.
                ProjectContext inProject(x);
                p = jpatcher_load(name, folder, 0, nullptr);
                if (p && jpatcher_saveto(reinterpret_cast<t_jpatcher *>(p), nullptr, saved.c_str(), folder, 0) != 0)
                    object_error(&x->ob, "%s: could not save %s", x->name->s_name, saved.c_str());
            }
            if (p)
                object_free(p);
            // The save may have changed the suffix: "song.json" is written as "song.zovpat", and
            // the item then has to follow to the new name. The test for the file keeps the item
            // from being renamed to something that is not in the folder.
            if (saved != item->name->s_name && path_exists(folder, saved.c_str()) &&
                !renameItem(x, item, gensym(saved.c_str()))) {
                refreshView(x);
                return;
            }
        }
        project_watch_dataspec_forfile(x, item, folder);
    }
    // Comes after the save, since the dependencies are to be taken from the newly written file. It
    // also runs when the file could not be located above.
    project_update_dependencies_forspec(x, item);
    refreshView(x);
    if (wasOpen)
        project_open_dataspec_vis(x, item, 1);
}

// Carries out the entry at position chosen of the menu built by menuFor. The item is looked up
// again from category and index, and if it is gone nothing happens.
void menuResult(t_project *x, t_projectcategory *category, long index, long chosen)
{
    t_dataspec *item = categoryItem(x, category, index);
    if (!item)
        return;
    // The category that belongs to the item's kind, used to pick the folder that project-local
    // copies go to.
    t_projectcategory *own = project_category_forkind(item->kind);
    switch (chosen) {
    case 0:
        project_open_dataspec_vis(x, item, 1);
        break;
    case 1: {
        char name[MAX_PATH_CHARS] = {};
        short folder = 0;
        if (project_locate_dataspec(x, item, name, &folder) != 0)
            break;
        // The workspace object is made for this one message and freed right after it.
        if (t_object *workspace = static_cast<t_object *>(object_new(gensym("nobox"), gensym("workspace")))) {
            object_method(workspace, gensym("revealinfinder"), reinterpret_cast<void *>(static_cast<t_ptr_int>(folder)),
                          name);
            object_free(workspace);
        }
        break;
    }
    case 3:
        // The view lets go of its selection first, because the item it points to may be deleted
        // below.
        if (x->projectview)
            object_method(x->projectview, gensym("deselect"));
        // One position serves both texts: an item that came in as a dependency becomes explicit
        // and brings in its own dependencies, while an explicit one is taken out.
        if (!item->isexplicit) {
            item->isexplicit = 1;
            project_add_dependencies_forspec(x, item);
        } else {
            project_delete_dataspec(x, item, 0);
        }
        refreshView(x);
        break;
    case 4:
        item->toplevel = !item->toplevel;
        refreshView(x);
        break;
    case 5: {
        char name[MAX_PATH_CHARS] = {};
        short folder = 0;
        long local = 0;
        // Looks for the version not in use now, hence the negated flag. Example: a global item
        // with no copy in the project has item->local 0, and the search finds the global file and
        // leaves local 0, so the file is copied into the project and folder becomes the copy's. If
        // a project version is found, local is set and that file is used without copying.
        if (locateByName(x, item->name->s_name, !item->local, name, &folder, &local) == 0 && !item->local && !local) {
            short copied = 0;
            if (project_copylocalfile(x, own, name, folder, &copied) == 0)
                folder = copied;
            item->folder = 0;
        }
        // Flipped after the search and the copy, which depend on the old value, and before
        // switchedCopy, which refreshes the view.
        item->local = !item->local;
        switchedCopy(x, item, folder);
        break;
    }
    case 6: {
        char name[MAX_PATH_CHARS] = {};
        short folder = 0;
        // Here the flag is passed as it is: the version in use now is the source of the copy.
        if (locateByName(x, item->name->s_name, item->local, name, &folder, nullptr) != 0)
            break;
        short copied = 0;
        // The folder the copy goes to. If the file already lies there, the copying is skipped, as
        // source and target would be the same file, and the item is still marked project-local
        // below.
        short target = project_getpathforcategory(x, own);
        // The copy replaces one already there through the file layer's atomic replacement.
        if (target != folder && project_copylocalfile(x, own, name, folder, &copied) != 0)
            break;
        item->local = 1;
        item->folder = 0;
        switchedCopy(x, item, target);
        break;
    }
    case 7:
        updateDependencies(x, item);
        break;
    // The separator at position 2 and numbers beyond the menu end up here.
    default:
        break;
    }
}

void headerMenuResult(t_project *x, t_projectcategory *category, long chosen)
{
    if (project_category_index(category) < 0)
        return;
    if (chosen == 0)
        addExistingFile(x);
    else if (chosen == 1)
        addNewFile(x, category);
}

// Shows the category's name in the details as it is stored, without the capital that headerName
// gives it.
void headerSelected(t_project *x, t_projectcategory *category)
{
    if (project_category_index(category) >= 0)
        project_setdetails(x, nullptr, category->name->s_name);
}

// Removes the highlighting that linkAction puts on parents, in all categories, since parents may
// be in a different one from the item.
void clearMarks(t_project *x)
{
    for (t_linklist *list : x->items) {
        const long n = static_cast<long>(linklist_getsize(list));
        for (long i = 0; i < n; ++i)
            static_cast<t_dataspec *>(linklist_getindex(list, i))->marked = 0;
    }
}

void itemSelected(t_project *x, t_projectcategory *category, long index)
{
    // While a selection is cached for a rebuild of the view, the marks stay, so that a selection
    // message sent during the rebuild does not wipe the highlighted parents.
    if (!x->cachedselection)
        clearMarks(x);
    // Without a category both arguments are null, which empties the details.
    project_setdetails(x, category ? categoryItem(x, category, index) : nullptr, nullptr);
}

// Remembers the item itself and not its position, because the position may change while the view
// is rebuilt. An index without an item stores null.
void cacheSelection(t_project *x, t_projectcategory *category, long index)
{
    x->cachedselection = categoryItem(x, category, index);
}

void restoreSelection(t_project *x)
{
    // The remembered pointer is cleared before the view is told, and is merely compared with the
    // list entries, not followed. An item that was deleted in the meantime is thus simply not
    // found, and no selection is restored.
    t_dataspec *item = x->cachedselection;
    x->cachedselection = nullptr;
    long c = -1;
    long index = item ? indexOf(x, item, &c) : -1;
    if (index >= 0 && x->projectview)
        object_method(x->projectview, gensym("restoreselection"), project_getcategory(c),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(index)));
}

// Receives clicks on links in the details text; project_setdetails makes the project the box's
// listener under this message. The action is the name of the link's tag.
void linkAction(t_project *x, t_symbol *action)
{
    if (action != gensym("showparents") || !x->projectview)
        return;
    // Preset to no selection, in case the view does not fill them in.
    t_projectcategory *category = nullptr;
    long index = -1;
    object_method(x->projectview, gensym("getselection"), &category, &index);
    t_dataspec *item = categoryItem(x, category, index);
    if (!item || !item->parents)
        return;
    // Sets the mark that flagsOf reports as 32; the refresh afterwards makes the view ask for the
    // flags again.
    const long n = static_cast<long>(linklist_getsize(item->parents));
    for (long i = 0; i < n; ++i)
        static_cast<t_dataspec *>(linklist_getindex(item->parents, i))->marked = 1;
    refreshView(x);
}

t_symbol *inspectorTitle(t_project *) { return gensym_tr("Project Inspector"); }

void inspectorCustomize(t_project *, t_object *inspector)
{
    if (inspector)
        object_attr_setlong(inspector, gensym("name_width"), 260);
}

void inspectorRect(t_project *, double *width, double *height)
{
    if (width)
        *width = 400;
    if (height)
        *height = 280;
}

/* Commands: each answers an error code; enablers answer whether the command is available. */
long hasFolder(t_project *x) { return project_has_path(x); }
long always(t_project *) { return 1; }

t_zov_err revealFolder(t_project *x, t_symbol *, long, t_atom *, t_atom *)
{
    char own[MAX_PATH_CHARS] = {};
    short parent = 0;
    // Splits the project folder into its own name and its parent's folder number, so that the
    // folder is shown as an entry within its parent.
    if (!project_has_path(x) || path_getname(x->folder, own, &parent) != 0)
        return ZOV_ERR_GENERIC;
    if (t_object *workspace = static_cast<t_object *>(object_new(gensym("nobox"), gensym("workspace")))) {
        object_method(workspace, gensym("revealinfinder"), reinterpret_cast<void *>(static_cast<t_ptr_int>(parent)),
                      own);
        object_free(workspace);
    }
    return ZOV_ERR_NONE;
}

t_zov_err openActionsCommand(t_project *x, t_symbol *, long, t_atom *, t_atom *)
{
    project_openactions_open(x);
    return ZOV_ERR_NONE;
}

t_zov_err reloadCommand(t_project *x, t_symbol *, long, t_atom *, t_atom *)
{
    project_reload(x);
    return ZOV_ERR_NONE;
}

// Serves three commands, told apart by the name they were called with: "consolidate" passes true
// and false, "deconsolidate" false and false, and "snapshot" true and true. A renamed command has
// to be changed here as well as where it is registered.
t_zov_err consolidateCommand(t_project *x, t_symbol *s, long, t_atom *, t_atom *)
{
    const bool snapshot = s == gensym("snapshot");
    return project_consolidate(x, s != gensym("deconsolidate"), snapshot) == 0 ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

t_zov_err saveCollCommand(t_project *x, t_symbol *, long, t_atom *, t_atom *result)
{
    // Building a project into a collective or an application is not made yet: say so rather
    // than report a success that wrote nothing.
    object_error(&x->ob, "savecoll: building a project is not available");
    if (result)
        atom_setlong(result, 0);
    return ZOV_ERR_GENERIC;
}

t_zov_err coverImageCommand(t_project *x, t_symbol *, long, t_atom *, t_atom *)
{
    uint32_t *types = nullptr;
    long count = 0;
    char hastypes = 0;
    filekind_getfiletypes(gensym("imagefile"), &count, &types, &hastypes);
    char name[MAX_PATH_CHARS] = {};
    short folder = 0;
    uint32_t type = 0;
    const short chosen = open_dialog(name, &folder, &type, types, static_cast<short>(count));
    // The type list was handed over by filekind_getfiletypes and is needed just for the dialog, so
    // it is freed before any of the returns below.
    if (types)
        sysmem_freeptr(types);
    // Leaving the dialog without a choice is not an error, and the present cover stays.
    if (chosen != 0)
        return ZOV_ERR_NONE;
    // Without an image layer the function pointer is null, and this ends in the same error as an
    // unreadable file.
    t_object *image = coverImageSeams().fromFile ? coverImageSeams().fromFile(name, folder) : nullptr;
    if (!image) {
        object_error(&x->ob, "%s: could not read the image %s", x->name->s_name, name);
        return ZOV_ERR_GENERIC;
    }
    // The image is handed to the project and is not released here.
    setCoverImage(x, image);
    refreshView(x);
    return ZOV_ERR_NONE;
}

t_zov_err exportCommand(t_project *x, t_symbol *, long, t_atom *, t_atom *)
{
    return exportDevice(x) == 0 ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

t_zov_err detailsCommand(t_project *x, t_symbol *, long, t_atom *, t_atom *)
{
    // Flips the flag and leaves the rest to project_resized, which lays out the boxes and hides or
    // shows the details.
    x->detailsvisible = !x->detailsvisible;
    project_resized(x);
    return ZOV_ERR_NONE;
}

t_zov_err searchPathsCommand(t_project *x, t_symbol *, long, t_atom *, t_atom *)
{
    // The window is made on first use and kept in the project; later calls just set its title and
    // bring it up again.
    if (!x->searchpathswindow) {
        // The window's class takes its owner as an object atom.
        t_atom owner;
        atom_setobj(&owner, &x->ob);
        x->searchpathswindow =
            static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("filepreferences"), 1, &owner));
        if (!x->searchpathswindow)
            return ZOV_ERR_GENERIC;
        // Attaches the project to the window object, so that the window's notifications reach it.
        object_attach_byptr_register(x, x->searchpathswindow, gensym("nobox"));
    }
    object_attr_setsym(x->searchpathswindow, gensym("title"), gensym_tr("Project Search Paths"));
    object_method(x->searchpathswindow, gensym("vis"));
    return ZOV_ERR_NONE;
}

// The inspector takes its target as a plain pointer, unlike the search path window above. The new
// object is not kept; whether it was made decides the answer.
t_zov_err inspectorCommand(t_project *x, t_symbol *, long, t_atom *, t_atom *)
{
    return object_new(gensym("nobox"), gensym("singleinspector"), &x->ob) ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

// Ties a command's name to its handler and to the function that tells whether it is available. The
// typed parameters make the compiler check both signatures before asMethod erases them.
void addCommand(t_class *c, const char *name, t_zov_err (*cmd)(t_project *, t_symbol *, long, t_atom *, t_atom *),
                long (*enabled)(t_project *))
{
    class_addcommand(c, zov::asMethod(cmd), zov::asMethod(enabled), nullptr, name);
}

} // namespace

namespace zov::projects {

// Run on the class while it is being set up. It adds the messages of the view and the inspector,
// then the commands, and last those for adding files.
void registerWindowMessages(t_class *c)
{
    struct Direct {
        const char *name;
        method fn;
    };
    // asMethod erases the argument lists, so the compiler cannot tell whether a function fits what
    // is sent under its name. When a signature above changes, every sender of that message has to
    // change with it.
    const Direct direct[] = {
        {"getnumcategories", zov::asMethod(&numCategories)},
        {"getcategoryreference", zov::asMethod(&categoryReference)},
        {"getnumitemsforcategory", zov::asMethod(&numItems)},
        {"getitemincategory", zov::asMethod(&itemInCategory)},
        {"getcategoryheadername", zov::asMethod(&headerName)},
        {"getcategoryheadericon", zov::asMethod(&headerIcon)},
        {"categoryitemclicked", zov::asMethod(&nothing)},
        {"headeritemclicked", zov::asMethod(&nothing)},
        {"categoryitemdoubleclicked", zov::asMethod(&itemDoubleClicked)},
        {"getitempathname", zov::asMethod(&itemPathName)},
        {"getcontextualmenu", zov::asMethod(&contextualMenu)},
        {"contextualmenuresult", zov::asMethod(&menuResult)},
        {"getheadercontextualmenu", zov::asMethod(&headerMenu)},
        {"headercontextualmenuresult", zov::asMethod(&headerMenuResult)},
        {"headeritemselected", zov::asMethod(&headerSelected)},
        {"categoryitemselected", zov::asMethod(&itemSelected)},
        {"regenerate_cacheselection", zov::asMethod(&cacheSelection)},
        {"regenerate_restoreselection", zov::asMethod(&restoreSelection)},
        {"linkaction", zov::asMethod(&linkAction)},
        {"inspector_title", zov::asMethod(&inspectorTitle)},
        {"inspector_customize", zov::asMethod(&inspectorCustomize)},
        {"inspector_rect", zov::asMethod(&inspectorRect)},
    };
    for (const Direct &d : direct)
        class_addmethod(c, d.fn, d.name, ATOM_NOTCALLABLE, 0);
    addCommand(c, "showprojectfolder", &revealFolder, &hasFolder);
    addCommand(c, "showprojectinspector", &inspectorCommand, &always);
    addCommand(c, "projectsearchpaths", &searchPathsCommand, &always);
    addCommand(c, "showopenactions", &openActionsCommand, &hasFolder);
    // The same handler under three names; it reads the name to know what to do.
    addCommand(c, "consolidate", &consolidateCommand, &hasFolder);
    addCommand(c, "deconsolidate", &consolidateCommand, &hasFolder);
    addCommand(c, "snapshot", &consolidateCommand, &hasFolder);
    addCommand(c, "savecoll", &saveCollCommand, &always);
    addCommand(c, "exportazvd", &exportCommand, &canExportDevice);
    addCommand(c, "choosecoverimage", &coverImageCommand, &hasFolder);
    addCommand(c, "showitemdetails", &detailsCommand, &always);
    addCommand(c, "reloadproject", &reloadCommand, &hasFolder);
    registerAddingMessages(c);
}

} // namespace zov::projects

extern "C" {

void project_refresh(t_project *x) { refreshView(x); }

// Fills the details box. A header wins over an item, and with neither the box is left empty.
// Without a details box the call does nothing.
void project_setdetails(t_project *x, t_dataspec *item, const char *header)
{
    t_object *box = x->detailsbox;
    if (!box)
        return;
    // Set on every call, so that a click on a link comes back to this project as "linkaction".
    object_attr_setobj(box, gensym("listener"), &x->ob);
    object_attr_setsym(box, gensym("listenermessage"), gensym("linkaction"));
    // Emptied first, because the new text is put in front of what the box holds and would
    // otherwise pile up on the old.
    object_attr_setsym(box, gensym("text"), gensym(""));
    // Every name and path goes through the box's own escaping; the only link is "showparents".
    // The box answers "escapedtext" (text, &out) with a new block in out, which is freed here.
    auto escaped = [box](const char *text) -> std::string {
        char *made = nullptr;
        object_method(box, gensym("escapedtext"), const_cast<char *>(text ? text : ""), &made);
        std::string out = made ? made : "";
        if (made)
            sysmem_freeptr(made);
        return out;
    };
    std::string markup;
    if (header) {
        markup = escaped(header);
    } else if (item) {
        markup = "<b>" + escaped(item->name->s_name) + "</b><br />";
        markup += "Kind: <i>" + escaped(item->kind->s_name) + "</i><br />";
        if (!item->missing) {
            char name[MAX_PATH_CHARS] = {}, absolute[MAX_PATH_CHARS] = {};
            short folder = 0;
            // If the item cannot be located, absolute stays empty and the line shows no path.
            if (project_locate_dataspec(x, item, name, &folder) == 0)
                path_topathname(folder, name, absolute);
            // A changed item is expected to be the opposite of what it is now: a project-local one
            // reads "(project-local) [expected global]".
            const char *expected = !item->changed ? "" : item->local ? " [expected global]" : " [expected project-local]";
            markup += "Path: <i>" + escaped(absolute) + "</i> (" + (item->local ? "project-local" : "global") + ")" +
                      expected + "<br />";
        } else {
            markup += "Path: <i><b>missing</b></i><br />";
        }
        // The link is offered only when the item has a list of parents, the same condition
        // linkAction tests before marking them.
        if (item->parents)
            markup += std::string("<i>") + (item->isexplicit ? "Explicit" : "Implicit") +
                      "</i> dependency [<showparents>show parent(s)</showparents>]<br />";
        if (project_spec_ispatcher(item))
            markup += std::string("Is") + (item->toplevel ? "" : " <i>not</i>") + " opened on project load" +
                      (item->patcher ? " (currently open)" : "") + "<br />";
    } else {
        return;
    }
    // Caps the text at 4095 bytes; the limit counts the markup along with the visible words.
    if (markup.size() > 4095)
        markup.resize(4095);
    // The text belongs to this function and goes away on return, so the box has to take what it
    // needs during the call.
    object_method(box, gensym("prepend2"), const_cast<char *>(markup.c_str()));
}

} // extern "C"

t_object *zov::projects::windowFirstView(t_project *x)
{
    if (!x->window)
        return nullptr;
    /* A window patcher answers its views by attribute; the obex holds one only where code put it. */
    if (object_attr_get(x->window, gensym("firstview")))
        return object_attr_getobj(x->window, gensym("firstview"));
    t_object *view = nullptr;
    return object_obex_lookup(x->window, gensym("firstview"), &view) == 0 ? view : nullptr;
}

extern "C" {

// Lays out the project view, the separator and the details box from the size of the window's view.
// It is also called when the details are switched on or off, not just when the size changes.
// Without a window or a view it does nothing.
void project_resized(t_project *x)
{
    if (!x->window)
        return;
    t_object *view = windowFirstView(x);
    if (!view)
        return;
    double r[4] = {};
    // Anything but four values is taken as no usable rectangle, and the old layout stays.
    if (object_attr_getdouble_array(view, gensym("rect"), 4, r) != 4)
        return;
    // Keeps the rectangle in the project, position as well as size.
    for (int i = 0; i < 4; ++i)
        x->viewrect[i] = r[i];
    const double width = r[2], height = r[3];
    auto place = [](t_object *box, double a, double b, double w, double h) {
        if (!box)
            return;
        double rect[4] = {a, b, w, h};
        object_attr_setdouble_array(box, gensym("patching_rect"), 4, rect);
    };
    // With details shown, the bottom 120 units are set aside. In a view 400 wide and 500 high the
    // project view gets height 380, the separator lies at 382, and the details box starts at 383
    // with height 119. Both lower boxes are 401 wide, so they reach just past the right edge.
    // Without details the project view takes all 500.
    place(x->projectview, 0, 0, width, x->detailsvisible ? height - 120 : height);
    if (x->detailsvisible) {
        place(x->separatorbox, 0, height - 118, width + 1, 1);
        place(x->detailsbox, 0, height - 117, width + 1, 119);
    }
    // Runs in both states, as the two boxes must be shown again as well as hidden. While hidden
    // they keep their last rectangle.
    for (t_object *box : {x->separatorbox, x->detailsbox})
        if (box)
            object_attr_setlong(box, gensym("hidden"), x->detailsvisible ? 0 : 1);
}

} // extern "C"
