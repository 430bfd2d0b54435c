/* Folders and files named relative to a base folder ("./media", "../lib/x.txt") and back. */
#ifndef ZOV_FILES_RELATIVEPATH_H
#define ZOV_FILES_RELATIVEPATH_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The target (an absolute path name) relative to the base folder, into out (2,048 bytes):
   0, or -1 (out holds the target unchanged when the two lie on different volumes, else ""). */
long path_torelativepath(short base, const char *target, char *out);
/* The file or folder a relative text names from the base folder: 0 with its name (empty for a
   folder) and path id, or -1. With create, missing folders on the way are made. */
long path_fromrelativepath(short base, const char *relative, char *outname, short *outpath, long create);
/* 1 when the text is a relative path, else 0. */
long path_isrelativepath(const char *text);

#ifdef __cplusplus
}
#endif

#endif
