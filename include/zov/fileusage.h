/* File-usage reports: what an object answers to "fileusage" when the dependency collector (the
   collectives layer's dependency list) asks which files, packages and folders it uses. */
#ifndef ZOV_FILEUSAGE_H
#define ZOV_FILEUSAGE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A file in a folder; with path 0 it is first located on the search path (path 0 when not
   found), otherwise only the name's last component is reported. */
void fileusage_addfile(void *buffer, long flags, const char *name, short path);

/* The same, with the file's four-character type, reported as its symbol. */
void fileusage_addfiletype(void *buffer, long flags, const char *name, short path, uint32_t type);

/* A file known by name only. */
void fileusage_addfilename(void *buffer, long flags, const char *name);

/* A file by its full path name. */
void fileusage_addpathname(void *buffer, long flags, const char *name);
void fileusage_copyfolder(void *buffer, const char *name, long flags);
void fileusage_makefolder(void *buffer, const char *name);

/* A package, with a fresh unique symbol. */
void fileusage_addpackage(void *buffer, const char *name);

#ifdef __cplusplus
}
#endif

#endif
