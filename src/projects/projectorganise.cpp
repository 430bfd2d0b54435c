/* Keeping a project folder organised: each file in its category's folder, duplicates set
   aside in dated folders, copies for the file-usage reports, and clones of a project folder.
   Only files inside the project folder (by real path) are ever moved. */

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "collectives/entrynames.h"
#include "files/dictionaryfiles.h"
#include "files/filedialogs.h"
#include "kernel/dispatch.h"
#include "files/fileoperations.h"
#include "files/pathtable.h"
#include "object/liveobjects.h"
#include "object/registration.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "object/classes.h"
#include "object/objects.h"
#include "projects/projectinternal.h"

using namespace zov::projects;

namespace {

// A move noted while the folder is being listed and carried out afterwards, so that the listing
// does not change under the loop.
struct Move {
    std::string name;
    short from;
    t_projectcategory *category;
};

// The two endings are searched for anywhere in the name, so "Demo.zovproj.bak" stays where it is
// as well.
bool skippedFile(const std::string &name)
{
    return name[0] == '.' || name == "openactions.txt" || name.find(".azvd") != std::string::npos ||
           name.find(".zovproj") != std::string::npos;
}

// Every number is padded with zeros, so the folder names sort by time. One organising run makes
// the name once and all its duplicates share it.
std::string datedDuplicates()
{
    t_datetime d = nowDate();
    char text[64];
    std::snprintf(text, sizeof text, "duplicates_%.4u-%.2u-%.2u_%.2u-%.2u-%.2u", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    return text;
}

// Compares size and modification time in whole seconds, not the contents. If either file can't be
// examined the answer is false, and the caller then treats the two as different.
bool sameDateAndSize(const std::string &a, const std::string &b)
{
    struct stat sa {}, sb {};
    return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_size == sb.st_size &&
           sa.st_mtime == sb.st_mtime;
}

/* Organises one folder; answers whether it is empty afterwards. */
bool organiseFolder(t_project *x, short folder, const char *category, bool force, bool &moved, const std::string &dated)
{
    std::vector<Move> notes;
    for (const std::string &file : filesIn(folder)) {
        if (skippedFile(file))
            continue;
        t_dataspec *item = nullptr;
        // Without force only files that are items of the project are moved; with it, every file of
        // a known category is.
        if (!force && project_itemname_is_unique(x, file.c_str(), &item))
            continue;
        t_projectcategory *c = categoryForFile(file.c_str(), folder);
        // Only the innermost folder name is compared. A file whose category is "media" stays in
        // media but is moved up out of media/drums, because "drums" is a different name.
        if (c && std::strcmp(c->name->s_name, category) != 0)
            notes.push_back({file, folder, c});
    }
    std::vector<std::string> emptied;
    for (const auto &[name, sub] : foldersIn(folder)) {
        if (skippedFolderName(name.c_str()) || name == "_ConsolidateTemp")
            continue;
        struct stat st {};
        std::string real = realPathOf(folder) + "/" + name;
        if (lstat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue; // a link is never organised
        // Subfolders are finished before this folder's own moves. Only folders named after a
        // category are removed when empty; other empty folders stay.
        if (organiseFolder(x, sub, name.c_str(), force, moved, dated) && project_folderinproject(x, name.c_str()))
            emptied.push_back(name);
    }
    if (!notes.empty() || !emptied.empty())
        moved = true;
    // rmdir removes empty directories only, so a folder that has gained a file since is kept. A
    // category folder removed here is made again by project_getpathforcategory when a move below
    // needs it.
    for (const std::string &name : emptied)
        rmdir((realPathOf(folder) + "/" + name).c_str());
    for (const Move &m : notes) {
        t_dataspec *item = nullptr;
        project_itemname_is_unique(x, m.name.c_str(), &item);
        // The watcher is tied to the old place, so it goes before the move and a new one is set on
        // the target folder afterwards.
        if (item && item->watcher) {
            object_free(item->watcher);
            item->watcher = nullptr;
        }
        short target = project_getpathforcategory(x, m.category);
        if (!target)
            continue;
        std::string there = realPathOf(target) + "/" + m.name;
        struct stat st {};
        if (lstat(there.c_str(), &st) == 0) {
            std::string here = realPathOf(m.from) + "/" + m.name;
            // Of two files with equal date and size, the one already in the target is deleted and
            // the other moved into its place.
            if (sameDateAndSize(here, there)) {
                object_warn(&x->ob, "Multiple identical files named %s were found in the project folder. Merged to %s.",
                            m.name.c_str(), m.category->name->s_name);
                path_deletefile(m.name.c_str(), target);
                path_movefile(m.from, m.name.c_str(), target, m.name.c_str());
            } else if (m.from == x->folder) {
                // Here the copies differ and this one lies in the project root: it is moved to the
                // dated folder under "duplicates", and the copy in the category folder stays in
                // use. A differing copy in a subfolder is only reported.
                short duplicates = 0, inside = 0;
                if (path_createfolder(x->folder, "duplicates", &duplicates) == 0 &&
                    path_createfolder(duplicates, dated.c_str(), &inside) == 0)
                    path_movefile(m.from, m.name.c_str(), inside, m.name.c_str());
                object_warn(&x->ob,
                            "Multiple files named %s were found in the project folder. The copy in the root was "
                            "disabled to %s.",
                            m.name.c_str(), dated.c_str());
            } else {
                bug("Multiple files named %s were found in the project folder (this one in %s). Please remove or "
                    "rename any unused copies.",
                    m.name.c_str(), category);
            }
        } else {
            path_movefile(m.from, m.name.c_str(), target, m.name.c_str());
        }
        if (item)
            project_watch_dataspec_forfile(x, item, target);
    }
    return filesIn(folder).empty() && foldersIn(folder).empty();
}

void reopenItems(t_project *x)
{
    for (t_linklist *list : x->items) {
        // The marked items are gathered before any is opened, so that opening a patcher can't
        // disturb the list being walked.
        std::vector<t_dataspec *> again;
        const long n = static_cast<long>(linklist_getsize(list));
        for (long i = 0; i < n; ++i)
            if (auto *item = static_cast<t_dataspec *>(linklist_getindex(list, i)); item->reopen)
                again.push_back(item);
        for (t_dataspec *item : again) {
            item->reopen = 0;
            project_open_dataspec(x, item);
        }
    }
}

// organiseFolder skips this folder by the same literal text, so the two must be changed together.
constexpr const char *kConsolidateTemp = "_ConsolidateTemp";

// Handed through project_iterate_specs as an untyped pointer to consolidateItem. It lives on the
// caller's stack and is valid only during that pass.
struct ConsolidatePass {
    short temp;
    bool consolidate;
    std::vector<t_dataspec *> *reopen;
};

bool ownDevicePatcher(t_project *x, t_dataspec *item)
{
    return item->memorypatcher && project_is_device(x);
}

/* Closes the items' open patchers; false (and nothing changed) when one stays open. */
bool closePatchers(t_project *x, std::vector<t_dataspec *> &closed)
{
    for (t_linklist *list : x->items) {
        const long n = static_cast<long>(linklist_getsize(list));
        for (long i = 0; i < n; ++i) {
            auto *item = static_cast<t_dataspec *>(linklist_getindex(list, i));
            if (!item->patcher || item->memorypatcher)
                continue;
            if (!closeItemPatcher(x, item)) {
                // The user kept it: give the whole operation up.
                for (t_dataspec *back : closed)
                    back->reopen = 1;
                // Patchers closed before the refusal are opened again, but deferred, after the
                // present operation has returned.
                if (!closed.empty())
                    deferForProject(x, &reopenItems);
                return false;
            }
            closed.push_back(item);
        }
    }
    // Starts only when every patcher has closed, so a refusal leaves dependencies and watchers
    // alone. The watchers go because the files are about to move; consolidateItem sets new ones.
    for (t_dataspec *item : closed)
        project_update_dependencies_forspec(x, item);
    for (t_linklist *list : x->items) {
        const long n = static_cast<long>(linklist_getsize(list));
        for (long i = 0; i < n; ++i) {
            auto *item = static_cast<t_dataspec *>(linklist_getindex(list, i));
            if (item->watcher) {
                object_free(item->watcher);
                item->watcher = nullptr;
            }
        }
    }
    return true;
}

// Switches the first search path entry and rebuilds, since lookups use the rebuilt result. The
// pass that does not consolidate runs with the entry off, so files reachable only through it are
// not found that way.
void disableSelf(t_project *x, bool disabled)
{
    if (auto *e = static_cast<t_projectsearchentry *>(linklist_getindex(x->searchpath, 0)))
        e->enabled = !disabled;
    project_searchpath_rebuild(x);
}

// Gives 0 on every path, including for an item whose file can't be located. Consolidating brings
// each file into its category folder; the other mode first looks for the file elsewhere and falls
// back on the temporary folder.
long consolidateItem(t_project *x, t_dataspec *item, t_projectcategory *category, void *arg)
{
    auto *pass = static_cast<ConsolidatePass *>(arg);
    if (ownDevicePatcher(x, item))
        return 0;
    char name[MAX_PATH_CHARS] = {};
    short found = 0;
    if (pass->consolidate) {
        if (project_locate_dataspec(x, item, name, &found) != 0)
            return 0;
        short target = 0;
        // What lies in the temporary folder belongs to the project and is moved; a file from
        // anywhere else is copied, so the original stays.
        if (found == pass->temp) {
            project_movelocalfile(x, category, name, found, &target);
        } else {
            short inTemp = 0;
            // The file may also lie deeper inside the temporary folder. The recursive search must
            // arrive at the same folder; a file of the same name elsewhere does not count.
            if (path_resolvefile_recursive(name, pass->temp, &inTemp) == 0 && inTemp == found)
                project_movelocalfile(x, category, name, found, &target);
            else
                project_copylocalfile(x, category, name, found, &target);
        }
        // Folder 0 marks the old place as out of date, so lookups search again instead of
        // answering a folder the file has left.
        item->local = 1;
        item->changed = 0;
        item->folder = 0;
        project_watch_dataspec_forfile(x, item, target);
        return 0;
    }
    // The lookup's last step uses the default folder, so the application folder is put there for
    // its duration and the former value restored after both outcomes.
    short saved = path_getdefault();
    path_setdefault(path_getapppath(), 0);
    std::snprintf(name, sizeof name, "%s", item->name->s_name);
    uint32_t type = 0;
    long local = 0;
    short target = 0;
    // With local at 0 the lookup prefers a global file. Only if it fails is the project's own file
    // copied back out of the temporary folder.
    if (project_locatefile_flags(x, name, &found, &type, nullptr, 0, &local, 0) == 0) {
        item->local = local != 0;
    } else if (path_resolvefile_recursive(name, pass->temp, &found) == 0 &&
               project_copylocalfile(x, category, name, found, &target) == 0) {
        // Deleted only after a successful copy; otherwise setAside would keep it as a second copy
        // among the deleted items.
        path_deletefile(name, found);
        project_watch_dataspec_forfile(x, item, target);
    }
    path_setdefault(saved, 0);
    item->changed = 0;
    return 0;
}

/* What is left in the temporary folder goes to "_DeletedItems", merged by name. */
void setAside(t_project *x, short temp)
{
    short deleted = 0;
    // Makes the folder on first use, so a run that leaves nothing behind creates no empty
    // "_DeletedItems". If it can't be made the answer is 0 and no file is moved.
    auto deletedFolder = [&]() {
        if (!deleted)
            path_createfolder(x->folder, "_DeletedItems", &deleted);
        return deleted;
    };
    for (const std::string &file : filesIn(temp))
        if (deletedFolder())
            path_movefile(temp, file.c_str(), deleted, file.c_str());
    for (const auto &[name, sub] : foldersIn(temp)) {
        if ((!filesIn(sub).empty() || !foldersIn(sub).empty()) && deletedFolder()) {
            short merged = 0;
            path_mergefolder(sub, deleted, name.c_str(), 1, &merged);
        }
        path_deletefolder(temp, name.c_str());
    }
}

std::string snapshotName(t_project *x, bool device, bool withExtension)
{
    std::string name = x->name->s_name;
    // The ending is taken off because it is added again after the time: "Synth.azvd" becomes
    // "Synth", then the date and time, then ".azvd" and, if asked for, ".zip".
    if (device && name.size() >= 5 && name.compare(name.size() - 5, 5, ".azvd") == 0)
        name.resize(name.size() - 5);
    t_datetime d = nowDate();
    char text[MAX_PATH_CHARS];
    std::snprintf(text, sizeof text, "%s_%4d%02d%02d_%02d%02d%02d%s%s", name.c_str(), int(d.year), int(d.month),
                  int(d.day), int(d.hour), int(d.minute), int(d.second), device ? ".azvd" : "",
                  withExtension ? (device ? ".zip" : ".zovzip") : "");
    return text;
}

long takeSnapshot(t_project *x)
{
    const bool device = project_is_device(x) != 0;
    uint32_t type = fourcc(device ? "zip " : "zZip");
    const char *extension = device ? ".zip" : ".zovzip";
    char chosen[MAX_PATH_CHARS] = {};
    std::snprintf(chosen, sizeof chosen, "%s", snapshotName(x, device, true).c_str());
    short folder = 0;
    uint32_t outType = 0;
    // Closing the dialog without a choice is not an error, so the answer is 0.
    if (saveasdialog_extended(chosen, &folder, &outType, &type, 1) != 0)
        return 0;
    std::string archive = chosen;
    const std::size_t n = std::strlen(extension);
    if (archive.size() < n || archive.compare(archive.size() - n, n, extension) != 0)
        archive += extension;
    // By now the name surely ends in the extension: "Demo.zovzip" has 11 characters, the ending 7,
    // and "Demo" is left to name the copy.
    std::string stem = archive.substr(0, archive.size() - n);
    if (device) {
        if (project_freezedevice_and_ziptofile(x, snapshotName(x, true, false).c_str(), folder, archive.c_str()) != 0)
            object_error(&x->ob, "%s: could not create device project snapshot", x->name->s_name);
        return 0;
    }
    // The consolidated copy lives in the file layer's per-user temporary folder, never /tmp,
    // and goes when the archive is written or fails.
    t_project *copy = project_clone(x, gensym(stem.c_str()), path_tempfolder());
    if (!copy) {
        object_error(&x->ob, "%s: could not create project snapshot", x->name->s_name);
        return -1;
    }
    // The folder is noted while copy is alive; after object_free only its path is needed. The 0 as
    // last argument keeps project_consolidate from taking a snapshot of the snapshot.
    short copyFolder = copy->folder;
    project_consolidate(copy, 1, 0);
    std::string copyPath = realPathOf(copyFolder);
    object_free(copy);
    long result = -1;
    char target[MAX_PATH_CHARS] = {};
    t_object *zlib = static_cast<t_object *>(object_new(gensym("nobox"), gensym("zovzlib")));
    if (zlib && zgetfn(zlib, gensym("zovzip")) &&
        path_toabsolutesystempath(folder, archive.c_str(), target) == 0)
        result = reinterpret_cast<t_ptr_int>(object_method(zlib, gensym("zovzip"), copyPath.c_str(), target));
    else
        object_error(&x->ob, "%s: could not create project snapshot: no archive writer", x->name->s_name);
    if (zlib)
        object_free(zlib);
    // Runs whether or not the archive was written, so a failed snapshot does not leave its working
    // copy behind.
    std::filesystem::remove_all(copyPath);
    return result == 0 ? 0 : -1;
}


// Copies a file into the folder of its category. Nothing happens if the name fails the component
// check, the category is unknown, the lowest bit of flags is set, or the target already has a file
// of that name.
void addFileTypeMessage(t_project *x, t_atom_long flags, t_symbol *name, t_atom_long folder)
{
    if (!name || !zov::collectives::isSafeComponent(name->s_name))
        return;
    t_projectcategory *c = categoryForFile(name->s_name, static_cast<short>(folder));
    if (!c || (flags & 1))
        return;
    short target = project_getpathforcategory(x, c);
    if (target && path_exists(target, name->s_name))
        return;
    short out = 0;
    project_copylocalfile(x, c, name->s_name, static_cast<short>(folder), &out);
}

void addFileNameMessage(t_project *x, t_atom_long flags, t_symbol *name)
{
    if (!name)
        return;
    char found[MAX_PATH_CHARS] = {};
    short folder = 0;
    // Continues with the name in found, as the lookup may answer another spelling than the one
    // asked for.
    if (locateByName(x, name->s_name, 0, found, &folder, nullptr) == 0)
        addFileTypeMessage(x, flags, gensym(found), folder);
}

// Lets the class take these messages with any arguments while doing nothing.
void acceptedAndIgnored(t_project *) {}

} // namespace

namespace zov::projects {

// Gives back the former setting so a caller can restore it. Switching off frees the watchers, but
// switching on starts none; project_organize_setup does that.
long setAutoorganize(t_project *x, long on)
{
    long was = x->autoorganize;
    x->autoorganize = on != 0;
    if (!on)
        project_filewatchers_free(x);
    return was;
}

void registerOrganiseMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&addFileTypeMessage), "addfile", ATOM_LONG, ATOM_SYMBOL, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&addFileNameMessage), "addfilename", ATOM_LONG, ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&addFileTypeMessage), "addfiletype", ATOM_LONG, ATOM_SYMBOL, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&acceptedAndIgnored), "addpathname", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&acceptedAndIgnored), "copyfolder", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&acceptedAndIgnored), "makefolder", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&acceptedAndIgnored), "addpackage", ATOM_VARLIST, 0);
}

} // namespace zov::projects

