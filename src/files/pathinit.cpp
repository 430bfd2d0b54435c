/* The path layer's start-up, its process state, the path lists and the default path.

   path_setdefault of the folder the default list already holds alone, without recursion asked
   or held and with one of the plain list builders, keeps the list (patchers set and restore it
   around every box).

   PathSeams carries the steps of this start-up that the search-path layer owns
   (path_buildresources, path_getapppaths, path_build for the default list, the two locatefile
   symbols), remote path sync (its class) and the start-up folders (standalone check, version);
   later layers install theirs with setPathSeams before path_init. */
#include <mutex>
#include <string>

#include "files/fsref.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "files/searchpath.h"
#include "kernel/memory.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "platform/bundle.h"
#include "platform/volumes.h"

namespace zov::files {
namespace {

void doNothing() {}
bool notStandalone() { return false; }

void appendAlone(t_pathlink **list, short path, long recurse)
{
    appendFolderLink(list, path, recurse);
}

PathSeams &seamStorage()
{
    static PathSeams seams = defaultPathSeams();
    return seams;
}

std::mutex &defaultListLock()
{
    static std::mutex lock; // guards pathLists().defaults
    return lock;
}

// The preferences resource-file number that loadable code reads by name: there is none.
short g_prefResFile = -1;

struct AppFileRef {
    bool known = false;
    std::string bundle; // the bundle's real path, links resolved
} g_appFileRef;

t_pathobject recordOf(const std::string &real)
{
    t_pathobject p{};
    t_fsref ref;
    if (!real.empty() && fsrefFromRealPath(real, true, &ref))
        pathobject_fromfsref(&p, &ref);
    return p;
}

std::string folderAbove(const std::string &real)
{
    std::size_t slash = real.find_last_of('/');
    return slash == 0 ? std::string("/") : real.substr(0, slash);
}

/* The support folder: "OST" in the bundle's Resources, else "resources" beside it, else the
   application folder's "resources", else the application folder. */
void findSupportFolder(PathState &s)
{
    constexpr short kUnset = 1000;
    s.supportId = kUnset;
    s.supportName.clear();
    short app = pathobject_genpath_dir(&s.application);
    short step = 0, contents = 0, resources = 0;
    bool found = app && path_getpath(app, s.bundleName.c_str(), &step) == 0 &&
                 path_getpath(step, "Contents", &contents) == 0 && path_getpath(contents, "Resources", &resources) == 0 &&
                 (path_getpath(resources, "OST", &step) == 0 || path_getpath(resources, "resources", &step) == 0);
    if (!found)
        found = app && path_getpath(app, "resources", &step) == 0;
    if (found)
        s.supportId = step;
    if (s.supportId == kUnset)
        s.supportId = app && path_getpath(app, "resources", &step) == 0 ? step : app;
    char name[MAX_PATH_CHARS];
    s.supportName = path_getname(s.supportId, name, nullptr) == 0 || pathobject_getname(path_indexlookup(s.supportId), name) == 0
                        ? std::string(name).substr(0, 511)
                        : std::string("resources");
}

void bindLists()
{
    PathLists &lists = pathLists();
    gensym("__pathlist_search__")->s_thing = &lists.search;
    gensym("__pathlist_startup__")->s_thing = &lists.startup;
    gensym("__pathlist_help__")->s_thing = &lists.help;
    gensym("__pathlist_default__")->s_thing = &lists.defaults;
    gensym("__pref_resfile__")->s_thing = &g_prefResFile;
    const PathSeams &seams = pathSeams();
    if (seams.locatefileExtendedFlags)
        gensym("__locatefile_extended_flags__")->s_thing = reinterpret_cast<void *>(seams.locatefileExtendedFlags);
    if (seams.getSearchPathForContext)
        gensym("__path_getsearchpath_forcontext__")->s_thing =
            reinterpret_cast<void *>(seams.getSearchPathForContext);
}

} // namespace

PathSeams defaultPathSeams()
{
    return PathSeams{&doNothing, &doNothing, &notStandalone, &doNothing, &doNothing, &doNothing, &appendAlone,
                     nullptr,    nullptr};
}

void setPathSeams(const PathSeams &seams)
{
    PathSeams d = defaultPathSeams();
    PathSeams s = seams;
    keepDefaultWhenNull(s.registerRemoteSyncClass, d.registerRemoteSyncClass);
    keepDefaultWhenNull(s.forgetRememberedFile, d.forgetRememberedFile);
    keepDefaultWhenNull(s.isStandalone, d.isStandalone);
    keepDefaultWhenNull(s.buildResources, d.buildResources);
    keepDefaultWhenNull(s.addApplicationPaths, d.addApplicationPaths);
    keepDefaultWhenNull(s.readApplicationVersion, d.readApplicationVersion);
    keepDefaultWhenNull(s.buildList, d.buildList);
    seamStorage() = s;
}

const PathSeams &pathSeams()
{
    return seamStorage();
}

PathLists &pathLists()
{
    static PathLists lists;
    return lists;
}

std::vector<short> defaultListFolders()
{
    std::lock_guard<std::mutex> hold(defaultListLock());
    std::vector<short> folders;
    for (t_pathlink *link = pathLists().defaults; link; link = link->pl_next)
        folders.push_back(link->pl_folder);
    return folders;
}

PathState &pathState()
{
    static PathState state;
    return state;
}

bool appendFolderLink(t_pathlink **list, short folder, long recursive)
{
    if (!list || !folder)
        return false;
    t_pathlink **tail = list;
    for (; *tail; tail = &(*tail)->pl_next)
        if ((*tail)->pl_folder == folder)
            return false;
    auto *link = reinterpret_cast<t_pathlink *>(sysmem_newptrclear(sizeof(t_pathlink)));
    if (!link)
        return false;
    link->pl_folder = folder;
    link->pl_root = folder;
    link->pl_recursive = recursive ? 1 : 0;
    *tail = link;
    return true;
}

namespace {

/* Whether the default list is the one link either plain builder makes for path without
   recursion (a builder put in by a later layer may make another list, so it always builds). */
bool holdsLoneLink(short path)
{
    const auto build = pathSeams().buildList;
    if (build != &appendAlone && build != &path_build)
        return false;
    std::lock_guard<std::mutex> hold(defaultListLock());
    const t_pathlink *head = pathLists().defaults;
    return head && !head->pl_next && head->pl_folder == path && head->pl_root == path && !head->pl_parent &&
           !head->pl_recursive && !head->pl_mark;
}

} // namespace

void freePathList(t_pathlink **list)
{
    if (!list)
        return;
    t_pathlink *link = *list;
    *list = nullptr;
    while (link) {
        t_pathlink *next = link->pl_next;
        sysmem_freeptr(link);
        link = next;
    }
}

} // namespace zov::files

