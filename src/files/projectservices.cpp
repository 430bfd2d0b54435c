/* The exported calls of projects, packages and collectives that this layer and the patcher
   layer make. The project calls forward to the projects layer (src/projects) through
   ProjectSeams and the collective calls to src/collectives through CollectiveSeams; until a
   layer installs itself they answer as when there is no project or collective. Packages are
   not built yet and answer as when there is none. */

#include "files/projectservices.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "files/pathtable.h"
#include "kernel/console.h"
#include "kernel/seamdefaults.h"

namespace zov::files {
namespace {

t_object *noProject() { return nullptr; }
long noProjectLookup(t_object *, const char *, short *, uint32_t *, const uint32_t *, long, long) { return -1; }
t_object *noProjectFile(const char *, short) { return nullptr; }
short noDefaultFolder(long) { return 0; }
t_xpcoll *noCollective(short) { return nullptr; }
short noTempFolder(t_xpcoll *) { return 0; }
long noFileSearch(const char *, short, short *, uint32_t *, const uint32_t *, long, long *) { return -1; }
long noType(const char *, short, const uint32_t *, long, uint32_t *) { return -1; }
long noOpenFile(const char *, short, t_filehandle *, long) { return -1; }
// Unlike noOpenSysfile, which fails silently, this one also posts to the console. The name may be
// null, and the empty string then stands in for it because %s needs a real string.
t_xpcoll *noOpen(const char *name, short, uint32_t, long, long, t_atom *)
{
    error("%s: error opening file", name ? name : "");
    return nullptr;
}
t_xpcoll *noOpenSysfile(const char *, uint32_t, t_filehandle, long, long, t_atom *) { return nullptr; }
void noLoad(t_xpcoll *, long, t_atom *) {}
void noReference(t_xpcoll *) {}
short noVolume(t_xpcoll *) { return 0; }
long noSourceType(const char *, short) { return 0; }
long noExtLoad(const char *, t_symbol *, short) { return -1; }
long noCollectiveLoad(const char *, short *, uint32_t *, const uint32_t *, long) { return 1; }
long noUnfreeze(t_xpcoll *, t_object *, t_object *) { return -1; }
long noVersionCheck(const char *, short, const char *, long) { return 0; }
short noFileOfVolume(short, short *, char *) { return -1; }
long noFirstEntry(t_xpcoll *, t_filehandle *) { return -1; }

// Each seam on its own, so that a reader on another thread never sees half a struct.
std::atomic<t_object *(*)()> g_currentProject{&noProject};
std::atomic<decltype(ProjectSeams::locateFile)> g_projectLookup{&noProjectLookup};
std::atomic<decltype(ProjectSeams::load)> g_projectLoad{&noProjectFile};
std::atomic<decltype(ProjectSeams::unpack)> g_projectUnpack{&noProjectFile};
std::atomic<decltype(ProjectSeams::defaultPotentialVol)> g_defaultFolder{&noDefaultFolder};
// Null until the first setCollectiveSeams. Read it through collectives(), which puts the defaults
// in place of null; a direct dereference would crash before any layer is installed.
std::atomic<CollectiveSeams *> g_collectives{nullptr};

// Builds a list of at most one folder id. A usable base wins; otherwise name is looked up under
// the support folder. With neither, the list comes back empty rather than null, and null means
// only that the list could not be made.
t_linklist *noPackagesSubpathList(const char *name, short base)
{
    t_linklist *list = linklist_new();
    if (!list)
        return nullptr;
    linklist_flags(list, OBJ_FLAG_DATA); // path ids are plain values
    short found = 0;
    // Folder ids are negative, the folder in slot 5 being -5. The sign test has to come first,
    // since path_indexlookup turns 0 into the default path and would accept a base of 0 as a
    // folder. A negative id with no record behind it falls through to the name.
    if (base < 0 && path_indexlookup(base))
        found = base;
    else if (name && path_getsupportpath())
        path_getpath(path_getsupportpath(), name, &found);
    // path_getpath writes its result only on success, so a failed lookup leaves 0 here and nothing
    // is appended. The id is widened with its sign before it becomes a pointer: -5 is stored as -5
    // in pointer width, and casting back to short restores it.
    if (found)
        linklist_append(list, reinterpret_cast<void *>(static_cast<t_ptr_int>(found)));
    return list;
}

void noPathBuild() {}
void noTranslation(t_symbol *, short) {}
std::atomic<decltype(PackageSeams::createSubpathList)> g_subpathList{&noPackagesSubpathList};
std::atomic<decltype(PackageSeams::pathBuild)> g_pathBuild{&noPathBuild};
std::atomic<decltype(PackageSeams::setTranslation)> g_setTranslation{&noTranslation};

} // namespace

ProjectSeams defaultProjectSeams()
{
    return {&noProject, &noProjectLookup, &noProjectFile, &noProjectFile, &noDefaultFolder};
}

// The gaps are filled in a local copy before anything is published, because the exported calls
// invoke the stored pointers without a null test.
void setProjectSeams(const ProjectSeams &seams)
{
    ProjectSeams s = seams;
    ProjectSeams d = defaultProjectSeams();
    keepDefaultWhenNull(s.currentProject, d.currentProject);
    keepDefaultWhenNull(s.locateFile, d.locateFile);
    keepDefaultWhenNull(s.load, d.load);
    keepDefaultWhenNull(s.unpack, d.unpack);
    keepDefaultWhenNull(s.defaultPotentialVol, d.defaultPotentialVol);
    // Each store is atomic but the five together are not: a call made between them can meet the
    // new currentProject beside the old locateFile.
    g_currentProject = s.currentProject;
    g_projectLookup = s.locateFile;
    g_projectLoad = s.load;
    g_projectUnpack = s.unpack;
    g_defaultFolder = s.defaultPotentialVol;
}

void setPackageSeams(const PackageSeams &seams)
{
    g_subpathList = seams.createSubpathList ? seams.createSubpathList : &noPackagesSubpathList;
    g_pathBuild = seams.pathBuild ? seams.pathBuild : &noPathBuild;
    g_setTranslation = seams.setTranslation ? seams.setTranslation : &noTranslation;
}

// Matched by position as well. noReference appears twice in a row, once for reference and once for
// dereference, so the pair does nothing until a layer supplies real counting.
CollectiveSeams defaultCollectiveSeams()
{
    return {&noCollective, &noTempFolder, &noFileSearch, &noType,   &noOpenFile, &noOpen,     &noOpenSysfile, &noLoad,
            &noReference,  &noReference,  &noVolume,     &noSourceType, &noExtLoad, &noCollectiveLoad, &noUnfreeze,
            &noVersionCheck, &noFileOfVolume, &noFirstEntry};
}

void setCollectiveSeams(const CollectiveSeams &seams)
{
    CollectiveSeams d = defaultCollectiveSeams();
    // Copied to the heap because readers hold a pointer to the whole set, which must outlive the
    // caller's struct.
    auto *s = new CollectiveSeams(seams);
    keepDefaultWhenNull(s->ofVolume, d.ofVolume);
    keepDefaultWhenNull(s->tempFolder, d.tempFolder);
    keepDefaultWhenNull(s->fileSearch, d.fileSearch);
    keepDefaultWhenNull(s->getType, d.getType);
    keepDefaultWhenNull(s->openFile, d.openFile);
    keepDefaultWhenNull(s->open, d.open);
    keepDefaultWhenNull(s->openSysfile, d.openSysfile);
    keepDefaultWhenNull(s->load, d.load);
    keepDefaultWhenNull(s->reference, d.reference);
    keepDefaultWhenNull(s->dereference, d.dereference);
    keepDefaultWhenNull(s->volumeOf, d.volumeOf);
    keepDefaultWhenNull(s->sourceType, d.sourceType);
    keepDefaultWhenNull(s->extLoad, d.extLoad);
    keepDefaultWhenNull(s->collectiveLoadLocate, d.collectiveLoadLocate);
    keepDefaultWhenNull(s->unfreezeDevice, d.unfreezeDevice);
    keepDefaultWhenNull(s->verifyVersion, d.verifyVersion);
    keepDefaultWhenNull(s->fileOfVolume, d.fileOfVolume);
    keepDefaultWhenNull(s->openFirstEntry, d.openFirstEntry);
    // Installed a handful of times per run (start-up and tests); an earlier set may still be
    // read by another thread, so it is kept, and kept reachable, rather than freed.
    static std::mutex keptLock;
    // The vector itself is never deleted, so no destructor at process exit frees sets that a late
    // call may still use.
    static auto *kept = new std::vector<std::unique_ptr<CollectiveSeams>>;
    {
        std::lock_guard<std::mutex> hold(keptLock);
        kept->emplace_back(s);
    }
    // Published last, once every field is filled in, so a thread that loads the new pointer sees a
    // complete set. If two threads install at once, the later store wins.
    g_collectives = s;
}

namespace {

// The pointer is loaded once per call, so one call works with one set even if another is installed
// meanwhile. The returned reference stays valid because installed sets are kept. The fallback
// serves only until the first install, which never stores null.
const CollectiveSeams &collectives()
{
    static const CollectiveSeams fallback = defaultCollectiveSeams();
    const CollectiveSeams *s = g_collectives.load();
    return s ? *s : fallback;
}

} // namespace

short collectiveFileOfVolume(short vol, short *path, char *name) { return collectives().fileOfVolume(vol, path, name); }

long collectiveOpenFirstEntry(t_xpcoll *x, t_filehandle *fh) { return collectives().openFirstEntry(x, fh); }

} // namespace zov::files