extern "C" {

long project_folderinproject(t_project *, const char *name)
{
    if (!name)
        return 0;
    // Only the given name is put in lower case, so "Media" matches a category stored as "media".
    std::string lower = lowerCase(name);
    for (long c = 0; c < PROJECT_NUM_CATEGORIES; ++c)
        if (lower == project_getcategory(c)->name->s_name)
            return 1;
    return 0;
}

// Finds the category's folder or makes it; 0 means neither worked. The watchers pause while it is
// made, and the restart gives a watched folder that is new its own watcher.
short project_getpathforcategory(t_project *x, t_projectcategory *category)
{
    short own = x ? project_getprojectfolder(x) : 0;
    if (!own || !category)
        return 0;
    short folder = 0;
    if (path_getpath(own, category->name->s_name, &folder) == 0 && folder)
        return folder;
    project_filewatchers_stop(x);
    if (path_createfolder(own, category->name->s_name, &folder) != 0)
        folder = 0;
    project_filewatchers_start(x);
    return folder;
}

long project_movelocalfile(t_project *x, t_projectcategory *category, const char *name, short from, short *out)
{
    short target = project_getpathforcategory(x, category);
    if (out)
        *out = target;
    // Only files inside the project folder may be moved; others have to be copied. The target was
    // already stored in out, so callers must look at the result to know whether the move worked.
    if (!target || !insideFolder(from, project_getprojectfolder(x)))
        return -1;
    return path_movefile(from, name, target, name) == 0 ? 0 : -1;
}

long project_copylocalfile(t_project *x, t_projectcategory *category, const char *name, short from, short *out)
{
    short target = project_getpathforcategory(x, category);
    if (out)
        *out = target;
    if (!target || !name || !zov::collectives::isSafeComponent(name))
        return -1;
    long result = path_copyfile(from, name, target, name) == 0 ? 0 : -1;
    // Rebuilt so that lookups find the new copy.
    project_searchpath_rebuild(x);
    return result;
}

void project_organize_setup(t_project *x, long force)
{
    if (x->autoorganize)
        project_organize(x, force);
    else
        project_filewatchers_free(x);
}

long project_organize(t_project *x, long force)
{
    // Unforced organising waits while patchers are open, so their files don't move beneath them.
    // The 0 given here looks the same as a run in which nothing needed moving.
    if (!project_has_path(x) || (!force && x->openpatchers > 0))
        return 0;
    project_filewatchers_stop(x);
    bool moved = false;
    organiseFolder(x, x->folder, x->name->s_name, force != 0, moved, datedDuplicates());
    if (moved)
        project_searchpath_rebuild(x);
    project_filewatchers_start(x);
    return moved ? 1 : 0;
}

long project_consolidate(t_project *x, long consolidate, long snapshot)
{
    if (!project_has_path(x))
        return -1;
    if (snapshot)
        return takeSnapshot(x);
    std::vector<t_dataspec *> reopen;
    if (!closePatchers(x, reopen))
        return 0;
    // Off for the whole operation, since the watchers would otherwise answer these moves by
    // organising a half-emptied folder.
    const long wasOrganising = setAutoorganize(x, 0);
    short temp = 0;
    if (path_createfolder(x->folder, kConsolidateTemp, &temp) != 0 || !temp) {
        setAutoorganize(x, wasOrganising);
        return -1;
    }
    // Everything of the project folder goes aside first; what no item claims ends deleted.
    for (const std::string &file : filesIn(x->folder))
        if (!skippedFile(file))
            path_movefile(x->folder, file.c_str(), temp, file.c_str());
    for (const auto &[name, sub] : foldersIn(x->folder)) {
        (void)sub;
        // The temporary folder is left out because it can't be moved into itself.
        if (!skippedFolderName(name.c_str()) && name != kConsolidateTemp)
            path_movefile(x->folder, name.c_str(), temp, name.c_str());
    }
    // The files have just changed place, so the lookups in the pass need a fresh search path to
    // find them.
    project_searchpath_rebuild(x);
    ConsolidatePass pass{temp, consolidate != 0, &reopen};
    if (!consolidate)
        disableSelf(x, true);
    project_iterate_specs(x, &consolidateItem, &pass);
    if (!consolidate)
        disableSelf(x, false);
    // Freed before the leftovers are moved and the temporary folder deleted, and rebuilt after
    // that, so no entry still points into it.
    project_searchpath_free(x);
    setAside(x, temp);
    path_deletefolder(x->folder, kConsolidateTemp);
    project_searchpath_rebuild(x);
    updatePathIds(x);
    for (t_dataspec *item : reopen)
        item->reopen = 1;
    if (!reopen.empty())
        deferForProject(x, &reopenItems);
    if (wasOrganising) {
        // Set directly because project_organize_setup reads the flag: with 1 it organises, with 0
        // it would free the watchers.
        x->autoorganize = 1;
        project_organize_setup(x, 0);
    }
    refreshView(x);
    return 0;
}

t_project *project_clone(t_project *x, t_symbol *newname, short folder)
{
    if (!x || !newname || !zov::collectives::isSafeComponent(newname->s_name) || !project_has_path(x))
        return nullptr;
    if (!folder)
        folder = project_get_defaultpath(nullptr);
    if (!folder)
        return nullptr;
    short made = 0;
    char own[MAX_PATH_CHARS] = {};
    short parent = 0;
    if (path_getname(x->folder, own, &parent) != 0)
        return nullptr;
    if (path_getpath(folder, newname->s_name, &made) == 0 && made)
        return nullptr; // never over an existing folder
    short copied = 0;
    if (path_copyfolder(x->folder, folder, newname->s_name, 1, &copied) != 0 || !copied)
        return nullptr;
    char oldFile[MAX_PATH_CHARS], newFile[MAX_PATH_CHARS];
    std::snprintf(oldFile, sizeof oldFile, "%s.zovproj", x->name->s_name);
    std::snprintf(newFile, sizeof newFile, "%s.zovproj", newname->s_name);
    // The project file carries the project's name, so a copy with a new name needs its file
    // renamed before it can be read below.
    if (std::strcmp(oldFile, newFile) != 0 && path_renamefile(oldFile, copied, newFile) != 0)
        return nullptr;
    t_dictionary *d = nullptr;
    if (dictionary_read(newFile, copied, &d) != 0 || !d)
        return nullptr;
    // The old entry is removed first so that the dictionary holds a single name. The change is
    // written to disk before project_new is given the folder.
    dictionary_deleteentry(d, gensym("name"));
    dictionary_appendsym(d, gensym("name"), newname);
    t_object *searchpath = nullptr;
    // Entry "0" is dropped so that the clone does not inherit the first search path entry of its
    // source.
    if (dictionary_getdictionary(d, gensym("searchpath"), &searchpath) == 0 && searchpath)
        dictionary_deleteentry(reinterpret_cast<t_dictionary *>(searchpath), gensym("0"));
    dictionary_write(d, newFile, copied);
    object_free(d);
    return project_new(newname, copied, PROJECT_FLAG_NOAUTOSTART | PROJECT_FLAG_NODATABASE);
}

} // extern "C"
