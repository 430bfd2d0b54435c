/* Path names: the program's own form "Volume:/folder/file" and its conversion to and from the
   other forms (styles) and anchors (types); path names to and from (path id, file name). */
#ifndef ZOV_PATHNAMES_H
#define ZOV_PATHNAMES_H

#include "zov/charset.h"
#include "zov/pathtable.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MAX_PATH_CHARS = 2048,
    MAX_FILENAME_CHARS = 512
};

/* Styles: which separators. */
enum {
    PATH_STYLE_MAX = 0,    /* the program's own form */
    PATH_STYLE_NATIVE = 1, /* the platform's form */
    PATH_STYLE_COLON = 2,
    PATH_STYLE_SLASH = 3,
    PATH_STYLE_BACKSLASH = 4
};

/* Types: what the result is anchored to. */
enum {
    PATH_TYPE_IGNORE = 0,
    PATH_TYPE_ABSOLUTE = 1,
    PATH_TYPE_RELATIVE = 2,
    PATH_TYPE_BOOT = 3,
    PATH_TYPE_SUPPORT = 4,
    PATH_TYPE_PATH = 5,
    PATH_TYPE_DESKTOP = 6,
    PATH_TYPE_TILDE = 7,
    PATH_TYPE_TEMPFOLDER = 8,
    PATH_TYPE_DATABASE = 9
};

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

short path_topotentialunicodename(short path, const char *file, t_unichar **name, long *length);
short path_fromunicodepathname(const t_unichar *name, short *path, char *filename, long mustexist);
short path_toabsolutesystempath(short path, const char *file, char *name);

/* The full name of what the name finds: a file on the search path, a search-path folder of
   that name, or the file or folder it names; 0, 1 when none, -1 when no full name forms. */
short path_absolutepath(t_symbol **returned_path, const t_symbol *s, const uint32_t *filetypelist, short numtypes);

#ifdef __cplusplus
}
#endif

#endif
