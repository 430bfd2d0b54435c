/* The path lists (search, start-up, help, default, standalone support), the search-path slots
   that the File Preferences window edits, and file location by name: the locatefile family, which
   asks collectives, projects, the default path, the fast path cache and the lists in turn. */
#ifndef ZOV_SEARCHPATH_H
#define ZOV_SEARCHPATH_H

#include "zov/pathtable.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* List kinds of the functions that take one. */
enum { PATHLIST_STARTUP = 0, PATHLIST_SEARCH = 1, PATHLIST_STARTUP2 = 2, PATHLIST_HELP = 3 };

/* Flags of locatefile_extended_flags. */
enum {
    LOCATEFILE_SKIP_COLLECTIVES = 1,
    LOCATEFILE_COLLECTIVES_ONLY = 2,
    LOCATEFILE_SKIP_DEFAULT = 8
};

short path_addpath(short path, long recursive, long slot);
short path_addnamed(long kind, const char *name, long recursive, long unused);
short path_makefromsymbol(long kind, t_symbol *name, long recursive);
void path_removepath(short path);

/* Reading lists */
short path_getnext(t_pathlink **list, short *path);
long path_listcount(t_pathlink **list);
short nameinpath(const char *name, short *path);
short path_nameinpath(const char *name, short path, short *outpath);
short path_sysnameinpath(const char *name, short *path);
short path_setprefstring(long kind, long slot, t_symbol *name, t_atom_long flags, t_symbol *label, long unused);
short path_getprefstring(long kind, long slot, t_symbol **name);
short locatefile_extended(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, short numtypes);
short locatefile(const char *name, short *outvol, short *binflag);
short locatefiletype(const char *name, short *outvol, uint32_t type, uint32_t creator);
short locatefilelist(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, short numtypes);
short locatefile_pathlist(t_pathlink **list, char *name, short *outvol, uint32_t *outtype, const uint32_t *types,
                          short numtypes);

/* Building lists */
void path_build(t_pathlink **list, short path, long recursive);
short path_addsearchpath(short path, short parent);

/* Removing */
void path_removefromlist(t_pathlink **list, short path);
void path_setpermanent(short path, long permanent);

short updatepath_pathhaschanged(const char *name, short path);

#ifdef __cplusplus
}
#endif

#endif
