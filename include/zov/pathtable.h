/* The path table: folders named by stable path ids, the folder records behind them, the special
   folders, the default path and the path layer's start-up. */
#ifndef ZOV_PATHTABLE_H
#define ZOV_PATHTABLE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _pathlink t_pathlink;
typedef struct _fsref t_fsref;

short path_fromfsref(const t_fsref *ref);
short path_tofsref(short path, const char *filename, t_fsref *ref);
short path_getpath(short parent, const char *name, short *path);
short path_getname(short path, char *name, short *parent);

/* Special folders */
short path_getapppath(void);
short path_getsupportpath(void);
short path_desktopfolder(void);

/* Default path */
short path_getdefault(void);
void path_setdefault(short path, long recurse);

short path_userdocfolder(void);
short path_tempfolder(void);
short path_userzovfolder(void);
short path_zfu_getapppath(char *name);

#ifdef __cplusplus
}
#endif

#endif
