/* Opening project files and archives, the list of open projects, the start-up messages,
   reloading, the folder watchers and the notifications a project receives. */

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/messagebufferfiles.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "files/uistandins.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/messagebuffer.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "projects/projectinternal.h"
#include "projects/projectwindowseam.h"
#include "time/deferred.h"

using namespace zov::projects;

namespace {

// Looked for directly in the project folder; the organising code leaves a file of this name in the
// root, so the two spellings must stay the same.
constexpr const char *kOpenActions = "openactions.txt";
constexpr long kMaxOpenActionsBytes = 1 << 20;
// The position here is also the position in x->watchers, so reordering the names would attach
// existing watchers to other folders. An entry without text stands for the project folder itself.
const char *const kWatchedFolders[PROJECT_NUM_WATCHERS] = {"", "patchers", "media", "data", "code", "other"};

// Null while no project is open: openProjects(true) makes the list and project_unload frees it
// with the last entry, so readers must accept null.
t_linklist *g_open = nullptr; // main thread
zov::projects::WindowShower g_windowShower = nullptr; // set before start-up

bool endsWith(const std::string &text, const char *suffix)
{
    std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

void freeLater(t_project *x) { object_free(x); }

// Name and folder are copied out before object_free, because x can't be read afterwards.
void doReload(t_project *x)
{
    char file[MAX_PATH_CHARS] = {};
    std::snprintf(file, sizeof file, "%s.zovproj", x->name->s_name);
    short folder = x->folder;
    object_free(x);
    loadProject(file, folder);
}

// A project stays alive as long as it has a window or an open patcher. The free is deferred
// because the caller is still working inside a message to x.
void maybeFreeLater(t_project *x)
{
    if (!x->window && x->openpatchers <= 0)
        deferForProject(x, &freeLater);
}

// With a name, only the matching item is refreshed; without one, the whole folder counts as
// changed.
void fileChanged(t_project *x, const char *name, short folder)
{
    (void)folder;
    if (x->freeing)
        return;
    if (!name || !*name) {
        // A result of 1 means files were moved, and project_organize has then already rebuilt the
        // search path and restarted the watchers. On 0 that work is done below.
        if (x->autoorganize && project_organize(x, 0))
            return;
        // Starting again also looks at the folders afresh: one that has appeared gets a watcher
        // and one that has gone loses it.
        project_filewatchers_stop(x);
        project_searchpath_rebuild(x);
        project_filewatchers_start(x);
        return;
    }
    t_dataspec *item = nullptr;
    // Despite its name, the call gives nonzero when no item has this name and 0 when it has filled
    // in item, so files that are not items are ignored.
    if (project_itemname_is_unique(x, name, &item) || !item)
        return;
    project_update_dependencies_forspec(x, item);
    notifyItem(x, gensym("modified"), item);
    refreshView(x);
}

void notifyMessage(t_project *x, t_symbol *, t_symbol *message, t_object *sender, void *)
{
    if (sender && sender == x->searchpathswindow && message == gensym("wclose")) {
        // Edits in the search path window only set the flag; the costly rebuild happens once, when
        // that window closes.
        if (x->searchpathchanged) {
            project_searchpath_rebuild(x);
            x->searchpathchanged = 0;
        }
        return;
    }
    if (message == gensym("attr_modified") && x->window && sender) {
        if (windowFirstView(x) == sender)
            project_resized(x);
        return;
    }
    if (message != gensym("free") || !sender)
        return;
    if (sender == x->window) {
        // The view pointers are cleared together with the window, since they would otherwise
        // outlive the views they point to.
        object_detach_byptr(x, sender);
        x->window = nullptr;
        x->projectview = x->detailsbox = x->separatorbox = nullptr;
        if (x->openpatchers <= 0)
            deferForProject(x, &freeLater);
        return;
    }
    long c = project_category_index(project_category_forkind(gensym("patcher")));
    if (c < 0)
        return;
    const long n = static_cast<long>(linklist_getsize(x->items[c]));
    for (long i = 0; i < n; ++i) {
        auto *item = static_cast<t_dataspec *>(linklist_getindex(x->items[c], i));
        if (item->patcher != sender)
            continue;
        item->patcher = nullptr;
        object_detach_byptr(x, sender);
        // Counted down before organising, because an unforced project_organize does nothing while
        // patchers are open. With two open, the first close leaves 1 and nothing moves; the second
        // leaves 0 and the files are sorted.
        x->openpatchers--;
        if (x->autoorganize)
            project_organize(x, 0);
        maybeFreeLater(x);
        return;
    }
}

void visMessage(t_project *x)
{
    if (g_windowShower && !x->freeing)
        g_windowShower(x);
}

// Hides the window but keeps the project. Detaching and clearing x->window before "wclose" means
// the window's end no longer matches the branch in notifyMessage that queues the project's own
// free.
void unvisMessage(t_project *x)
{
    if (!x->window)
        return;
    t_object *w = x->window;
    object_detach_byptr(x, w);
    x->window = nullptr;
    x->projectview = x->detailsbox = x->separatorbox = nullptr;
    object_method(w, gensym("wclose"));
}

void filechangedMessage(t_project *x, char *name, short folder) { fileChanged(x, name, folder); }


} // namespace

namespace zov::projects {

void setWindowShower(WindowShower shower) { g_windowShower = shower; }

// Lookups pass false so that asking does not create a list. The list is also published through a
// symbol, which project_unload must reset before it frees the list.
t_linklist *openProjects(bool make)
{
    if (!g_open && make) {
        g_open = linklist_new();
        linklist_flags(g_open, OBJ_FLAG_DATA);
        gensym("##currently_open_projects##")->s_thing = &g_open->ob;
    }
    return g_open;
}

void registerLoadingMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&filechangedMessage), "filechanged", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&notifyMessage), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&visMessage), "vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&unvisMessage), "unvis", ATOM_NOTCALLABLE, 0);
}

