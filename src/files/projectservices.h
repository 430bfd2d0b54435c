/* What the file layer needs of projects, packages and collectives. Until that subsystem
   exists there is no collective, no project and no package: each service answers so. */
#ifndef ZOV_FILES_PROJECTSERVICES_H
#define ZOV_FILES_PROJECTSERVICES_H

#include "files/filehandle.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "zov/projectservices.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0: the same version, as no bundle is marked as a factory external. */
long classfilename_verify_version(const char *filename, short path, const char *classname, long report);
t_object *event_getproject(void);
/* 1: no collective is being loaded. */
long event_locatefile_collectiveload(const char *name, short *outpath, uint32_t *outtype, const uint32_t *types,
                                     long numtypes);
/* The 19 package content folder names, null-terminated. */
const char **packages_getsearchpaths(void);
void packages_path_build(void);
void packages_settranslation(t_symbol *name, short path);
short project_getdefaultpotentialvol(long flag);
/* The open project of that project file, or a new one; null when none can be made. */
t_object *project_load(const char *name, short path);
long project_object_locatefile(t_object *project, const char *name, short *outpath, uint32_t *outtype,
                               const uint32_t *types, long numtypes, long flags);
void project_searchpath_inspector(t_object *project);
/* Unpacks a project archive into a fresh folder and opens its project; null on failure. */
t_object *project_unpack(const char *name, short path);
long xpcoll_extload(const char *filename, t_symbol *classname, short path);
long xpcoll_filesearch(const char *name, short vol, short *outpath, uint32_t *outtype, const uint32_t *types,
                       long numtypes, long *lowpriority);
t_xpcoll *xpcoll_fromvolid(short vol);
short xpcoll_gettemppath_forinstance(t_xpcoll *x);
long xpcoll_gettype(const char *name, short vol, const uint32_t *types, long numtypes, uint32_t *outtype);
/* Unfreezes the files of a device patcher kept in the collective. */
long xpcoll_sourcetype(const char *name, short vol);

#ifdef __cplusplus
}

namespace zov::files {

/* The projects behind event_getproject and the project calls above, installed by the
   projects layer (src/projects) at start-up and stood in for by tests; by default there is no
   project. A member left null keeps its default. */
struct ProjectSeams {
    t_object *(*currentProject)();
    long (*locateFile)(t_object *project, const char *name, short *outpath, uint32_t *outtype, const uint32_t *types,
                       long numtypes, long flags);
    t_object *(*load)(const char *name, short path);
    t_object *(*unpack)(const char *name, short path);
    short (*defaultPotentialVol)(long device);
};
ProjectSeams defaultProjectSeams();
void setProjectSeams(const ProjectSeams &seams);

/* The collectives behind the exported xpcoll_* calls this layer and the patcher layer make,
   installed by src/collectives at start-up (and stood in for by tests). By default no
   collective is open: every lookup misses and every open fails. A member left null keeps its
   default. */
struct CollectiveSeams {
    t_xpcoll *(*ofVolume)(short vol);
    short (*tempFolder)(t_xpcoll *collective);
    long (*fileSearch)(const char *name, short vol, short *outvol, uint32_t *outtype, const uint32_t *types,
                       long numtypes, long *lowpriority);
    long (*getType)(const char *name, short vol, const uint32_t *types, long numtypes, uint32_t *outtype);
    long (*openFile)(const char *name, short vol, t_filehandle *fh, long permission);
    t_xpcoll *(*open)(const char *name, short path, uint32_t type, long load, long argc, t_atom *argv);
    t_xpcoll *(*openSysfile)(const char *name, uint32_t type, t_filehandle fh, long load, long argc, t_atom *argv);
    void (*load)(t_xpcoll *x, long argc, t_atom *argv);
    void (*reference)(t_xpcoll *x);
    void (*dereference)(t_xpcoll *x);
    short (*volumeOf)(t_xpcoll *x);
    long (*sourceType)(const char *name, short vol);
    long (*extLoad)(const char *filename, t_symbol *classname, short vol);
    long (*collectiveLoadLocate)(const char *name, short *outvol, uint32_t *outtype, const uint32_t *types,
                                 long numtypes);
    long (*unfreezeDevice)(t_xpcoll *x, t_object *patcher, t_object *project);
    long (*verifyVersion)(const char *filename, short path, const char *classname, long report);
    /* path_collpathnamefrompath: the folder and name of the collective behind the volume. */
    short (*fileOfVolume)(short vol, short *path, char *name);
    /* The first file of the collective opened for reading (a device's patcher); 0 or -1. */
    long (*openFirstEntry)(t_xpcoll *x, t_filehandle *fh);
};
CollectiveSeams defaultCollectiveSeams();
void setCollectiveSeams(const CollectiveSeams &seams);
/* What path_collpathnamefrompath answers: 0 with the folder and name (2,048 bytes), or -1. */
short collectiveFileOfVolume(short vol, short *path, char *name);
/* The first file of a collective, opened for reading: 0 with the handle, or -1. */
long collectiveOpenFirstEntry(t_xpcoll *x, t_filehandle *fh);

/* The packages behind packages_createsubpathlist, packages_path_build and
   packages_settranslation, installed by src/collectives at start-up. By default there is no
   package: a list holds the given folder or the support folder's folder of that name. A member
   left null keeps its default. */
struct PackageSeams {
    t_linklist *(*createSubpathList)(const char *name, short base);
    void (*pathBuild)();
    void (*setTranslation)(t_symbol *name, short path);
};
void setPackageSeams(const PackageSeams &seams);

} // namespace zov::files
#endif

#endif
