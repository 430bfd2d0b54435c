/* Path names: the program's own form "Volume:/folder/file" and its conversion to and from the
   other forms (styles) and anchors (types); path names to and from (path id, file name). */
#ifndef ZOV_FILES_PATHNAMES_H
#define ZOV_FILES_PATHNAMES_H

#include "files/charset.h"
#include "files/pathtable.h"
#include "kernel/types.h"
#include "zov/pathnames.h"

#ifdef __cplusplus
extern "C" {
#endif

short pathobject_topotentialname(const t_pathobject *p, const char *file, char *name, short check);
short pathobject_tostring(const t_pathobject *p, char *name);
short pathobject_parse(const char *name, t_pathobject *p, char *filename, long flags);
short pathobject_fromstring(t_pathobject *p, const char *name);
short path_lastname(const char *pathname, char *name);
short path_namefrompathname(const char *pathname, char *name);
void path_concat(char *dst, const char *folder, const char *file, char separator);
void path_finalseparator(char *name, long style);
long path_namehasseparators(const char *name, long *flag);
/* "file://" and the located file's full name with blanks as %20, then any '#' fragment or '?'
   query as given; dst holds 2,048 bytes. */
short path_tourl(const char *name, char *dst);
short FSRefMakePathFormC(const t_fsref *ref, char *buffer, long size);
void path_test(t_object *x, t_symbol *name);
/* internal: brings dot pieces out of a name, in place */
short path_normalize(char *name, char separator);

#ifdef __cplusplus
}
#endif

#endif
