/* Keeping a project folder organised: each file in its category's folder, duplicates set
   aside in dated folders, copies for the file-usage reports, and clones of a project folder.
   Only files inside the project folder (by real path) are ever moved. */

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "collectives/entrynames.h"
#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "object/classes.h"
#include "object/objects.h"
#include "projects/projectinternal.h"

using namespace zov::projects;

namespace {

struct Move {
    std::string name;
    short from;
    t_projectcategory *category;
};

bool skippedFile(const std::string &name)
{
    return name[0] == '.' || name == "openactions.txt" || name.find(".azvd") != std::string::npos ||
           name.find(".zovproj") != std::string::npos;
}

std::string datedDuplicates()
{
    t_datetime d = nowDate();
    char text[64];
    std::snprintf(text, sizeof text, "duplicates_%.4u-%.2u-%.2u_%.2u-%.2u-%.2u", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    return text;
}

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
        if (!force && project_itemname_is_unique(x, file.c_str(), &item))
            continue;
        t_projectcategory *c = categoryForFile(file.c_str(), folder);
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
        if (organiseFolder(x, sub, name.c_str(), force, moved, dated) && project_folderinproject(x, name.c_str()))
            emptied.push_back(name);
    }
    if (!notes.empty() || !emptied.empty())
        moved = true;
    for (const std::string &name : emptied)
        rmdir((realPathOf(folder) + "/" + name).c_str());
    for (const Move &m : notes) {
        t_dataspec *item = nullptr;
        project_itemname_is_unique(x, m.name.c_str(), &item);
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
            if (sameDateAndSize(here, there)) {
                postWarning(x, "Multiple identical files named %s were found in the project folder. Merged to %s.",
                            m.name.c_str(), m.category->name->s_name);
                path_deletefile(m.name.c_str(), target);
                path_movefile(m.from, m.name.c_str(), target, m.name.c_str());
            } else if (m.from == x->folder) {
                short duplicates = 0, inside = 0;
                if (path_createfolder(x->folder, "duplicates", &duplicates) == 0 &&
                    path_createfolder(duplicates, dated.c_str(), &inside) == 0)
                    path_movefile(m.from, m.name.c_str(), inside, m.name.c_str());
                postWarning(x,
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

void consolidateCommand(t_project *x) { project_consolidate(x, 1, 0); }
void deconsolidateCommand(t_project *x) { project_consolidate(x, 0, 0); }
void snapshotCommand(t_project *x) { project_consolidate(x, 1, 1); }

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
    char buffer[MAX_PATH_CHARS] = {};
    std::snprintf(buffer, sizeof buffer, "%s", name->s_name);
    short folder = 0;
    uint32_t type = 0;
    long local = 0;
    if (project_locatefile_flags(x, buffer, &folder, &type, nullptr, 0, &local, 0) == 0)
        addFileTypeMessage(x, flags, gensym(buffer), folder);
}

void acceptedAndIgnored(t_project *) {}

} // namespace

namespace zov::projects {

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
    (void)&consolidateCommand;
    (void)&deconsolidateCommand;
    (void)&snapshotCommand;
}

} // namespace zov::projects

extern "C" {

long project_folderinproject(t_project *, const char *name)
{
    if (!name)
        return 0;
    std::string lower = lowerCase(name);
    for (long c = 0; c < PROJECT_NUM_CATEGORIES; ++c)
        if (lower == project_getcategory(c)->name->s_name)
            return 1;
    return 0;
}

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
    (void)consolidate;
    (void)snapshot;
    if (!project_has_path(x))
        return -1;
    object_error(&x->ob, "consolidating a project is not available yet");
    return -1;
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
    if (std::strcmp(oldFile, newFile) != 0 && path_renamefile(oldFile, copied, newFile) != 0)
        return nullptr;
    t_dictionary *d = nullptr;
    if (dictionary_read(newFile, copied, &d) != 0 || !d)
        return nullptr;
    dictionary_deleteentry(d, gensym("name"));
    dictionary_appendsym(d, gensym("name"), newname);
    t_object *searchpath = nullptr;
    if (dictionary_getdictionary(d, gensym("searchpath"), &searchpath) == 0 && searchpath)
        dictionary_deleteentry(reinterpret_cast<t_dictionary *>(searchpath), gensym("0"));
    dictionary_write(d, newFile, copied);
    object_free(d);
    return project_new(newname, copied, PROJECT_FLAG_NOAUTOSTART | PROJECT_FLAG_NODATABASE);
}

} // extern "C"
