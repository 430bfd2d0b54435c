/* Projects: a folder of patchers, media, code and data with its own project file, search path
   and items, as the nobox class "project"; device projects held by a device patcher. */
#ifndef ZOV_PROJECTS_PROJECT_H
#define ZOV_PROJECTS_PROJECT_H

#include <stdint.h>

#include "data/dictionary.h"
#include "files/filewatcher.h"
#include "files/pathcache.h"
#include "files/projectservices.h"
#include "kernel/datetime.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "zov/project.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PROJECT_MEMORY_FOLDER is the largest value a 16-bit short holds, so it fits the folder fields
   below but names no folder on disk; code must test for it before opening or locating a file. The
   two flags are separate bits, so project_new can take both in one argument, 1 | 2 = 3. The two
   counts size the items and watchers arrays in struct _project. */
enum {
    PROJECT_NUM_CATEGORIES = 6,
    PROJECT_NUM_WATCHERS = 6,
    PROJECT_MEMORY_FOLDER = 32767, /* a device project held in memory */
    PROJECT_FLAG_NOAUTOSTART = 1,
    PROJECT_FLAG_NODATABASE = 2
};

/* One category: its name, the file kinds it accepts (null: every kind) and those it
   excludes (null: none); lists of kind-name symbols. */
typedef struct _projectcategory {
    t_symbol *name;
    t_linklist *accepted;
    /* Applied after accepted, so exclusion wins: a kind that matches both lists is refused, as
       categoryTakesDrag does for drags. */
    t_linklist *excluded;
} t_projectcategory;

/* One item of a project. */
typedef struct _dataspec {
    t_symbol *name;
    t_symbol *kind;
    /* Nonzero for a top-level item. Exporting a device needs exactly one of these across the
       categories; dragDrop sets it for an item dropped into category 0 while that list is empty. */
    int32_t toplevel;
    int32_t isexplicit;
    int32_t local;
    int32_t missing;
    int32_t changed;
    t_linklist *parents; /* items whose dependency caches list this one; does not own them */
    /* Can stay null after a request to open the item, so callers test it again before using its
       view. */
    t_object *patcher;   /* open in a window */
    char reopen;
    int32_t marked;
    t_filewatcher *watcher;
    short folder; /* 0: located by name; 32767: held in memory */
    t_object *memorypatcher;
    /* The lower-case form of name, which positionOf compares with a lowered search name to ignore
       letter case. It has to follow name whenever that changes. */
    char lowername[512];
} t_dataspec;

/* One folder of a project's search path. */
typedef struct _projectsearchentry {
    t_object *owner;
    t_symbol *path;
    short folder;
    char recursive;
    char enabled;
    char self;
    t_symbol *label;
} t_projectsearchentry;

/* Declared here without its fields, so code that includes this header can hold the pointer but
   cannot reach inside. */
struct ProjectInternals;

struct _project {
    /* Has to stay the first member: the project is passed around as a t_object pointer by plain
       cast, which works just because both share one address. */
    t_object ob;
    t_symbol *name;
    /* PROJECT_MEMORY_FOLDER for a device project without a folder of its own.
       project_updateprojectpath works it out again, overwriting whatever was stored. */
    short folder;
    t_datetime creationdate;
    t_datetime modificationdate;
    t_linklist *searchpath;
    t_pathcache_fast *cache;
    char searchpathchanged;
    /* dragDrop compares a drag's source with this pointer: equal means a move within the view,
       anything else a drop from outside that makes a new item. */
    t_object *projectview;
    /* One list per category, indexed by project_category_index. Position in a list matters, since
       drops insert at an index. */
    t_linklist *items[PROJECT_NUM_CATEGORIES];
    t_object *window;
    char preferlocal;
    char autoorganize;
    char hideprojectwindow;
    char showdependencies;
    char autolocalize;
    int64_t openpatchers;
    t_filewatcher *watchers[PROJECT_NUM_WATCHERS];
    char noautostart;
    t_object *searchpathswindow;
    double viewrect[4];
    t_object *detailsbox;
    t_object *separatorbox;
    char detailsvisible;
    t_dataspec *cachedselection;
    void *viewupdate; /* t_qelem */
    /* The device patcher that holds this project, null for an ordinary one. It is a back pointer:
       the patcher frees the project, not the other way round. */
    t_object *owner;
    /* Copied from the owner's "vol" entry when project_setowner runs; 0 when the patcher has no
       such entry. */
    short ownervol;
    /* 0 means no device type has been chosen, and exporting stops with a message. */
    uint32_t azvdtype;
    /* Replace it through setCoverImage, which hands the previous image to the release function. */
    t_object *coverimage;
    /* Becomes the annotation of an exported device; null is written as empty text. */
    t_symbol *browsertext;
    char nodatabase;
    /* The base folder for relative development paths. While it is 0, relative and absolute forms
       are not converted into each other. */
    short pluginvol;
    char readonly;
    char freeing;
    /* 0: no development path; 1: path kept relative to pluginvol where it can be; 2: path kept
       absolute where it can be. project_set_devpathtype turns other values into 0. */
    t_atom_long devpathtype;
    t_symbol *devpath;
    /* The folder devpath last resolved to, or 0 when it has yet to be resolved.
       project_updateprojectpath clears it, so a new devpath is not answered with the old folder. */
    short devpathfolder;
    struct ProjectInternals *internals;
};

