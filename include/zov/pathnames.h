/* Path names: the program's own form "Volume:/folder/file" and its conversion to and from the
   other forms (styles) and anchors (types); path names to and from (path id, file name). */
#ifndef ZOV_PATHNAMES_H
#define ZOV_PATHNAMES_H

#include "zov/pathtable.h"

#ifdef __cplusplus
extern "C" {
#endif

short path_nameconform(const char *src, char *dst, long style, long type);
short path_topotentialname(short path, const char *file, char *name, short check);
short path_topathname(short path, const char *file, char *name);
short path_frompathname(const char *name, short *path, char *filename);
short path_frompotentialpathname(const char *name, short *path, char *filename);
short path_splitnames(const char *pathname, char *foldername, char *filename);
long path_getstyle(const char *name);
char path_getseparator(const char *name);
long path_nameisrelative(const char *name, long *kind);
short pathname_fromfsref(short *path, char *name, const t_fsref *ref);

#ifdef __cplusplus
}
#endif

#endif