using namespace zov::files;
namespace platform = zov::platform;

extern "C" {

short path_getdefault(void)
{
    std::lock_guard<std::mutex> hold(defaultListLock());
    t_pathlink *head = pathLists().defaults;
    return head ? head->pl_folder : 0;
}

void path_setdefault(short path, long recurse)
{
    if (path >= 0)
        return;
    if (!recurse && holdsLoneLink(path))
        return; // the list built again would be the same one link: patchers set it per box
    // Built outside the lock: the builder may look folders up, and id 0 reads the default.
    t_pathlink *fresh = nullptr;
    pathSeams().buildList(&fresh, path, recurse);
    t_pathlink *old = nullptr;
    {
        std::lock_guard<std::mutex> hold(defaultListLock());
        old = pathLists().defaults;
        pathLists().defaults = fresh;
    }
    freePathList(&old);
}

void path_restoredefault(short path)
{
    path_setdefault(path, 0);
}

void path_getappfileref(void)
{
    std::string bundle = platform::bundlePath();
    char resolved[4096];
    if (!bundle.empty() && realpath(bundle.c_str(), resolved))
        bundle = resolved;
    g_appFileRef.bundle = bundle;
    g_appFileRef.known = !bundle.empty();
}

void path_init(void)
{
    PathState &s = pathState();
    if (s.initialised)
        return;
    const PathSeams &seams = pathSeams();
    seams.registerRemoteSyncClass();
    gensym("addpath");
    gensym("removepath");
    gensym("##temppath##")->s_thing = reinterpret_cast<void *>(&path_tempfolder);
    gensym("<none>");

    std::string boot = platform::bootVolumeName();
    s.bootName = boot.substr(0, boot.find_first_of("/:\\"));
    s.supportId = 0;
    s.supportName.clear();
    seams.forgetRememberedFile();
    allocatePathTable();

    if (!g_appFileRef.known)
        path_getappfileref();
    const std::string &bundle = g_appFileRef.bundle;
    s.bundleRealPath = bundle;
    s.bundleName = bundle.substr(bundle.find_last_of('/') + 1);
    s.application = recordOf(folderAbove(bundle));
    pathobject_genpath_dir(&s.application);
    s.resources = recordOf(bundle + "/Contents/Resources");
    if (!s.resources.po_ref.fs_path)
        s.resources = s.application; // an executable outside a bundle keeps its resources beside it
    s.initialised = true;
    path_setdefault(s.application.po_id, 0);

    s.standalone = seams.isStandalone();
    findSupportFolder(s);
    seams.buildResources();
    seams.addApplicationPaths();
    bindLists();
    seams.readApplicationVersion();
}

void path_initprefs(void)
{
    packages_path_build();
}

} // extern "C"