/* The file layer exports event_getproject, project_load, project_unpack,
   project_object_locatefile and project_getdefaultpotentialvol (files/projectservices.h) and
   forwards them here. */

/* Class and categories */
void project_init(void);
void project_shutdown(void);
/* Can return null, which callers have to test before setting an owner or any field. */
t_project *project_new(t_symbol *name, short folder, long flags);
void project_free(t_project *x);
long project_has_path(t_project *x);
short project_getprojectpath(t_project *x);
void string_firstupper(const char *in, char *out);
t_projectcategory *project_category_forkind(t_symbol *kind);
t_projectcategory *project_getcategory(long index);
/* Negative for a pointer that is not one of the project categories; callers check this before
   using the result as an index into items. */
long project_category_index(const t_projectcategory *category);
long project_category_accepts(const t_projectcategory *category, t_symbol *kind);

/* Search path and default folders */
long project_searchpath_doadd(t_project *x, t_symbol *path, long recursive, long index, long enabled, t_symbol *label);
void project_searchpath_addself(t_project *x);
void project_searchpath_removeself(t_project *x);
void project_searchpath_rebuild(t_project *x);
void project_searchpath_free(t_project *x);
short project_getprojectfolder(t_project *x);
short project_get_defaultpath(t_project *x);
short project_setdefaultpath(short folder, long device);
void project_setdefaultpotentialpath(char *text, long device);
void project_getdefaultpotentialpath(char *text, long device);
void project_clean_defaultpath(long device);

/* Lookup */
long project_locatefile_flags(t_project *x, char *name, short *outpath, uint32_t *outtype, const uint32_t *types,
                              long numtypes, long *local, long flags);
long project_locatefile_flags_nocollectives(t_project *x, char *name, short *outpath, uint32_t *outtype,
                                            const uint32_t *types, long numtypes, long *local, long flags);
long project_itemname_is_unique(t_project *x, const char *name, t_dataspec **item);
long project_docontainsfile(t_project *x, char *name, short *outpath, const uint32_t *types, long numtypes,
                            t_dataspec **item, long collectives);
long project_doresolvefile(t_project *x, const char *name, short *outpath, long collectives);
long project_resolvefile_extended(t_project *x, char *name, short *outpath, const uint32_t *types, long numtypes);
long path_resolvefile_recursive(const char *name, short folder, short *outpath);

/* Items */
t_dataspec *project_init_dataspec(t_project *x, t_symbol *name, t_symbol *kind, long isexplicit, long local,
                                  long toplevel, short folder);
t_dataspec *project_create_dataspec(t_project *x, t_symbol *name, t_symbol *kind, long isexplicit, long local,
                                    long toplevel, short folder);
t_dataspec *project_create_dataspec_forfile(t_project *x, t_symbol *name, short folder, long isexplicit, long local,
                                            long toplevel, short storedfolder);
t_dataspec *project_create_dataspec_forjpatcher(t_project *x, t_object *patcher);
/* A nonzero result means the project did not take the item, which then still belongs to the caller
   to free. */
long project_add_dataspec(t_project *x, t_dataspec *item);
/* Callers count exactly 1 as success. They pass index -1 when no position was given, and out may
   be null when the new item is not needed. */
