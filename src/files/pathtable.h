/* The path table: folders named by stable path ids, the folder records behind them, the
   special folders, the default path and the path layer's start-up. */
#ifndef ZOV_FILES_PATHTABLE_H
#define ZOV_FILES_PATHTABLE_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/pathtable.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The platform's reference to a file or folder: device, inode and the interned real path.
   Two references name the same thing only when all three agree, so a reused inode never
   inherits another folder's id. Copied by value. */
struct _fsref {
    uint64_t fs_device;
    uint64_t fs_inode;
    t_symbol *fs_path;
};

/* A folder record: its id (0 while unregistered) and its reference. */
typedef struct _pathobject {
    short po_id;
    t_fsref po_ref;
} t_pathobject;

/* A link of a path list. */
struct _pathlink {
    short pl_folder;
    short pl_root;
    short pl_mark;
    struct _pathlink *pl_next;
    short pl_parent;
    short pl_recursive;
};

/* Ids and records */
t_pathobject *path_indexlookup(short path);
short pathobject_genpath_dir(t_pathobject *p);
short pathobject_genpath_pack(t_pathobject *p, long flag);
short pathobject_lookup(t_pathobject *p);
short path_newfrompathobject(t_pathobject *p);
long pathobject_equal(const t_pathobject *a, const t_pathobject *b);
short pathobject_fromfsref(t_pathobject *p, const t_fsref *ref);
short pathobject_getparent(const t_pathobject *p, t_pathobject *parent);
short pathobject_getname(const t_pathobject *p, char *name);
short pathobject_subfolder(const t_pathobject *p, const char *name, t_pathobject *sub);
long pathobject_isroot(const t_pathobject *p);
long path_isroot(short path);
short path_getpath_pack(short parent, const char *name, short *path, long flag);

/* Special folders */
short path_resourcespath(void);
short path_userfolder(void);
short pathobject_userfolder(t_pathobject *p);
short pathobject_desktopfolder(t_pathobject *p);
short pathobject_tempfolder(t_pathobject *p);
short path_systemzovfolder(void);
void cocoa_utils_appsupportfolderpath(short *path);
void cocoa_utils_usersharedfolderpath(short *path);

/* Default path */
void path_restoredefault(short path);

/* Start-up and messages */
void path_getappfileref(void);
void path_init(void);
void path_initprefs(void);
void path_sendapppath(t_object *target);

#ifdef __cplusplus
}
#endif

#endif