using namespace zov::files;

extern "C" {

long classfilename_verify_version(const char *filename, short path, const char *classname, long report)
{
    return collectives().verifyVersion(filename, path, classname, report);
}

// The first pair of parentheses after load fetches the current function, the second calls it. The
// other project and package calls below follow the same pattern.
t_object *event_getproject(void) { return g_currentProject.load()(); }

long event_locatefile_collectiveload(const char *name, short *outpath, uint32_t *outtype, const uint32_t *types,
                                     long numtypes)
{
    return collectives().collectiveLoadLocate(name, outpath, outtype, types, numtypes);
}

t_linklist *packages_createsubpathlist(const char *name, short base) { return g_subpathList.load()(name, base); }

void packages_path_build(void) { g_pathBuild.load()(); }

void packages_settranslation(t_symbol *name, short path) { g_setTranslation.load()(name, path); }

// The list ends with a null entry, which is where a caller's loop must stop. The array is static
// and shared by all callers: it is not theirs to free, and writing to an entry would change it for
// everyone.
const char **packages_getsearchpaths(void)
{
    static const char *names[] = {"examples", "extensions", "externals", "patchers",     "help",
                                  "interfaces", "java-classes", "jsextensions", "jsui", "media",
                                  "misc",     "docs",       "lessons",   "clippings",    "javascript",
                                  "code",     "extras",     "tours",     "object-icons", nullptr};
    return names;
}


short project_getdefaultpotentialvol(long flag) { return g_defaultFolder.load()(flag); }

t_object *project_load(const char *name, short path) { return g_projectLoad.load()(name, path); }

long project_object_locatefile(t_object *project, const char *name, short *outpath, uint32_t *outtype,
                               const uint32_t *types, long numtypes, long flags)
{
    return g_projectLookup.load()(project, name, outpath, outtype, types, numtypes, flags);
}

// No seam stands behind this call, so it does nothing whichever project layer is installed.
void project_searchpath_inspector(t_object *) {}

t_object *project_unpack(const char *name, short path) { return g_projectUnpack.load()(name, path); }

long xpcoll_extload(const char *filename, t_symbol *classname, short path)
{
    return collectives().extLoad(filename, classname, path);
}

long xpcoll_filesearch(const char *name, short vol, short *outpath, uint32_t *outtype, const uint32_t *types,
                       long numtypes, long *lowpriority)
{
    return collectives().fileSearch(name, vol, outpath, outtype, types, numtypes, lowpriority);
}

t_xpcoll *xpcoll_fromvolid(short vol) { return collectives().ofVolume(vol); }

short xpcoll_gettemppath_forinstance(t_xpcoll *x) { return collectives().tempFolder(x); }

long xpcoll_gettype(const char *name, short vol, const uint32_t *types, long numtypes, uint32_t *outtype)
{
    return collectives().getType(name, vol, types, numtypes, outtype);
}

void xpcoll_load(t_xpcoll *x, long argc, t_atom *argv) { collectives().load(x, argc, argv); }

// Before a collective layer is installed this returns null and posts an error naming the file,
// while xpcoll_opensysfile returns null without a message.
t_xpcoll *xpcoll_open(const char *name, short path, uint32_t type, long load, long argc, t_atom *argv)
{
    return collectives().open(name, path, type, load, argc, argv);
}

long xpcoll_openfile(const char *name, short vol, t_filehandle *fh, long permission)
{
    return collectives().openFile(name, vol, fh, permission);
}

t_xpcoll *xpcoll_opensysfile(const char *name, uint32_t type, t_filehandle fh, long load, long argc, t_atom *argv)
{
    return collectives().openSysfile(name, type, fh, load, argc, argv);
}

void xpcoll_reference(t_xpcoll *x) { collectives().reference(x); }

void xpcoll_dereference(t_xpcoll *x) { collectives().dereference(x); }

short xpcoll_getvol(t_xpcoll *x) { return collectives().volumeOf(x); }

long xpcoll_unfreezedevice(t_xpcoll *x, t_object *patcher, t_object *project)
{
    return collectives().unfreezeDevice(x, patcher, project);
}

long xpcoll_sourcetype(const char *name, short vol) { return collectives().sourceType(name, vol); }

} // extern "C"
