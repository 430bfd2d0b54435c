/* xpcoll_extload and classfilename_verify_version stand for collectives and version checks.
   ProjectSeams already stands for the current project, the open collective of a volume and its
   temporary folder (setProjectSeams). */

#include "files/projectservices.h"

#include <atomic>

#include "files/pathtable.h"
#include "kernel/console.h"
#include "kernel/seamdefaults.h"

namespace zov::files {
namespace {

t_object *noProject() { return nullptr; }
t_xpcoll *noCollective(short) { return nullptr; }
short noTempFolder(t_xpcoll *) { return 0; }

// Each member on its own, so that a reader on another thread never sees half a struct.
std::atomic<t_object *(*)()> g_currentProject{&noProject};
std::atomic<t_xpcoll *(*)(short)> g_collectiveOfVolume{&noCollective};
std::atomic<short (*)(t_xpcoll *)> g_collectiveTempFolder{&noTempFolder};

} // namespace

ProjectSeams defaultProjectSeams()
{
    return {&noProject, &noCollective, &noTempFolder};
}

void setProjectSeams(const ProjectSeams &seams)
{
    ProjectSeams d = defaultProjectSeams();
    ProjectSeams s = seams;
    keepDefaultWhenNull(s.currentProject, d.currentProject);
    keepDefaultWhenNull(s.collectiveOfVolume, d.collectiveOfVolume);
    keepDefaultWhenNull(s.collectiveTempFolder, d.collectiveTempFolder);
    g_currentProject = s.currentProject;
    g_collectiveOfVolume = s.collectiveOfVolume;
    g_collectiveTempFolder = s.collectiveTempFolder;
}

} // namespace zov::files

using namespace zov::files;

extern "C" {

long classfilename_verify_version(const char *, short, const char *, long) { return 0; }

t_object *event_getproject(void) { return g_currentProject.load()(); }

long event_locatefile_collectiveload(const char *, short *, uint32_t *, const uint32_t *, long) { return 1; }

t_linklist *packages_createsubpathlist(const char *name, short base)
{
    t_linklist *list = linklist_new();
    if (!list)
        return nullptr;
    linklist_flags(list, OBJ_FLAG_DATA); // path ids are plain values
    short found = 0;
    if (base < 0 && path_indexlookup(base))
        found = base;
    else if (name && path_getsupportpath())
        path_getpath(path_getsupportpath(), name, &found);
    if (found)
        linklist_append(list, reinterpret_cast<void *>(static_cast<t_ptr_int>(found)));
    return list;
}

const char **packages_getsearchpaths(void)
{
    static const char *names[] = {"examples", "extensions", "externals", "patchers",     "help",
                                  "interfaces", "java-classes", "jsextensions", "jsui", "media",
                                  "misc",     "docs",       "lessons",   "clippings",    "javascript",
                                  "code",     "extras",     "tours",     "object-icons", nullptr};
    return names;
}

void packages_path_build(void) {}

void packages_settranslation(t_symbol *, short) {}

short project_getdefaultpotentialvol(long) { return 0; }

void project_init(void) {}

void project_shutdown(void) {}

long project_load(const char *, short) { return -1; }

long project_object_locatefile(t_object *, const char *, short *, uint32_t *, const uint32_t *, long, long)
{
    return -1;
}

void project_searchpath_inspector(t_object *) {}

long project_unpack(const char *, short) { return -1; }

long xpcoll_extload(const char *, t_symbol *, short) { return -1; }

long xpcoll_filesearch(const char *, short, short *, uint32_t *, const uint32_t *, long, long *) { return -1; }

t_xpcoll *xpcoll_fromvolid(short vol) { return g_collectiveOfVolume.load()(vol); }

short xpcoll_gettemppath_forinstance(t_xpcoll *x) { return g_collectiveTempFolder.load()(x); }

long xpcoll_gettype(const char *, short, const uint32_t *, long, uint32_t *) { return -1; }

void xpcoll_load(t_xpcoll *, long, t_atom *) {}

t_xpcoll *xpcoll_open(const char *name, short, uint32_t, long, long, t_atom *)
{
    error("%s: error opening file", name ? name : "");
    return nullptr;
}

long xpcoll_openfile(const char *, short, t_filehandle *, long) { return -1; }

t_xpcoll *xpcoll_opensysfile(const char *, uint32_t, t_filehandle) { return nullptr; }

void xpcoll_reference(t_xpcoll *) {}

void xpcoll_dereference(t_xpcoll *) {}

short xpcoll_getvol(t_xpcoll *) { return 0; }

void xpcoll_unfreezedevice(t_xpcoll *, t_object *, t_object *) {}

long xpcoll_sourcetype(const char *, short) { return 0; }

} // extern "C"