void start()
{
    obex_add_registration_step(zov::ObexStep::Projects, &project_init);
    // Begins with the defaults and replaces single entries, because setProjectSeams takes the
    // whole structure. The two lambdas hand on the object header and keep a null result null.
    zov::files::ProjectSeams seams = zov::files::defaultProjectSeams();
    seams.currentProject = &currentProject;
    seams.locateFile = &locateForFiles;
    seams.load = [](const char *name, short path) -> t_object * {
        t_project *p = loadProject(name, path);
        return p ? &p->ob : nullptr;
    };
    seams.unpack = [](const char *name, short path) -> t_object * {
        t_project *p = unpackProject(name, path);
        return p ? &p->ob : nullptr;
    };
    seams.defaultPotentialVol = &defaultPotentialVol;
    zov::files::setProjectSeams(seams);
    // Begins with the seams now in force, so that entries set elsewhere survive the change.
    zov::ObjectSeams objectSeams = zov::objectSeams();
    objectSeams.shutdownProjects = []() -> t_zov_err {
        project_shutdown();
        return ZOV_ERR_NONE;
    };
    zov::setObjectSeams(objectSeams);
}

} // namespace zov::projects

extern "C" {

} // extern "C"

// Answers the open project when name and folder match one, after showing it, and otherwise
// creates, lists and shows a new one. Null means an empty name or a failed creation.
t_project *zov::projects::loadProject(const char *name, short path)
{
    if (!name || !*name)
        return nullptr;
    std::string file = name;
    if (t_linklist *open = openProjects(false)) {
        const long n = static_cast<long>(linklist_getsize(open));
        for (long i = 0; i < n; ++i) {
            auto *p = static_cast<t_project *>(linklist_getindex(open, i));
            // The folder is compared too, so projects of the same name in different folders can be
            // open side by side.
            if (file == std::string(p->name->s_name) + ".zovproj" && project_getprojectfolder(p) == path) {
                object_method(p, gensym("vis"));
                return p;
            }
        }
    }
    // The ending is 8 characters long: "Demo.zovproj" has 12 and leaves "Demo". A bare ".zovproj"
    // leaves nothing and is refused below.
    std::string projectName = endsWith(file, ".zovproj") ? file.substr(0, file.size() - 8) : file;
    if (projectName.empty())
        return nullptr;
    auto *p = static_cast<t_project *>(object_new(gensym("nobox"), gensym("project"), gensym(projectName.c_str()),
                                                  static_cast<t_ptr_int>(path), static_cast<t_ptr_int>(0)));
    if (!p)
        return nullptr;
    linklist_append(openProjects(true), p);
    if (!p->hideprojectwindow)
        object_method(p, gensym("vis"));
    return p;
}