long project_add_file(t_project *x, const char *name, short folder, long index, t_dataspec **out);
long project_delete_dataspec(t_project *x, t_dataspec *item, long force);
void project_free_dataspec(t_project *x, t_dataspec *item);
typedef long (*t_project_iterfn)(t_project *x, t_dataspec *item, t_projectcategory *category, void *arg);
long project_iterate_specs(t_project *x, t_project_iterfn fn, void *arg);
/* Returns 0 on success, yet outpath may still be PROJECT_MEMORY_FOLDER, so a caller that needs a
   real file tests both. */
long project_locate_dataspec(t_project *x, t_dataspec *item, char *name, short *outpath);
void project_dataspec_topath(t_project *x, t_dataspec *item, char *name, short *outpath);
void project_update_dependencies_forspec(t_project *x, t_dataspec *item);
void project_add_dependencies_forspec(t_project *x, t_dataspec *item);
void project_watch_dataspec(t_project *x, t_dataspec *item);
void project_watch_dataspec_forfile(t_project *x, t_dataspec *item, short folder);
long project_open_dataspec_vis(t_project *x, t_dataspec *item, long visible);
long project_open_dataspec(t_project *x, t_dataspec *item);
t_object *project_open_patcher(t_project *x, const char *name, long visible);
long project_spec_ispatcher(const t_dataspec *item);
void project_relocate_items(t_project *x);

/* The project file */
t_dictionary *project_serialize(t_project *x);
void project_deserialize(t_project *x, t_dictionary *d);
/* The caller frees the dictionary with object_free and has to allow for null. A devicemode of 1 is
   used for the project embedded in an exported device. */
t_dictionary *project_serialize_contents(t_project *x, long devicemode);
t_dictionary *project_serialize_searchpath(t_project *x);
void project_deserialize_contents(t_project *x, t_dictionary *d);
void project_deserialize_searchpath(t_project *x, t_dictionary *d);
char *project_dictionary_getconformedstring(t_dictionary *d, t_symbol *key);
t_symbol *project_dictionary_getconformedsym(t_dictionary *d, t_symbol *key);

/* Loading, reloading and watching */
void project_initload(t_project *x);
void project_unload(t_project *x);
void project_clear(t_project *x);
void project_openactions_read(t_project *x);
void project_openactions_open(t_project *x);
void project_reload(t_project *x);
void project_filewatchers_start(t_project *x);
void project_filewatchers_stop(t_project *x);
void project_filewatchers_free(t_project *x);

/* Organising and consolidating */
void project_organize_setup(t_project *x, long force);
long project_organize(t_project *x, long force);
/* Can be 0, in which case addNewFile keeps the folder picked in the dialog. */
short project_getpathforcategory(t_project *x, t_projectcategory *category);
long project_movelocalfile(t_project *x, t_projectcategory *category, const char *name, short from, short *out);
long project_copylocalfile(t_project *x, t_projectcategory *category, const char *name, short from, short *out);
long project_folderinproject(t_project *x, const char *name);
long project_consolidate(t_project *x, long consolidate, long snapshot);
t_project *project_clone(t_project *x, t_symbol *newname, short folder);

/* Device projects */
long project_is_device(t_project *x);
long project_is_frozendevice(t_project *x, t_object **collective);
/* Returns 0 when found and -1 otherwise; the out pointer is written in both cases, with null on
   failure. */
long project_getplugdevice(t_project *x, t_object **device);
void project_setowner(t_project *x, t_object *patcher);
t_project *project_newfrompatcherdictionary(t_object *patcher, t_dictionary *d);
/* Frees a different project that the patcher already holds, so pointers to that one are dead
   afterwards. */
void project_embed_in_existing_patcher(t_project *x, t_object *patcher);
/* text needs room for MAX_PATH_CHARS characters. It comes back empty for a device project that has
   a development path type set. */
void project_getprojectfoldername(t_project *x, char *text);
void project_set_devpathtype(t_project *x, t_atom_long type);
/* Set the path type first: it decides whether the path is stored as relative or absolute. */
void project_set_devpath(t_project *x, t_symbol *path);
/* May create the folder on disk for a relative path without "..", so this is more than a plain
   query. */
short project_get_devpath(t_project *x);
void project_updateprojectpath(t_project *x);
long project_freezedevice_and_ziptofile(t_project *x, const char *basename, short folder, const char *archivename);
long project_exportazvd(t_project *x);
long project_exportazvd_enable(t_project *x);

/* Window model */
void project_refresh(t_project *x);
void project_setdetails(t_project *x, t_dataspec *item, const char *header);
void project_resized(t_project *x);

#ifdef __cplusplus
}
#endif

#endif
