/* File-usage reports: what an object answers to "fileusage" when the dependency collector
   (the collectives layer's dependency list) asks which files, packages and folders it uses. Each call appends one
   message addressed to "#CX" to the buffer the collector gave. */
#ifndef ZOV_FILES_FILEUSAGE_H
#define ZOV_FILES_FILEUSAGE_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/fileusage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name addfile reports, into out (2,048 bytes), and the folder, as described above. */
void fileusage_preparefilename(const char *name, short *path, char *out);

#ifdef __cplusplus
}
#endif

#endif