extern "C" {

void project_unload(t_project *x)
{
    if (!g_open)
        return;
    // Only takes the project off the list; it is not freed here.
    linklist_chuckobject(g_open, x);
    if (linklist_getsize(g_open) == 0) {
        gensym("##currently_open_projects##")->s_thing = nullptr;
        object_free(g_open);
        g_open = nullptr;
    }
}

void project_clear(t_project *x)
{
    for (t_linklist *list : x->items) {
        if (!list)
            continue;
        // Takes the first item until none is left. Each one leaves the list and the name index
        // before it is freed, so neither is left holding a dead pointer.
        while (linklist_getsize(list) > 0) {
            auto *item = static_cast<t_dataspec *>(linklist_getindex(list, 0));
            linklist_chuckindex(list, 0);
            unindexItem(x, item);
            project_free_dataspec(x, item);
        }
    }
}

void project_initload(t_project *x)
{
    if (!project_has_path(x) || !project_getprojectfolder(x))
        return;
    char file[MAX_PATH_CHARS] = {};
    std::snprintf(file, sizeof file, "%s.zovproj", x->name->s_name);
    t_dictionary *d = nullptr;
    // Read before project_clear, so a file that is missing or unreadable leaves the present items
    // as they were.
    if (dictionary_read(file, x->folder, &d) != 0 || !d)
        return;
    project_clear(x);
    project_deserialize(x, d);
    object_free(d);
    refreshView(x);
    // Deferred so that the actions run after this load has finished, with the items in place.
    deferForProject(x, &project_openactions_read);
}

void project_openactions_read(t_project *x)
{
    if (!project_has_path(x))
        return;
    std::string real = realPathOf(x->folder) + "/" + kOpenActions;
    struct stat st {};
    // Outside text: only a plain file of a bounded size is read.
    if (lstat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // The limit is 1,048,576 bytes; a file of exactly that size is still run. Because lstat
    // describes a link and not its target, a linked file was already turned away above.
    if (st.st_size > kMaxOpenActionsBytes) {
        object_error(&x->ob, "%s: too large, not run", kOpenActions);
        return;
    }
    t_binbuf *b = binbuf_new();
    if (!b)
        return;
    if (binbuf_read(b, kOpenActions, x->folder, 0) == 0)
        binbuf_eval(b, 0, nullptr, nullptr);
    object_free(b);
}

void project_openactions_open(t_project *x)
{
    if (!project_has_path(x))
        return;
    // An absent file is created empty first, so the editor has something to open; the handle is
    // closed at once because only the file's existence matters.
    if (!path_exists(x->folder, kOpenActions)) {
        t_filehandle fh = nullptr;
        if (path_createsysfile(kOpenActions, x->folder, fourcc("TEXT"), &fh) == 0)
            sysfile_close(fh);
    }
    zov::files::openFileAsText(kOpenActions, x->folder);
}

// Deferred because doReload frees x, which the caller may still be using when this returns.
void project_reload(t_project *x) { deferForProject(x, &doReload); }

} // extern "C"

t_project *zov::projects::unpackProject(const char *name, short path)
{
    if (!name)
        return nullptr;
    char archive[MAX_PATH_CHARS] = {};
    if (path_toabsolutesystempath(path, name, archive) != 0)
        return nullptr;
    const std::string destination = realPathOf(project_get_defaultpath(nullptr));
    if (destination.empty())
        return nullptr;
    auto *zlib = static_cast<t_object *>(object_new(gensym("nobox"), gensym("zovzlib")));
    if (!zlib)
        return nullptr;
    // The archive object unpacks into a new folder of its own there, never over a project.
    char projectFile[MAX_PATH_CHARS] = {};
    // Both projectFile and projectFolder are filled in by the "unzovzip" call and then say what to
    // load.
    short projectFolder = 0;
    // The method is looked up before it is called, and only a result of 0 counts as unpacked.
    const bool unpacked = zgetfn(zlib, gensym("unzovzip")) &&
                          reinterpret_cast<t_ptr_int>(object_method(zlib, gensym("unzovzip"), archive,
                                                                    destination.c_str(), projectFile,
                                                                    &projectFolder)) == 0;
    object_free(zlib);
    if (!unpacked)
        return nullptr;
    // Without the application object (tests, tools) the attribute reads as its default, 1.
    auto *zov = static_cast<t_object *>(gensym("zov")->s_thing);
    // With the attribute off, the archive stays unpacked on disk but nothing is opened and the
    // answer is null.
    if ((zov && !object_attr_getlong(zov, gensym("openzovzip"))) || !*projectFile)
        return nullptr;
    return loadProject(projectFile, projectFolder);
}

extern "C" {

// May be called repeatedly: existing watchers are reused and running ones left alone. It does
// nothing while autoorganize is off or the project is being freed.
void project_filewatchers_start(t_project *x)
{
    if (!x || !x->autoorganize || x->freeing || !project_has_path(x))
        return;
    for (int i = 0; i < PROJECT_NUM_WATCHERS; ++i) {
        short folder = x->folder;
        bool exists = true;
        if (*kWatchedFolders[i]) {
            t_fileinfo info{};
            // The tests run in order: the entry exists, it is a folder, and its number can be had.
            // The last one replaces the project folder put in above.
            exists = path_fileinfo(kWatchedFolders[i], x->folder, &info) == 0 && (info.flags & PATH_FILEINFO_FOLDER) &&
                     path_getpath(x->folder, kWatchedFolders[i], &folder) == 0;
        }
        if (!exists) {
            if (x->watchers[i]) {
                object_free(x->watchers[i]);
                x->watchers[i] = nullptr;
            }
            continue;
        }
        if (!x->watchers[i])
            x->watchers[i] = static_cast<t_filewatcher *>(filewatcher_new(&x->ob, folder, ""));
        if (x->watchers[i] && !x->watchers[i]->w_started)
            filewatcher_start(x->watchers[i]);
    }
}

// Keeps the watcher objects for the next start. Code that moves files itself stops them first, so
// the project does not react to its own changes.
void project_filewatchers_stop(t_project *x)
{
    for (t_filewatcher *w : x->watchers)
        if (w)
            filewatcher_stop(w);
}

void project_filewatchers_free(t_project *x)
{
    for (t_filewatcher *&w : x->watchers) {
        if (w)
            object_free(w);
        w = nullptr;
    }
}

} // extern "C"
